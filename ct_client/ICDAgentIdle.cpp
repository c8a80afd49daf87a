/*
 * Keeps the server informed that the operator is active while a login has an idle time-out.
 * InitializeIdleTimeOutTimer starts or stops FIdleTimer, and ProcessIdleTimeOut compares the age
 * of the last input with that timer's interval to decide whether to send an activity request.
 * ResetIdleTimeOutVal takes a new time-out and runs the timer setup again. They share
 * FIdleTimeOut, in minutes, where 0 turns the whole mechanism off.
 */
#include "ct_client/ICDAgent.h"

#include "platform/Clock.h"
#include "platform/IdleMonitor.h"

#include <QLocale>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

constexpr int DefaultIdleTickMs = 30000;

} // namespace

QString TICDAgent::NowText() const {
    return QLocale().toString(platform::Clock().LocalNow(), QLocale::ShortFormat);
}

void TICDAgent::InitializeIdleTimeOutTimer(bool loggedIn) {
    try {
        if (DebugOn())
            Debug(QStringLiteral("InitializeIdleTimeOutTimer, Idle_TimeOut:") +
                  QString::number(FIdleTimeOut) + QStringLiteral(",IsLoggedIn:") +
                  (loggedIn ? QStringLiteral("-1") : QStringLiteral("0")));
        // Without a login the timer stops whatever the time-out is; this is the path a logout
        // takes.
        if (!loggedIn) {
            FIdleTimer.stop();
            return;
        }
        if (FIdleTimeOut == 0) {
            Debug(QStringLiteral("InitializeIdleTimeOutTimer(Disable)"));
            FIdleTimer.stop();
            return;
        }
        // A running timer is not started again, so repeated calls cannot keep pushing the next
        // tick back.
        if (FIdleTimer.isActive()) {
            Debug(QStringLiteral("InitializeIdleTimeOutTimer(Already Started)"));
            return;
        }
        // The wanted tick only when it is shorter than the time-out itself: a longer tick would tell the
        // server of activity after it had already ended the login.
        const int64_t timeOutMs = int64_t(FIdleTimeOut) * 60000;
        // With a time-out of 1 minute, timeOutMs is 60000: a wanted tick of 45000 is used, but one
        // of 60000 is not shorter and leaves the default of 30000.
        int64_t interval = DefaultIdleTickMs;
        if (FIdleTimeoutTimerInterval > 0 && timeOutMs > FIdleTimeoutTimerInterval)
            interval = FIdleTimeoutTimerInterval;
        // The timer takes an int, so the value is held within that range before the cast.
        interval = std::clamp<int64_t>(interval, 1, std::numeric_limits<int>::max());
        FIdleTimer.setInterval(int(interval));
        FIdleTimer.start();
        if (DebugOn())
            Debug(QStringLiteral("InitializeIdleTimeOutTimer(Enabled), Interval:") +
                  QString::number(interval) + QStringLiteral(",CurTime:") + NowText());
    } catch (const std::exception& e) {
        Debug(QStringLiteral("\"InitializeIdleTimeOutTimer:\"") + ExceptionMessage(e));
    } catch (...) {
    }
}

void TICDAgent::ProcessIdleTimeOut() {
    try {
        if (DebugOn())
            Debug(QStringLiteral("ProcessIdleTimeOut, IdleTimeOut:") + QString::number(FIdleTimeOut) +
                  QStringLiteral(",ProcessTime:") + NowText());
        if (FIdleTimeOut == 0) {
            Debug(QStringLiteral("ProcessIdleTimeOut(Disable)"));
            FIdleTimer.stop();
            return;
        }
        int32_t invokeId = 0;
        // Normally activity is judged by the last input. When FIsIdleTimeoutReset is set, the
        // other branch sends a request without looking at the input at all.
        if (!FIsIdleTimeoutReset) {
            const platform::IIdleMonitor& monitor = platform::IdleMonitor();
            uint64_t lastInput = 0;
            // With no reading there is nothing to judge, so this round sends nothing and the timer
            // runs on.
            if (!monitor.LastInputTick(lastInput)) return;
            // Ticks of the 64-bit monotonic clock: no wrap after 49.7 days.
            const uint64_t now = monitor.NowTick();
            // The subtraction is unsigned: an input tick later than now would wrap to a huge age,
            // so it counts as 0, that is, as fresh input.
            const uint64_t elapsed = now >= lastInput ? now - lastInput : 0;
            const uint64_t interval = uint64_t(std::max(FIdleTimer.interval(), 0));
            if (DebugOn()) {
                Debug(QStringLiteral("ProcessIdleTimeOut, MSecDif:") + QString::number(elapsed));
                Debug(QStringLiteral("ProcessIdleTimeOut, IntervalMS:") + QString::number(interval) +
                      QStringLiteral(",MSecDif:") + QString::number(elapsed));
            }
            // Input counts when it falls within the last interval. At 30000 ms, input 12000 ms ago
            // sends a request and input 45000 ms ago does not.
            if (interval >= elapsed && FLoggedIn && SendActivityRequest(invokeId) == ICDRC_SUCCESS)
                Debug(QStringLiteral("ProcessIdleTimeOut(sent),InvokeId:") + QString::number(invokeId));
        } else if (FLoggedIn && SendActivityRequest(invokeId) == ICDRC_SUCCESS) {
            // Cleared only after a successful send, so a failed request is tried again on the next
            // round.
            FIsIdleTimeoutReset = false;
            Debug(QStringLiteral("ProcessIdleTimeOut(ResetReq.Sent),InvokeId:") + QString::number(invokeId));
        }
    } catch (const std::exception& e) {
        Debug(QStringLiteral("\"ProcessIdleTimeOut:\"") + ExceptionMessage(e));
    } catch (...) {
    }
}

void TICDAgent::ResetIdleTimeOutVal(int32_t minutes) {
    try {
        if (DebugOn())
            Debug(QStringLiteral("ResetIdleTimeOutVal,IdleTimeOut(old):") + QString::number(FIdleTimeOut) +
                  QStringLiteral(",IdleTimeOut(New):") + QString::number(minutes));
        if (minutes == FIdleTimeOut) {
            Debug(QStringLiteral("ResetIdleTimeOutVal(Ignored)"));
            return;
        }
        // Stored before the timer setup, which reads it: going from 0 to 15 starts a stopped
        // timer, and going from 15 to 0 stops it.
        FIdleTimeOut = minutes;
        InitializeIdleTimeOutTimer(true);
    } catch (const std::exception& e) {
        Debug(QStringLiteral("\"ResetIdleTimeOutVal:\"") + ExceptionMessage(e));
    } catch (...) {
    }
}
