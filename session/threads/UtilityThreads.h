#pragma once
// Showing a form or a message box on the main thread from any thread, without waiting for it, and the
// console's four shared locks.

#include "core/MsgBoxKinds.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// A form that TShowFormThread shows modally.
class IModalForm {
public:
    virtual ~IModalForm() = default;
    // The form is a plain form (not of a derived form class); only those are shown.
    virtual bool IsDirectForm() const = 0;
    virtual void ShowModal() = 0;
};

class TShowFormThread {
public:
    // Queues the modal showing of the form on the main thread and returns at once; false (nothing
    // queued) for no form or a form that is not a plain form. The form is kept alive until shown.
    static bool Start(std::shared_ptr<IModalForm> form);
};

// GP_AutoMsgBox of the call handling procedures: shows the message box of that kind on the main thread.
using TAutoMsgBox =
    std::function<void(const QString& text, uint16_t option, TMsgBoxKind kind, const QString& text2)>;
void GP_SetAutoMsgBox(TAutoMsgBox handler);

class TMsgBoxThread {
public:
    // Queues GP_AutoMsgBox (text, option, kind, text2) on the main thread and returns at once.
    static void Start(const QString& text, const QString& text2, TMsgBoxKind kind, uint16_t option);
    // By number, for the callers that do not name the kind yet.
    static void Start(const QString& text, const QString& text2, int32_t kind, uint16_t option) {
        Start(text, text2, static_cast<TMsgBoxKind>(kind), option);
    }
};

// Makes GP_DisplayMsgBox start a TMsgBoxThread (the core's message-box starter); with false it no longer
// shows anything.
void GP_InstallMsgBoxThread(bool install = true);

// The console's four independent locks; no code holds two of them at once.
class TCriticalSections {
public:
    std::recursive_mutex CallListLock;     // the active-call list boxes
    std::recursive_mutex HeldListLock;     // the calls-in-progress list
    std::recursive_mutex ServiceQueueLock; // call events and the park devices' parked calls
    std::recursive_mutex DBSearchListLock; // the directory database search results
};

extern std::unique_ptr<TCriticalSections> G_CriticalSections;
