#include "platform/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <atomic>
#include <exception>

namespace platform {

namespace {

const QEvent::Type PostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class TPostedMessage final : public QEvent {
public:
    explicit TPostedMessage(TMessage message) : QEvent(PostedMessageEvent), Message(std::move(message)) {}
    TMessage Message;
};

} // namespace

TMessageWindow::TMessageWindow(QString name, QObject* parent) : QObject(parent), FName(std::move(name)) {
    setObjectName(FName);
}

TMessageWindow::~TMessageWindow() = default;

void TMessageWindow::SetHandler(uint32_t msg, THandler handler) {
    FHandlers[msg] = std::move(handler);
}

void TMessageWindow::RemoveHandler(uint32_t msg) {
    FHandlers.erase(msg);
}

void TMessageWindow::WndProc(const TMessage& message) {
    auto it = FHandlers.find(message.Msg);
    if (it != FHandlers.end() && it->second) {
        it->second(message);
    } else if (OnUnhandled) {
        OnUnhandled(message);
    }
}

bool TMessageWindow::event(QEvent* e) {
    if (e->type() == PostedMessageEvent) {
        WndProc(static_cast<TPostedMessage*>(e)->Message);
        return true;
    }
    return QObject::event(e);
}

bool PostMessage(TMessageWindow* target, uint32_t msg, uintptr_t wParam, intptr_t lParam,
                 std::shared_ptr<void> data) {
    if (!target || !QCoreApplication::instance()) {
        return false;
    }
    // Events of one priority reach a receiver in the order they were posted.
    QCoreApplication::postEvent(target, new TPostedMessage(TMessage{msg, wParam, lParam, std::move(data)}));
    return true;
}

void SendMessage(TMessageWindow* target, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (!target) {
        return;
    }
    TMessage message{msg, wParam, lParam, {}};
    if (QThread::currentThread() == target->thread()) {
        target->WndProc(message);
        return;
    }
    QMetaObject::invokeMethod(
        target, [target, &message] { target->WndProc(message); }, Qt::BlockingQueuedConnection);
}

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void Synchronize(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread() || QCoreApplication::closingDown()) {
        fn();
        return;
    }
    std::exception_ptr failure;
    // Qt's event queue and semaphore order the hand-over both ways, but ThreadSanitizer cannot see them:
    // the flag shows it that order, so the main thread reading fn, and the caller freeing fn and reading
    // failure afterwards, are not taken for races.
    std::atomic<bool> handedOver{false};
    handedOver.store(true, std::memory_order_release);
    QMetaObject::invokeMethod(
        app,
        [&fn, &failure, &handedOver] {
            (void)handedOver.load(std::memory_order_acquire);
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
            handedOver.store(false, std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
    (void)handedOver.load(std::memory_order_acquire);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool pumpUntil(const std::function<bool()>& pred, uint64_t timeoutMs, const IClock* clock) {
    const IClock& c = clock ? *clock : Clock();
    const uint64_t start = c.TickCount64();
    // The wait sleeps until an event arrives; any event handled wakes it to ask the predicate again.
    // A wake-up timer also sees what changes without an event: a clock moved by someone else (an
    // injected clock is looked at every few milliseconds) and state another thread changes, looked at
    // soon after the wait begins and then ever more rarely, so that a long idle wait costs next to no
    // processor time. The last wake-up falls on the time-out.
    constexpr int kFirstWakeMs = 5;
    constexpr int kLongestWakeMs = 250;
    int wakeMs = kFirstWakeMs;
    // The time waited as the loop last read it: the clock is read once a turn, as some test clocks step
    // with each reading.
    uint64_t elapsed = 0;
    QTimer wake;
    wake.setSingleShot(true);
    const auto arm = [&] {
        const uint64_t left = elapsed < timeoutMs ? timeoutMs - elapsed : 0;
        wake.start(int(std::min<uint64_t>(uint64_t(wakeMs), left)));
    };
    QObject::connect(&wake, &QTimer::timeout, [&] {
        if (!clock) wakeMs = std::min(wakeMs * 2, kLongestWakeMs);
        arm();
    });
    arm();
    for (;;) {
        if (pred()) {
            return true;
        }
        elapsed = c.TickCount64() - start;
        if (elapsed >= timeoutMs) {
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace platform
