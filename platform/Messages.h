#pragma once
// Stand-in for window messages: PostMessage/SendMessage to a window and TThread.Synchronize, plus the
// nested message-pump waits (pumpUntil).

#include "platform/Clock.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace platform {

struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    // Optional payload owned by the message: freed with it, also when it is never delivered.
    std::shared_ptr<void> Data;
};

// A window that receives messages: they run on the thread the object lives in (the main thread for
// every window of the console), one at a time, in the order they were posted. A handler is chosen by
// message id; WndProc may be overridden instead.
class TMessageWindow : public QObject {
public:
    using THandler = std::function<void(const TMessage&)>;

    explicit TMessageWindow(QString name = {}, QObject* parent = nullptr);
    ~TMessageWindow() override;

    const QString& Name() const { return FName; }
    void SetHandler(uint32_t msg, THandler handler);
    void RemoveHandler(uint32_t msg);
    // Messages without a handler; unassigned means they are dropped.
    THandler OnUnhandled;

    // Runs the message at once on the calling thread (what SendMessage does on the window's thread).
    virtual void WndProc(const TMessage& message);

protected:
    bool event(QEvent* e) override;

private:
    QString FName;
    std::unordered_map<uint32_t, THandler> FHandlers;
};

// Queues the message for target and returns at once; it runs after the poster has gone back to the
// target thread's event loop. False when there is no target or no application object.
bool PostMessage(TMessageWindow* target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0,
                 std::shared_ptr<void> data = {});

// Runs the message on the target's thread and waits until it has run.
void SendMessage(TMessageWindow* target, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);

// True on the thread of the application object (the main thread).
bool IsMainThread();

// Runs fn on the main thread and waits for it; on the main thread it runs at once. An exception fn
// throws is raised again in the caller. The caller must not hold a lock the main thread may need, and
// the main thread must not wait for the caller without processing events (use pumpUntil), or both stop.
// Without an application object (or while it is being torn down) fn runs on the calling thread.
void Synchronize(const std::function<void()>& fn);

// Processes the calling thread's events until pred() is true or timeoutMs have passed on clock (the
// process clock when null); returns pred()'s last answer. Anything may run inside the wait - posted
// messages, socket events, timers, other handlers of the caller's own object - exactly as in the
// nested message loops this replaces, so callers must re-check their own state afterwards.
bool pumpUntil(const std::function<bool()>& pred, uint64_t timeoutMs, const IClock* clock = nullptr);

} // namespace platform
