/*
 * Keeps the calls and lines of the operator's extension together and shows their state on the
 * console. AddCall files a call under the line with its DDID and UpdateLine copies a device
 * snapshot into its line; both create a missing line and go through SetupLoggedInLine, which
 * adopts the agent's line and starts or cancels the delayed out-of-service notice. The matching
 * list owns the calls, and Reset frees calls and lines. CallFreed drops the current, held and
 * per-line pointers to a call when it is freed.
 */
#include "session/calls/ExtensionDetails.h"

#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "ct_client/codes/ICDCodes.h"
#include "session/calls/CallIdSearch.h"
#include "session/calls/CallsServices.h"
#include "session/calls/LocalCall.h"
#include "session/messages/SessionLog.h"
#include "session/threads/UtilityThreads.h"
#include "session/ui/ConsoleUI.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

// Timer ids in the trace log, unique in the process.
std::atomic<int32_t> GNextOOSTimerID{0};

QString TimerText(int32_t id) {
    return "TimerID:" + QString::number(id);
}

} // namespace

// ---- TLocalDeviceLine -------------------------------------------------------------------------------

void TLocalDeviceLine::SetActiveCall(TCustomCallObject* call) {
    if (FActiveCall == call) return;
    FActiveCall = call;
    Changed = true;
    Repaint();
}

// Updates nest by count: after two BeginUpdate calls the first EndUpdate leaves 1 and paints
// nothing, the second reaches 0 and paints once if something changed.
void TLocalDeviceLine::EndUpdate() {
    if (UpdateCount > 0) --UpdateCount;
    if (UpdateCount == 0) Repaint();
}

// While an update is open Changed stays set, so the change is not lost but waits for the EndUpdate
// that brings the count to zero.
void TLocalDeviceLine::Repaint() {
    if (UpdateCount != 0 || !Changed) return;
    if (FOwner) FOwner->InvalidateTab(this);
    Changed = false;
}

// The first matching condition wins, so the state of the line hides the state of its call: a line
// with do not disturb set and a connected call gets the do-not-disturb image. A call status not
// listed here counts as idle.
int32_t TLocalDeviceLine::GetStatusImageIndex() const {
    if (!CT_Monitor_Ind || !Service_Ind) return liOutOfService;
    if (Do_Not_Disturb) return liDoNotDisturb;
    if (!Forward_Immediate.isEmpty()) return liForwarded;
    if (!FActiveCall) return liIdle;
    switch (FActiveCall->Status()) {
    case ICDAC_STATUS_ALERTING:
        return FActiveCall->CallType() == 2 ? liRingingOutbound : liRingingInbound;
    case ICDAC_STATUS_CONNECTED:
        return liConnected;
    case ICDAC_STATUS_HELD:
        return liHeld;
    case ICDAC_STATUS_ORIGINATED:
    case ICDAC_STATUS_PROCEEDING:
    case ICDAC_STATUS_DIALING:
        return liDialling;
    case ICDAC_STATUS_FAILED:
        return FActiveCall->Cause() == EC_BUSY || FActiveCall->Cause() == EC_TRUNKS_BUSY ? liBusy : liFailed;
    default:
        return liIdle;
    }
}

// ---- TCallMatchingList ------------------------------------------------------------------------------

void TExtensionDetails::TCallMatchingList::Add(TLocalCall* call) {
    std::lock_guard lock(FLock);
    FIDs.push_back(call->CallID);
    try {
        FItems.push_back(call);
    } catch (...) {
        // Takes the id back when the second push fails; otherwise later look-ups would pair ids
        // with the wrong calls.
        FIDs.pop_back();
        throw;
    }
}

void TExtensionDetails::TCallMatchingList::ClearCalls() {
    std::lock_guard lock(FLock);
    while (!FItems.empty()) {
        TLocalCall* call = FItems.back();
        // The call leaves both lists before it is freed. Its free observers, CallFreed among them,
        // run inside the delete with the lock still held.
        FItems.pop_back();
        FIDs.pop_back();
        delete call;
    }
}

// The caller owns the call returned; nullptr means that the id is not in the list.
TLocalCall* TExtensionDetails::TCallMatchingList::ExtractCall(int32_t callID) {
    std::lock_guard lock(FLock);
    const auto index = GP_FindCallId(FIDs, callID);
    if (index < 0) return nullptr;
    TLocalCall* call = FItems[size_t(index)];
    FItems.erase(FItems.begin() + index);
    FIDs.erase(FIDs.begin() + index);
    return call;
}

TLocalCall* TExtensionDetails::TCallMatchingList::FindCall(int32_t callID) const {
    std::lock_guard lock(FLock);
    const auto index = GP_FindCallId(FIDs, callID);
    return index < 0 ? nullptr : FItems[size_t(index)];
}

int32_t TExtensionDetails::TCallMatchingList::Count() const {
    std::lock_guard lock(FLock);
    return int32_t(FItems.size());
}

TLocalCall* TExtensionDetails::TCallMatchingList::Items(int32_t index) const {
    std::lock_guard lock(FLock);
    // An index out of range raises std::out_of_range; a negative one becomes a huge size_t and
    // ends the same way.
    return FItems.at(size_t(index));
}

// ---- TExtensionDetails ------------------------------------------------------------------------------

TExtensionDetails::TExtensionDetails() : FOOSTimer(std::make_unique<QTimer>()) {
    FOOSTimer->setSingleShot(true);
    FOOSTimer->setInterval(kOutOfServiceDelayMS);
    QObject::connect(FOOSTimer.get(), &QTimer::timeout, [this] {
        GP_CatchLogContinue("TLocalEnvironment.TExtensionDetails.OOSTimerCallBack",
                            [this] { OOSTimerCallBack(); });
    });
    FFreeObserver = TCustomCallObject::AddFreeObserver([this](TCustomCallObject* call) { CallFreed(call); });
}

TExtensionDetails::~TExtensionDetails() {
    // The session's services may have gone already: the window's tabs are not touched on the way out.
    FGoing = true;
    Reset();
    // Removed after Reset because the calls freed there still need CallFreed, and before the
    // members go because the observer captures this object.
    TCustomCallObject::RemoveFreeObserver(FFreeObserver);
}

bool TExtensionDetails::MultipleLines() const {
    return GP_Service<ICallsHost>().AllowMultipleLines();
}

// Runs for any call that is freed, also one that was never filed here. The cast pointer is
// compared and not dereferenced. FActiveCall is cleared directly, without a repaint; on the normal
// path DeleteCall has already chosen the next active call through SetActiveCall.
void TExtensionDetails::CallFreed(TCustomCallObject* call) {
    if (CurrentCall == call) CurrentCall = nullptr;
    if (LastHeldCall == call) LastHeldCall = nullptr;
    for (int i = 0; i < Lines.GetCount(); ++i) {
        TLocalDeviceLine* line = Lines.GetItem(i);
        std::erase(line->LineCalls, static_cast<TLocalCall*>(call));
        if (line->FActiveCall == call) line->FActiveCall = nullptr;
    }
}

// Files the call and makes it the active call of its line. Both checks come before the call is
// stored, so when one of them throws the list has not taken the call over.
void TExtensionDetails::AddCall(TLocalCall* call) {
    if (call->CallID == -1)
        throw Exception("TLocalEnvironment.TExtensionDetails.AddCall - No CallID specified");
    if (call->DeviceDDID.isEmpty())
        throw Exception("TLocalEnvironment.TExtensionDetails.AddCall - No DDID specified");
    Calls.Add(call);
    TLocalDeviceLine* line = Lines.Find(call->DeviceDDID);
    const bool isNew = line == nullptr;
    if (isNew) {
        line = new TLocalDeviceLine(this);
        line->DDID = call->DeviceDDID;
    }
    line->BeginUpdate();
    // A call on the line is taken to mean that the line is monitored and in service, so on the
    // agent's line SetupLoggedInLine below cancels a pending out-of-service notice.
    if (!line->CT_Monitor_Ind) {
        line->CT_Monitor_Ind = true;
        line->Changed = true;
    }
    if (!line->Service_Ind) {
        line->Service_Ind = true;
        line->Changed = true;
    }
    // Ends the update on the way out, also after an exception, so that the count cannot stay above
    // zero and block later repaints.
    struct TEnd {
        TLocalDeviceLine* Line;
        ~TEnd() { Line->EndUpdate(); }
    } end{line};
    if (isNew) {
        // Inserting a tab publishes the whole tab set, so the flags set above need no repaint of
        // their own; a new active call below marks the line again.
        line->Changed = false;
        AddLine(line);
    }
    SetupLoggedInLine(line);
    line->LineCalls.push_back(call);
    line->SetActiveCall(call);
    call->Line = line;
}

void TExtensionDetails::AddLine(TLocalDeviceLine* line) {
    Lines.Add(line->DDID, line);
    if (MultipleLines()) InsertTab(line);
}

// Without multiple lines, snapshots of devices other than the logged-in one are ignored.
void TExtensionDetails::UpdateLine(const TICDDeviceSnapshot& snapshot) {
    if (!MultipleLines() && snapshot.DDID != LoggedInDDID) return;
    DeviceInfo = snapshot.RID;
    TLocalDeviceLine* line = Lines.Find(snapshot.DDID);
    const bool isNew = line == nullptr;
    if (isNew) {
        line = new TLocalDeviceLine(this);
        line->DDID = snapshot.DDID;
    }
    line->BeginUpdate();
    struct TEnd {
        TLocalDeviceLine* Line;
        ~TEnd() { Line->EndUpdate(); }
    } end{line};
    line->DeviceURef = snapshot.DeviceURef;
    line->DN = snapshot.DN;
    line->RID = snapshot.RID;
    line->LID = snapshot.LID;
    line->Driver = snapshot.Driver;
    line->Message_Wait_Indicator = snapshot.Message_Wait_Indicator;
    line->Forward_OnBusy = snapshot.Forward_OnBusy;
    line->Forward_NoAnswer = snapshot.Forward_NoAnswer;
    line->Camped_On_Calls = snapshot.Camped_On_Calls;
    line->Message_Capability = snapshot.Message_Capability;
    line->Message_Service = snapshot.Message_Service;
    // Compared before the new values are copied in. These four fields decide the status image
    // together with the active call; the fields above do not affect it.
    const bool changed = line->CT_Monitor_Ind != snapshot.CT_Monitor_Ind ||
                         line->Service_Ind != snapshot.Service_Ind ||
                         line->Do_Not_Disturb != snapshot.Do_Not_Disturb ||
                         line->Forward_Immediate != snapshot.Forward_Immediate;
    line->CT_Monitor_Ind = snapshot.CT_Monitor_Ind;
    line->Service_Ind = snapshot.Service_Ind;
    line->Do_Not_Disturb = snapshot.Do_Not_Disturb;
    line->Forward_Immediate = snapshot.Forward_Immediate;
    // The line is added once its fields are filled, because InsertTab sorts by LID and the tab
    // caption shows DN.
    if (isNew) {
        AddLine(line);
        line->Changed = false;
    }
    SetupLoggedInLine(line);
    line->Changed = changed;
}

void TExtensionDetails::DeleteCall(int32_t callID) {
    // From here the unique_ptr owns the call, so it is freed at the end of the method and also
    // when a check below throws.
    std::unique_ptr<TLocalCall> call(Calls.ExtractCall(callID));
    if (!call) throw Exception("TLocalEnvironment.TExtensionDetails.DeleteCall - No call found");
    if (call->DeviceDDID.isEmpty())
        throw Exception("TLocalEnvironment.TExtensionDetails.DeleteCall - No DDID specified");
    TLocalDeviceLine* line = call->Line;
    if (!line) throw Exception("TLocalEnvironment.TExtensionDetails.DeleteCall - No line object");
    std::erase(line->LineCalls, call.get());
    // The most recently added call that remains takes over: with A, B and C on the line and C
    // active, deleting C makes B active. Without calls the line has no active call.
    if (line->ActiveCall() == call.get())
        line->SetActiveCall(line->LineCalls.empty() ? nullptr : line->LineCalls.back());
}

// Looks for the one other standalone call while the given call of type 1 is alerting. With A
// standing alone and B ringing it returns A; with a second standalone call C, or with none, it
// returns nullptr.
TCustomCallObject* TExtensionDetails::GetCallToHoldOnAnswer(TCustomCallObject* call) const {
    if (!call || call->Status() != ICDAC_STATUS_ALERTING || call->CallType() != 1) return nullptr;
    TCustomCallObject* found = nullptr;
    for (int32_t i = 0; i < Calls.Count(); ++i) {
        TLocalCall* other = Calls.Items(i);
        if (other == call || !other->IsStandaloneCall()) continue;
        if (found) return nullptr; // more than one: the operator chooses
        found = other;
    }
    return found;
}

bool TExtensionDetails::IsDoNotDisturb() const {
    return LoggedInLine && LoggedInLine->Do_Not_Disturb;
}

QString TExtensionDetails::GetForwardDestination() const {
    return LoggedInLine ? LoggedInLine->Forward_Immediate : QString();
}

void TExtensionDetails::SetLoggedInDDID(const QString& ddid) {
    if (ddid == LoggedInDDID) return;
    LoggedInDDID = ddid;
    // This is nullptr while the line is not known yet; SetupLoggedInLine sets it when the agent's
    // line turns up.
    LoggedInLine = Lines.Find(ddid);
}

// Id 0 stands for no pending timer. SetupLoggedInLine and Reset test the id and not the timer, so
// both are cleared together.
void TExtensionDetails::KillOOSTimer() {
    FOOSTimer->stop();
    FOOSTimerID = 0;
}

void TExtensionDetails::SetupLoggedInLine(TLocalDeviceLine* line) {
    const QString agentDDID = GP_Service<ICallsHost>().AgentDDID();
    IActionsUI* ui = GP_FindService<IActionsUI>();
    if (!agentDDID.isEmpty() && line->DDID == agentDDID) {
        if (LoggedInLine != line) {
            LoggedInLine = line;
            LoggedInDDID = line->DDID;
            // An active line that still has calls stays active, so the call list on screen is not
            // replaced under the operator.
            if (!ActiveLine || ActiveLine->LineCalls.empty()) SetActiveLine(LoggedInLine);
        }
        if (line->CT_Monitor_Ind && line->Service_Ind) {
            if (FOOSTimerID != 0) {
                GP_SessionTrace({"TLocalEnvironment.TExtensionDetails.SetupLoggedInLine",
                                 "Cancelled OOS processing - device in service", TimerText(FOOSTimerID)});
                KillOOSTimer();
            }
            // The visible out-of-service image doubles as the record that the outage was
            // announced; hiding it lets ProcessOutOfService announce the next one.
            if (ui && ui->ComponentVisible(ccOutOfServiceImage)) {
                GP_SessionTrace({"TLocalEnvironment.TExtensionDetails.SetupLoggedInLine",
                                 "Device in service - cancel OOS"});
                ui->SetComponentVisible(ccOutOfServiceImage, false);
                ui->SetComponentVisible(ccPhoneOnImage, true);
                IFormsUI& forms = GP_Service<IFormsUI>();
                if (forms.FormVisible(cfOutOfServiceMsgBox)) forms.CloseForm(cfOutOfServiceMsgBox);
            }
        } else {
            // A pending timer keeps its id, but start runs the full delay again. Two
            // out-of-service updates half a delay apart therefore lead to one callback, one and a
            // half delays after the first update.
            if (FOOSTimerID == 0) FOOSTimerID = ++GNextOOSTimerID;
            FOOSTimer->start(kOutOfServiceDelayMS);
            const QString runAt =
                QDateTime::currentDateTime().addMSecs(kOutOfServiceDelayMS).toString("hh:mm:ss.zzz");
            GP_SessionTrace({"TLocalEnvironment.TExtensionDetails.SetupLoggedInLine",
                             "Trigger OOS processing", TimerText(FOOSTimerID),
                             "DelayMS:" + QString::number(kOutOfServiceDelayMS), "RunAt:" + runAt});
        }
        QString notice;
        // Do not disturb wins when both settings are on. A notice already on screen is left as it
        // is.
        if (line->Do_Not_Disturb)
            notice = strDO_NOT_DISTURB_SET;
        else if (!line->Forward_Immediate.trimmed().isEmpty())
            notice = strCALL_FORWARDING_SET;
        if (IFormsUI* forms = GP_FindService<IFormsUI>()) {
            const bool shown = forms->FormVisible(cfPhoneSettingsChangedForm);
            if (notice.isEmpty()) {
                if (shown) forms->CloseForm(cfPhoneSettingsChangedForm);
            } else if (!shown) {
                TMsgBoxThread::Start(notice, QString(), mbkPhoneSettingsChanged, mboNone);
            }
        }
    }
    if (!ActiveLine && LoggedInLine) SetActiveLine(LoggedInLine);
}

void TExtensionDetails::OOSTimerCallBack() {
    // The id is copied for the trace before KillOOSTimer sets it to 0. Clearing it before the
    // processing lets a later update start a timer with a new id.
    const int32_t id = FOOSTimerID;
    GP_SessionTrace({"TLocalEnvironment.TExtensionDetails.OOSTimerCallBack",
                     "Stop OOS timer - processing callback", TimerText(id)});
    KillOOSTimer();
    GP_SessionTrace(
        {"TLocalEnvironment.TExtensionDetails.OOSTimerCallBack", "Processing callback", TimerText(id)});
    ProcessOutOfService();
}

void TExtensionDetails::ProcessOutOfService() {
    IActionsUI* ui = GP_FindService<IActionsUI>();
    const bool imageShown = ui && ui->ComponentVisible(ccOutOfServiceImage);
    // The state is checked again because it may have changed during the delay. An image already
    // shown means that this outage has been announced, so the message box does not come twice.
    if (imageShown || (LoggedInLine && LoggedInLine->CT_Monitor_Ind && LoggedInLine->Service_Ind)) {
        GP_SessionTrace({"TLocalEnvironment.TExtensionDetails.ProcessOutOfService",
                         "Ignored out of service - device is in service"});
        return;
    }
    GP_SessionTrace({"TLocalEnvironment.TExtensionDetails.ProcessOutOfService", "Processing out of service"});
    const QString ext = GP_Service<ICallsHost>().UserExt();
    const QString text = QString(strEXTENSION_OUT_OF_SERVICE).replace("%s", ext) + "\n\n" +
                         "You will not be able to make or receive calls.";
    TMsgBoxThread::Start(text, QString(), mbkExtensionOutOfService, mboNone);
    if (ui) {
        ui->SetComponentVisible(ccOutOfServiceImage, true);
        ui->SetComponentVisible(ccPhoneOnImage, false);
    }
}

// nullptr selects the logged-in line; if there is none either, the active line is cleared and the
// call list is filled with no rows. Selecting the line already active does nothing, so it does not
// refresh the list.
void TExtensionDetails::SetActiveLine(TLocalDeviceLine* line) {
    TLocalDeviceLine* target = line ? line : LoggedInLine;
    if (target == ActiveLine) return;
    ActiveLine = target;
    ActiveDDID = target ? target->DDID : QString();
    ICallsWindow& window = GP_Service<ICallsWindow>();
    if (MultipleLines() && target) {
        const auto at = std::find(FTabs.begin(), FTabs.end(), target);
        if (at != FTabs.end() && int32_t(at - FTabs.begin()) != FSelectedTab) {
            FSelectedTab = int32_t(at - FTabs.begin());
            PublishTabs();
        }
        window.SetActiveCallsHeader(QString(strACTIVE_CALLS_EXTENSION_TEXT).replace("%s", target->DN));
    }
    if (window.HasCurrentCallList()) {
        std::vector<std::pair<QString, TCustomCallObject*>> rows;
        if (target) {
            for (TLocalCall* call : target->LineCalls)
                rows.emplace_back(window.CallText(call), call);
        }
        window.FillCurrentCallList(rows);
    }
}

// The index is a position in FTabs, which matches the captions because PublishTabs sends them in
// the same order.
void TExtensionDetails::SelectTab(int32_t index) {
    if (index < 0 || index >= int32_t(FTabs.size())) return;
    SetActiveLine(FTabs[size_t(index)]);
}

void TExtensionDetails::InsertTab(TLocalDeviceLine* line) {
    // Ascending line ids: before the first tab whose id is not lower.
    auto at =
        std::find_if(FTabs.begin(), FTabs.end(), [line](TLocalDeviceLine* t) { return t->LID >= line->LID; });
    // Worked out before the insert, which invalidates the iterator.
    const int32_t index = int32_t(at - FTabs.begin());
    FTabs.insert(at, line);
    // With ids 2 and 5 and 5 selected at index 1, inserting 3 puts it at index 1 and moves the
    // selection to 2, still on 5. Inserting 7 puts it at index 2 and leaves the selection at 1.
    if (FSelectedTab < 0)
        FSelectedTab = index;
    else if (index <= FSelectedTab)
        ++FSelectedTab; // the same line stays selected
    GP_Service<IActionsUI>().SetComponentVisible(ccLinesTabSet, true);
    PublishTabs();
}

void TExtensionDetails::PublishTabs() {
    ICallsUI* ui = GP_FindService<ICallsUI>();
    if (!ui) return;
    QStringList captions;
    for (const TLocalDeviceLine* line : FTabs)
        captions << line->DN;
    ui->SetTabs(captions, FSelectedTab);
}

void TExtensionDetails::InvalidateTab(TLocalDeviceLine* line) {
    // A line has no tab when multiple lines are off, and then there is nothing to redraw.
    if (std::find(FTabs.begin(), FTabs.end(), line) == FTabs.end()) return;
    GP_Service<ICallsUI>().RefreshList(clLinesTabSet);
}

void TExtensionDetails::Reset() {
    if (FOOSTimerID != 0) {
        GP_SessionTrace({"TLocalEnvironment.TExtensionDetails.Reset", "Cancelled OOS processing - resetting",
                         TimerText(FOOSTimerID)});
    }
    KillOOSTimer();
    // The second test also removes tabs left from a time when multiple lines were allowed. FTabs
    // holds plain pointers, so it is emptied before the lines are deleted.
    if (!FGoing && (MultipleLines() || !FTabs.empty())) {
        FTabs.clear();
        FSelectedTab = -1;
        if (ICallsUI* ui = GP_FindService<ICallsUI>()) {
            GP_Service<IActionsUI>().SetComponentVisible(ccLinesTabSet, false);
            ui->SetTabs({}, -1);
        }
    }
    // Calls go before lines, because CallFreed walks the lines for each call. It also clears
    // CurrentCall and LastHeldCall, which is why they are not reset here.
    Calls.ClearCalls();
    // LoggedInDDID is kept, so in single-line mode UpdateLine still accepts snapshots of that
    // device and SetupLoggedInLine can adopt its new line.
    LoggedInLine = nullptr;
    ActiveLine = nullptr;
    ActiveDDID.clear();
    // Counting down means that taking a line out does not shift the indexes still to be visited.
    for (int i = Lines.GetCount() - 1; i >= 0; --i)
        delete Lines.ExtractByIndex(i);
}
