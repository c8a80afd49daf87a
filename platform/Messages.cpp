#include "platform/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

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
    // Wakes the wait regularly so a clock moved by someone else is seen without any event arriving.
    QTimer wake;
    wake.setInterval(5);
    wake.start();
    for (;;) {
        if (pred()) {
            return true;
        }
        if (c.TickCount64() - start >= timeoutMs) {
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace platform
