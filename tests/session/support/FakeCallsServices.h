/*
 * Five independent fakes let a test replace single answers of the services around the call model.
 * They share one pattern: an override checks its std::function and calls it with the same
 * arguments, or else passes the call to a private TAbsent object. The check is made on each call,
 * so a test can assign a hook or reset it to empty halfway through and the next call follows the
 * change. Hooks run on the caller's thread, without any lock, and the fakes keep no record of
 * calls; a test that wants one captures its own variables.
 */
#pragma once
// Stand-ins for what the call model, the queues list, the extension and the agent events need of the
// console and of the session's lists. Each answer is a public member that a test sets; unset, it answers as
// the interface's absent form. Register one with TScopedService for the test's length.

#include "session/calls/CallsServices.h"

#include <functional>

namespace sessiontest {

// The hooks carry the suffix Fn because a class cannot have a data member and a method of the same
// name. An assigned hook has the final say: a false, zero or null result is returned as it is and
// does not fall back to FAbsent.
class FakeCallsHost final : public ICallsHost {
public:
    // The pointer is passed on without taking ownership, so the test keeps the agent alive for as
    // long as the code under test may use it. The same goes for ExtensionFn and CallListsFn.
    std::function<TICDAgent*()> AgentFn;
    std::function<bool()> AllowMultipleLinesFn;
    std::function<QString()> UserExtFn;
    std::function<QString()> AgentDDIDFn;
    // The colour is an out parameter handed through by reference. A lambda that declares it by
    // value still compiles, but what it writes never reaches the caller.
    std::function<bool(const QString& reference, int32_t& colour)> QueueColourFn;
    // Has two results: the return value, and invokeID, which the hook writes through the
    // reference. A hook that leaves invokeID alone leaves the caller's value in it.
    std::function<int32_t(const QString& reference, int32_t available, int32_t& invokeID)>
        SetAgentQueueStatusFn;
    std::function<void()> RingOnceFn;
    std::function<bool()> AutoAnswerCallsFn;
    // Not tied to SetAutoAnswerTimerStateFn: switching the timer on does not make this answer
    // true. A test that needs the two to agree captures one shared flag in both hooks.
    std::function<bool()> AutoAnswerTimerRunningFn;
    std::function<void(bool on)> SetAutoAnswerTimerStateFn;
    // The start, event and end hooks are independent, and the fake does not check their order or
    // number. A test that cares about the sequence records it in the hooks.
    std::function<void(int32_t invokeID)> AddDeviceSnapShotStartEventFn;
    // The snapshot comes as a reference to the caller's unique_ptr. The hook may move it out to
    // keep the object; if it does not, ownership stays with the caller.
    std::function<void(std::unique_ptr<TObject>& snapshot)> AddDeviceSnapShotEventFn;
    std::function<void()> AddDeviceSnapShotEndEventFn;
    std::function<TExtensionDetails*()> ExtensionFn;
    std::function<const ICallListCounts*()> CallListsFn;

    TICDAgent* Agent() override { return AgentFn ? AgentFn() : FAbsent.Agent(); }
    bool AllowMultipleLines() override {
        return AllowMultipleLinesFn ? AllowMultipleLinesFn() : FAbsent.AllowMultipleLines();
    }
    QString UserExt() override { return UserExtFn ? UserExtFn() : FAbsent.UserExt(); }
    QString AgentDDID() override { return AgentDDIDFn ? AgentDDIDFn() : FAbsent.AgentDDID(); }
    bool QueueColour(const QString& reference, int32_t& colour) override {
        return QueueColourFn ? QueueColourFn(reference, colour) : FAbsent.QueueColour(reference, colour);
    }
    int32_t SetAgentQueueStatus(const QString& reference, int32_t available, int32_t& invokeID) override {
        return SetAgentQueueStatusFn ? SetAgentQueueStatusFn(reference, available, invokeID)
                                     : FAbsent.SetAgentQueueStatus(reference, available, invokeID);
    }
    void RingOnce() override {
        // With a hook assigned, the absent form is not called as well, so the hook replaces the
        // behaviour instead of adding to it.
        if (RingOnceFn)
            RingOnceFn();
        else
            FAbsent.RingOnce();
    }
    bool AutoAnswerCalls() override {
        return AutoAnswerCallsFn ? AutoAnswerCallsFn() : FAbsent.AutoAnswerCalls();
    }
    bool AutoAnswerTimerRunning() override {
        return AutoAnswerTimerRunningFn ? AutoAnswerTimerRunningFn() : FAbsent.AutoAnswerTimerRunning();
    }
    void SetAutoAnswerTimerState(bool on) override {
        if (SetAutoAnswerTimerStateFn)
            SetAutoAnswerTimerStateFn(on);
        else
            FAbsent.SetAutoAnswerTimerState(on);
    }
    void AddDeviceSnapShotStartEvent(int32_t invokeID) override {
        if (AddDeviceSnapShotStartEventFn)
            AddDeviceSnapShotStartEventFn(invokeID);
        else
            FAbsent.AddDeviceSnapShotStartEvent(invokeID);
    }
    void AddDeviceSnapShotEvent(std::unique_ptr<TObject>& snapshot) override {
        if (AddDeviceSnapShotEventFn)
            AddDeviceSnapShotEventFn(snapshot);
        else
            FAbsent.AddDeviceSnapShotEvent(snapshot);
    }
    void AddDeviceSnapShotEndEvent() override {
        if (AddDeviceSnapShotEndEventFn)
            AddDeviceSnapShotEndEventFn();
        else
            FAbsent.AddDeviceSnapShotEndEvent();
    }
    TExtensionDetails* Extension() override { return ExtensionFn ? ExtensionFn() : FAbsent.Extension(); }
    const ICallListCounts* CallLists() override { return CallListsFn ? CallListsFn() : FAbsent.CallLists(); }

private:
    // Held as a member, so a single absent object serves this fake for its whole life.
    ICallsHost::TAbsent FAbsent;
};

// The four state queries are separate hooks with nothing keeping them consistent. A test that
// simulates a failover sets each one that the code under test reads.
class FakeCallsConnection final : public ICallsConnection {
public:
    std::function<bool()> IsFailoverInProgressFn;
    std::function<bool()> PartialFailoverFn;
    std::function<bool()> PublisherAvailableFn;
    std::function<bool()> ConnectedToPublisherFn;
    std::function<void()> ServerInfoEndEventFn;
    // The record is lent for the call only; a hook that needs it afterwards copies what it wants
    // instead of keeping the reference.
    std::function<void(const TServiceStatus& record)> ProcessDBStatusFn;

    bool IsFailoverInProgress() override {
        return IsFailoverInProgressFn ? IsFailoverInProgressFn() : FAbsent.IsFailoverInProgress();
    }
    bool PartialFailover() override {
        return PartialFailoverFn ? PartialFailoverFn() : FAbsent.PartialFailover();
    }
    bool PublisherAvailable() override {
        return PublisherAvailableFn ? PublisherAvailableFn() : FAbsent.PublisherAvailable();
    }
    bool ConnectedToPublisher() override {
        return ConnectedToPublisherFn ? ConnectedToPublisherFn() : FAbsent.ConnectedToPublisher();
    }
    void ServerInfoEndEvent() override {
        if (ServerInfoEndEventFn)
            ServerInfoEndEventFn();
        else
            FAbsent.ServerInfoEndEvent();
    }
    void ProcessDBStatus(const TServiceStatus& record) override {
        if (ProcessDBStatusFn)
            ProcessDBStatusFn(record);
        else
            FAbsent.ProcessDBStatus(record);
    }

private:
    ICallsConnection::TAbsent FAbsent;
};

// Only the two download requests can be replaced. A hook takes the place of the request, so a test
// can count requests with a captured counter.
class FakeCallsDownload final : public ICallsDownload {
public:
    std::function<void()> DownloadsAfterServerInfoFn;
    std::function<void()> DownloadPresenceDetailsFn;

    void DownloadsAfterServerInfo() override {
        if (DownloadsAfterServerInfoFn)
            DownloadsAfterServerInfoFn();
        else
            FAbsent.DownloadsAfterServerInfo();
    }
    void DownloadPresenceDetails() override {
        if (DownloadPresenceDetailsFn)
            DownloadPresenceDetailsFn();
        else
            FAbsent.DownloadPresenceDetails();
    }
    // This query and the next have no hook and go straight to the absent form, so a test that
    // needs another answer has to add a member here first.
    QString PageGroupName(const QString& reference) override { return FAbsent.PageGroupName(reference); }
    bool IsServiceDevice(const QString& key) override { return FAbsent.IsServiceDevice(key); }

private:
    ICallsDownload::TAbsent FAbsent;
};

// Setters and getters are not linked: text passed to SetCallListHeaderText does not come back from
// CallListHeaderText unless the test's two hooks share a variable.
class FakeCallsWindow final : public ICallsWindow {
public:
    std::function<void()> MouseOnFn;
    std::function<void(int32_t callID)> InvalidateCallProgressRowFn;
    std::function<void(int32_t callID)> RemoveCallProgressRowFn;
    std::function<void()> CancelDragFn;
    std::function<QString(TCustomCallObject* call)> CallTextFn;
    // Assigning this also makes HasCurrentCallList answer true, so it can change which path the
    // caller takes. The rows are lent for the call; copying the vector copies the call pointers,
    // not the calls, so they are good only while those calls exist.
    std::function<void(const std::vector<std::pair<QString, TCustomCallObject*>>& rows)>
        FillCurrentCallListFn;
    std::function<void(const QString& text)> SetActiveCallsHeaderFn;
    std::function<bool()> ShowIndividualQueuesFn;
    std::function<void(TCustomQueueCall* call)> RemoveQueuedCallRowFn;
    // The first two arguments have the same type, so a lambda that swaps them compiles unnoticed.
    // For call 7 queued 30 seconds the order is 7, 30, then the queue reference.
    std::function<void(int32_t callID, int32_t queuedSeconds, const QString& queueRef)> AddQueuedCallTimeFn;
    std::function<void(int32_t callID)> CancelQueuedCallTimeFn;
    std::function<QString(int32_t section)> CallListHeaderTextFn;
    std::function<void(int32_t section, const QString& text)> SetCallListHeaderTextFn;
    std::function<void(const QString& text)> SetCallsAreaCaptionFn;

    void MouseOn() override {
        if (MouseOnFn)
            MouseOnFn();
        else
            FAbsent.MouseOn();
    }
    void InvalidateCallProgressRow(int32_t callID) override {
        if (InvalidateCallProgressRowFn)
            InvalidateCallProgressRowFn(callID);
        else
            FAbsent.InvalidateCallProgressRow(callID);
    }
    void RemoveCallProgressRow(int32_t callID) override {
        if (RemoveCallProgressRowFn)
            RemoveCallProgressRowFn(callID);
        else
            FAbsent.RemoveCallProgressRow(callID);
    }
    void CancelDrag() override {
        if (CancelDragFn)
            CancelDragFn();
        else
            FAbsent.CancelDrag();
    }
    QString CallText(TCustomCallObject* call) override {
        return CallTextFn ? CallTextFn(call) : FAbsent.CallText(call);
    }
    // A test that fills the list has one.
    bool HasCurrentCallList() override { return FillCurrentCallListFn || FAbsent.HasCurrentCallList(); }
    void FillCurrentCallList(const std::vector<std::pair<QString, TCustomCallObject*>>& rows) override {
        if (FillCurrentCallListFn)
            FillCurrentCallListFn(rows);
        else
            FAbsent.FillCurrentCallList(rows);
    }
    void SetActiveCallsHeader(const QString& text) override {
        if (SetActiveCallsHeaderFn)
            SetActiveCallsHeaderFn(text);
        else
            FAbsent.SetActiveCallsHeader(text);
    }
    bool ShowIndividualQueues() override {
        return ShowIndividualQueuesFn ? ShowIndividualQueuesFn() : FAbsent.ShowIndividualQueues();
    }
    void RemoveQueuedCallRow(TCustomQueueCall* call) override {
        if (RemoveQueuedCallRowFn)
            RemoveQueuedCallRowFn(call);
        else
            FAbsent.RemoveQueuedCallRow(call);
    }
    void AddQueuedCallTime(int32_t callID, int32_t queuedSeconds, const QString& queueRef) override {
        if (AddQueuedCallTimeFn)
            AddQueuedCallTimeFn(callID, queuedSeconds, queueRef);
        else
            FAbsent.AddQueuedCallTime(callID, queuedSeconds, queueRef);
    }
    void CancelQueuedCallTime(int32_t callID) override {
        if (CancelQueuedCallTimeFn)
            CancelQueuedCallTimeFn(callID);
        else
            FAbsent.CancelQueuedCallTime(callID);
    }
    QString CallListHeaderText(int32_t section) override {
        return CallListHeaderTextFn ? CallListHeaderTextFn(section) : FAbsent.CallListHeaderText(section);
    }
    void SetCallListHeaderText(int32_t section, const QString& text) override {
        if (SetCallListHeaderTextFn)
            SetCallListHeaderTextFn(section, text);
        else
            FAbsent.SetCallListHeaderText(section, text);
    }
    void SetCallsAreaCaption(const QString& text) override {
        if (SetCallsAreaCaptionFn)
            SetCallsAreaCaptionFn(text);
        else
            FAbsent.SetCallsAreaCaption(text);
    }

private:
    ICallsWindow::TAbsent FAbsent;
};

// Lookups here take a queue reference or number on each call, so one hook serves all of them and
// has to branch on its argument when queues should differ.
class FakeCallModelLists final : public ICallModelLists {
public:
    std::function<bool(const QString& dn)> IsParkDeviceDNFn;
    // Returns a plain pointer that the fake does not own. The test keeps the colour object alive,
    // and a null result is passed on unchanged.
    std::function<TQCallColour*(const QString& queueRef)> FindQueueColourFn;
    // The result says whether there is a phrase and the phrase itself goes out by reference, so a
    // hook that returns true should also write it.
    std::function<bool(const QString& queueRef, bool internal, QString& phrase)> QueuePhraseFn;
    std::function<int32_t(const QString& queueRef)> QueueLocationStatusFn;
    std::function<void(TLocalDeviceLine* line)> LineCallChangedFn;
    // Ownership of the result passes to the caller, so the hook has to make a new object on each
    // call. A lambda that captures a unique_ptr by move cannot be stored here, since std::function
    // needs a copyable target.
    std::function<std::unique_ptr<TCustomSerialCall>()> NewSerialCallFn;

    bool IsParkDeviceDN(const QString& dn) override {
        return IsParkDeviceDNFn ? IsParkDeviceDNFn(dn) : FAbsent.IsParkDeviceDN(dn);
    }
    TQCallColour* FindQueueColour(const QString& queueRef) override {
        return FindQueueColourFn ? FindQueueColourFn(queueRef) : FAbsent.FindQueueColour(queueRef);
    }
    bool QueuePhrase(const QString& queueRef, bool internal, QString& phrase) override {
        return QueuePhraseFn ? QueuePhraseFn(queueRef, internal, phrase)
                             : FAbsent.QueuePhrase(queueRef, internal, phrase);
    }
    int32_t QueueLocationStatus(const QString& queueRef) override {
        return QueueLocationStatusFn ? QueueLocationStatusFn(queueRef)
                                     : FAbsent.QueueLocationStatus(queueRef);
    }
    void LineCallChanged(TLocalDeviceLine* line) override {
        if (LineCallChangedFn)
            LineCallChangedFn(line);
        else
            FAbsent.LineCallChanged(line);
    }
    std::unique_ptr<TCustomSerialCall> NewSerialCall() override {
        return NewSerialCallFn ? NewSerialCallFn() : FAbsent.NewSerialCall();
    }

private:
    ICallModelLists::TAbsent FAbsent;
};

} // namespace sessiontest
