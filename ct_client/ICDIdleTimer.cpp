/*
 * Reports operator activity to the server while a login has an idle time-out. Initialize chooses
 * the tick and starts or stops the timer, each tick runs Process, and Process asks the platform
 * for the last input and the host to send the request. Reset stores a new time-out and goes
 * through Initialize again. The time-out, the wanted tick and the pending flag are plain shared
 * fields, so they should be set before the call that is to use them.
 */
#include "ct_client/ICDIdleTimer.h"

#include "core/ExceptionHandling.h"
#include "ct_client/codes/ICDCodes.h"

#include "platform/Clock.h"
#include "platform/IdleMonitor.h"

#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// Used when no tick is wanted or the wanted one is not shorter than the time-out. With a time-out
// of 1 minute, a wanted 20000 is taken, while a wanted 60000 falls back to 30000.
constexpr int DefaultIdleTickMs = 30000;

} // namespace

TICDIdleTimer::TICDIdleTimer(IICDIdleHost& host) : FHost(host), FTimer(std::make_unique<QTimer>()) {
    FTimer->setSingleShot(false);
    // The timer is also the context object, so the connection ends with it. The captured this
    // stays valid because the timer is owned by this object, which cannot be copied.
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Process(); });
}

TICDIdleTimer::~TICDIdleTimer() = default;

bool TICDIdleTimer::Active() const {
    return FTimer->isActive();
}

int TICDIdleTimer::Interval() const {
    return FTimer->interval();
}

QString TICDIdleTimer::NowText() const {
    return QLocale().toString(platform::Clock().LocalNow(), QLocale::ShortFormat);
}

// The checks run in order: no login or a time-out of 0 stops the timer, and a timer already
// running is left alone. A changed wanted tick therefore takes effect only at the next start.
void TICDIdleTimer::Initialize(bool loggedIn) {
    try {
        if (FHost.IdleDebugOn())
            FHost.IdleDebug(QStringLiteral("InitializeIdleTimeOutTimer, Idle_TimeOut:") +
                            QString::number(FTimeOut) + QStringLiteral(",IsLoggedIn:") +
                            (loggedIn ? QStringLiteral("-1") : QStringLiteral("0")));
        if (!loggedIn) {
            FTimer->stop();
            return;
        }
        if (FTimeOut == 0) {
            FHost.IdleDebug(QStringLiteral("InitializeIdleTimeOutTimer(Disable)"));
            FTimer->stop();
            return;
        }
        if (FTimer->isActive()) {
            FHost.IdleDebug(QStringLiteral("InitializeIdleTimeOutTimer(Already Started)"));
            return;
        }
        // The wanted tick only when it is shorter than the time-out itself: a longer tick would tell the
        // server of activity after it had already ended the login.
        const int64_t timeOutMs = int64_t(FTimeOut) * 60000;
        int64_t interval = DefaultIdleTickMs;
        if (FTickInterval > 0 && timeOutMs > FTickInterval) interval = FTickInterval;
        // QTimer takes an int, and an interval of 0 would fire on every pass of the event loop.
        interval = std::clamp<int64_t>(interval, 1, std::numeric_limits<int>::max());
        FTimer->setInterval(int(interval));
        FTimer->start();
        if (FHost.IdleDebugOn())
            FHost.IdleDebug(QStringLiteral("InitializeIdleTimeOutTimer(Enabled), Interval:") +
                            QString::number(interval) + QStringLiteral(",CurTime:") + NowText());
    } catch (const std::exception& e) {
        FHost.IdleDebug(QStringLiteral("\"InitializeIdleTimeOutTimer:\"") + ExceptionMessage(e));
    } catch (...) {
    }
}

// Runs from a timer signal, and exceptions must not travel through Qt's event loop, so they are
// caught and logged here.
void TICDIdleTimer::Process() {
    try {
        if (FHost.IdleDebugOn())
            FHost.IdleDebug(QStringLiteral("ProcessIdleTimeOut, IdleTimeOut:") + QString::number(FTimeOut) +
                            QStringLiteral(",ProcessTime:") + NowText());
        // SetTimeOut does not touch the timer, so a time-out set to 0 that way stops the ticks
        // here.
        if (FTimeOut == 0) {
            FHost.IdleDebug(QStringLiteral("ProcessIdleTimeOut(Disable)"));
            FTimer->stop();
            return;
        }
        int32_t invokeId = 0;
        if (!FResetPending) {
            const platform::IIdleMonitor& monitor = platform::IdleMonitor();
            uint64_t lastInput = 0;
            // Without a reading nothing is sent, but the timer keeps running and the next tick
            // tries again.
            if (!monitor.LastInputTick(lastInput)) return;
            // Ticks of the 64-bit monotonic clock: no wrap after 49.7 days.
            const uint64_t now = monitor.NowTick();
            // An input tick later than now counts as 0 elapsed; the unsigned subtraction would
            // otherwise give a huge value and hide the activity.
            const uint64_t elapsed = now >= lastInput ? now - lastInput : 0;
            const uint64_t interval = uint64_t(std::max(FTimer->interval(), 0));
            if (FHost.IdleDebugOn()) {
                FHost.IdleDebug(QStringLiteral("ProcessIdleTimeOut, MSecDif:") + QString::number(elapsed));
                FHost.IdleDebug(QStringLiteral("ProcessIdleTimeOut, IntervalMS:") +
                                QString::number(interval) + QStringLiteral(",MSecDif:") +
                                QString::number(elapsed));
            }
            // Input within the last interval counts as activity, the exact limit included: at a
            // tick of 30000, 12000 elapsed sends and 45000 does not. The login test comes first,
            // so nothing is sent when logged out.
            if (interval >= elapsed && FHost.IdleLoggedIn() &&
                FHost.IdleSendActivity(invokeId) == ICDRC_SUCCESS)
                FHost.IdleDebug(QStringLiteral("ProcessIdleTimeOut(sent),InvokeId:") +
                                QString::number(invokeId));
        } else if (FHost.IdleLoggedIn() && FHost.IdleSendActivity(invokeId) == ICDRC_SUCCESS) {
            // Cleared only after a successful send, so a request that failed is repeated at the
            // next tick, whether or not there was input.
            FResetPending = false;
            FHost.IdleDebug(QStringLiteral("ProcessIdleTimeOut(ResetReq.Sent),InvokeId:") +
                            QString::number(invokeId));
        }
    } catch (const std::exception& e) {
        FHost.IdleDebug(QStringLiteral("\"ProcessIdleTimeOut:\"") + ExceptionMessage(e));
    } catch (...) {
    }
}

void TICDIdleTimer::Reset(int32_t minutes) {
    try {
        if (FHost.IdleDebugOn())
            FHost.IdleDebug(QStringLiteral("ResetIdleTimeOutVal,IdleTimeOut(old):") +
                            QString::number(FTimeOut) + QStringLiteral(",IdleTimeOut(New):") +
                            QString::number(minutes));
        if (minutes == FTimeOut) {
            FHost.IdleDebug(QStringLiteral("ResetIdleTimeOutVal(Ignored)"));
            return;
        }
        FTimeOut = minutes;
        // Passes true without asking the host for the login; Process asks before each send. A new
        // value of 0 stops the timer through the same call.
        Initialize(true);
    } catch (const std::exception& e) {
        FHost.IdleDebug(QStringLiteral("\"ResetIdleTimeOutVal:\"") + ExceptionMessage(e));
    } catch (...) {
    }
}
