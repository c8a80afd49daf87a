/*
 * Keeps a log of console calls and plays back answers that a test chose beforehand. A port method
 * first passes its text to Record, which appends it under FLock and also notes it in FOffMain when
 * the caller is not on the main thread; only then does the method return its preset answer, run a
 * hook or throw. PostToMainWindow writes to the log directly and skips the thread check. Readers
 * take the same lock and return copies, so a test can inspect the log while other threads still
 * add to it.
 */
#include "RecordingConsoleUI.h"

#include "core/Exception.h"
#include "platform/Messages.h"

namespace sessiontest {

// Const because the query methods record too; the lock and both lists are mutable for that reason.
// FLock is not recursive, so no caller may hold it here.
void RecordingConsoleUI::Record(const QString& call) const {
    std::lock_guard guard(FLock);
    FCalls << call;
    if (!platform::IsMainThread()) FOffMain << call;
}

QStringList RecordingConsoleUI::Calls() const {
    std::lock_guard guard(FLock);
    return FCalls;
}

QStringList RecordingConsoleUI::OffMainThread() const {
    std::lock_guard guard(FLock);
    return FOffMain;
}

// Empties both lists under one lock, so they restart together. Preset answers and hooks stay as
// they were.
void RecordingConsoleUI::ClearCalls() {
    std::lock_guard guard(FLock);
    FCalls.clear();
    FOffMain.clear();
}

// Matches by prefix, so "SelectCallProgressRow(1" also counts row 12; include the closing bracket
// to count row 1 alone. An empty prefix counts the whole log.
int32_t RecordingConsoleUI::Count(const QString& prefix) const {
    std::lock_guard guard(FLock);
    int32_t count = 0;
    for (const QString& call : FCalls)
        if (call.startsWith(prefix)) ++count;
    return count;
}

void RecordingConsoleUI::PostToMainWindow(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    // Posting is the one call any thread may make: not counted as off the main thread.
    std::lock_guard guard(FLock);
    FCalls << QStringLiteral("PostToMainWindow(%1,%2,%3)").arg(msg).arg(wParam).arg(lParam);
}

void RecordingConsoleUI::ClearDialingBox() {
    Record("ClearDialingBox");
    // Runs after Record has released FLock, so the hook can call back into this object without
    // deadlock.
    if (DuringClearDialingBox) DuringClearDialingBox();
}

bool RecordingConsoleUI::IsShuttingDown() const {
    Record("IsShuttingDown");
    return ShuttingDown;
}

bool RecordingConsoleUI::ProcessingDialKey() const {
    Record("ProcessingDialKey");
    return DialKeyBusy;
}

bool RecordingConsoleUI::WaitForBlindXFer() const {
    Record("WaitForBlindXFer");
    return BlindXFer;
}

void RecordingConsoleUI::SetWaitForBlindXFer(bool value) {
    Record(QStringLiteral("SetWaitForBlindXFer(%1)").arg(value ? 1 : 0));
    BlindXFer = value;
}

void RecordingConsoleUI::ProcessDialKey(TCustomContactRepository* contact, TPhoneDisplayObject* number,
                                        int32_t key, bool blindTransfer, const QString& destination) {
    // The destination goes in last, so percent marks inside it are not taken as placeholders. A
    // null contact with a number, key 5, a blind transfer and "200" gives
    // "ProcessDialKey(nil,number,5,1,200)".
    Record(QStringLiteral("ProcessDialKey(%1,%2,%3,%4,%5)")
               .arg(contact ? "contact" : "nil", number ? "number" : "nil")
               .arg(key)
               .arg(blindTransfer ? 1 : 0)
               .arg(destination));
}

QString RecordingConsoleUI::RoutingGroupOf(TCustomContactRepository*, TPhoneDisplayObject*) {
    Record("RoutingGroupOf");
    // The call is already in the log when this throws, so a test can count failed lookups too.
    if (RoutingGroupFails) throw Exception(QStringLiteral("no contact"));
    return QStringLiteral("RRG-1");
}

int32_t RecordingConsoleUI::ActiveCallCount() const {
    Record("ActiveCallCount");
    return ActiveCalls;
}

std::vector<TCallProgressRow> RecordingConsoleUI::CallProgressRows() const {
    Record("CallProgressRows");
    return Rows;
}

int32_t RecordingConsoleUI::QueuedCallCount() const {
    Record("QueuedCallCount");
    return QueuedCalls;
}

void RecordingConsoleUI::SelectCallProgressRow(int32_t index) {
    Record(QStringLiteral("SelectCallProgressRow(%1)").arg(index));
}

bool RecordingConsoleUI::RetrieveActionEnabled() const {
    Record("RetrieveActionEnabled");
    return RetrieveEnabled;
}

bool RecordingConsoleUI::ResetAnswerRequested(int32_t callID) {
    Record(QStringLiteral("ResetAnswerRequested(%1)").arg(callID));
    // The answer is read after the hook returns, so a hook that changes AnswerRequestedFound
    // decides this very call's result.
    if (DuringAnswerReset) DuringAnswerReset(callID);
    return AnswerRequestedFound;
}

void RecordingConsoleUI::SetFunctionKeyCaption(const TFKeyControl& control, const QString& text) {
    Record(QStringLiteral("SetFunctionKeyCaption(%1,%2,%3,%4)")
               .arg(control.Name)
               .arg(static_cast<int>(control.Kind))
               .arg(control.Section)
               .arg(text));
}

void RecordingConsoleUI::SetActionShortCut(const QString& actionName, const QString& shortCut) {
    Record(QStringLiteral("SetActionShortCut(%1,%2)").arg(actionName, shortCut));
}

} // namespace sessiontest
