/*
 * Hands modal forms and message boxes to the main thread's event queue, so the calling thread does
 * not wait for them. Both starters go through QueueOnMainThread; the message box handler is a
 * shared, lock-guarded function looked up only when the queued step runs.
 */
#include "session/threads/UtilityThreads.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "session/messages/SessionLog.h"

#include <QCoreApplication>
#include <QMetaObject>

std::unique_ptr<TCriticalSections> G_CriticalSections;

namespace {

std::mutex GAutoMsgBoxLock;
TAutoMsgBox GAutoMsgBox;

// Runs fn later on the main thread; without an application object there is no later, so at once.
void QueueOnMainThread(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    // A queued connection defers fn even when the caller is already on the main thread.
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

} // namespace

bool TShowFormThread::Start(std::shared_ptr<IModalForm> form) {
    bool queued = false;
    GP_CatchLogContinue("TShowFormThread.Create", [&] {
        if (!form || !form->IsDirectForm()) return;
        // Capturing the shared pointer by value keeps the form alive until the queued step is
        // done.
        QueueOnMainThread(
            [form] { GP_CatchLogContinue("TShowFormThread.Execute", [&] { form->ShowModal(); }); });
        queued = true;
    });
    return queued;
}

void GP_SetAutoMsgBox(TAutoMsgBox handler) {
    std::lock_guard guard(GAutoMsgBoxLock);
    GAutoMsgBox = std::move(handler);
}

void TMsgBoxThread::Start(const QString& text, const QString& text2, TMsgBoxKind kind, uint16_t option) {
    GP_CatchLogContinue("TMsgBoxThread.Create", [&] {
        QueueOnMainThread([text, text2, kind, option] {
            GP_CatchLogContinue("TMsgBoxThread.Execute", [&] {
                TAutoMsgBox show;
                {
                    std::lock_guard guard(GAutoMsgBoxLock);
                    // Copied so that the handler runs without the lock: a box that stays open then
                    // blocks no GP_SetAutoMsgBox call.
                    show = GAutoMsgBox;
                }
                if (show) show(text, option, kind, text2);
            });
        });
    });
}

void GP_InstallMsgBoxThread(bool install) {
    if (!install) {
        GP_SetMsgBoxThreadStarter(nullptr);
        return;
    }
    GP_SetMsgBoxThreadStarter([](const QString& text, uint16_t option, int32_t kind, const QString& caption) {
        // The argument order differs between the two: the caption travels as text2, and the option
        // moves last.
        TMsgBoxThread::Start(text, caption, static_cast<TMsgBoxKind>(kind), option);
    });
}
