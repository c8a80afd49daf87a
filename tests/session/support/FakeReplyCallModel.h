/*
 * Holds in memory the calls that reply handling looks up and changes: a test fills the maps, runs
 * a reply and then inspects the maps and Log. Extension, queued and service-queue calls are keyed
 * by call ID, moved calls by pointer. Log takes the recorded mark, page, cause and held-display
 * calls as text in the order they came; failed-answer counts, answering marks and move marks show
 * in the maps alone. A missing entry is handled in different ways: lookups report it, two clearing
 * methods create it, and the move marks throw.
 */
#pragma once
// The call model as the reply handling sees it, held in plain maps: calls on the extension, queued calls,
// service-queue calls and moved calls, with every change recorded in order.

#include "session/core/ConfirmationHandling.h"

#include <QString>
#include <QStringList>

#include <map>

namespace sessiontest {

class FakeReplyCallModel : public IReplyCallModel {
public:
    struct TExtensionCall {
        int32_t Status = 0;
        int32_t CallType = 0;
        bool Recorded = false;
    };
    struct TQueuedCall {
        int32_t FailedAnswers = 0;
        // Starts true so that the effect of ClearAnsweringMark is visible.
        bool Answering = true;
    };
    struct TMovedCall {
        TMoveCallFacts Facts;
        // Also starts true, so a test can see SetPendingMove(call, false) take effect.
        bool PendingMove = true;
        bool BlindTransfer = false;
        bool CampOnOffer = false;
    };

    int32_t CurrentCallCount() const override { return CurrentCalls; }
    bool FindCall(int32_t callID, int32_t& status, int32_t& callType) const override {
        const auto it = Extension.find(callID);
        // On a miss status and callType are left as the caller had them, so they may be read only
        // after a true result.
        if (it == Extension.end()) return false;
        status = it->second.Status;
        callType = it->second.CallType;
        return true;
    }
    bool MarkCallRecorded(int32_t callID) override {
        const auto it = Extension.find(callID);
        // An unknown call is not logged, so a log entry proves that the call was on the extension.
        if (it == Extension.end()) return false;
        it->second.Recorded = true;
        Log << QStringLiteral("MarkCallRecorded(%1)").arg(callID);
        return true;
    }
    int32_t IncFailedAnswerCount(int32_t callID) override {
        const auto it = Queued.find(callID);
        // Returns the count after the increase: with 2 stored the result is 3. An unknown call
        // gives -1 and no entry is created.
        return it == Queued.end() ? -1 : ++it->second.FailedAnswers;
    }
    // The [] creates a missing entry with a count of 0, after which IncFailedAnswerCount returns 1
    // for that call and no longer -1.
    void ClearAnsweringMark(int32_t callID) override { Queued[callID].Answering = false; }
    bool FindServiceQCall(int32_t callID, TServiceQCallFacts& facts) const override {
        const auto it = ServiceQ.find(callID);
        if (it == ServiceQ.end()) return false;
        facts = it->second;
        return true;
    }
    void ClearPageToSend(int32_t callID) override {
        // Creates the entry if it is missing, so FindServiceQCall finds that call from then on.
        // The log line is written in both cases.
        ServiceQ[callID].PageToSend = false;
        Log << QStringLiteral("ClearPageToSend(%1)").arg(callID);
    }
    void SetCallCause(int32_t callID, int32_t cause) override {
        // Noted in Log alone: the call need not exist and the cause is not stored.
        Log << QStringLiteral("SetCallCause(%1,%2)").arg(callID).arg(cause);
    }
    void UpdateHeldCallDisplay(int32_t callID, int32_t mode) override {
        Log << QStringLiteral("UpdateHeldCallDisplay(%1,%2)").arg(callID).arg(mode);
    }
    int32_t ServiceQueueCount() const override { return ServiceQueues.size(); }
    // value(0) gives an empty string for an empty list, where at(0) would be out of range.
    QString FirstServiceQueueRef() const override { return ServiceQueues.value(0); }
    void SendPageMessage(int32_t callID, const QString& serviceQueueRef) override {
        Log << QStringLiteral("SendPageMessage(%1,%2)").arg(callID).arg(serviceQueueRef);
    }
    // A call the test did not list has been freed.
    TMoveCallFacts MoveCallFacts(TLocalCall* call) const override {
        const auto moved = Moved.find(call);
        if (moved == Moved.end()) return {};
        // Works on a copy, so Found is set for a listed call without the test having to fill it
        // in, and the stored facts stay unchanged.
        TMoveCallFacts facts = moved->second.Facts;
        facts.Found = true;
        return facts;
    }
    // at() throws std::out_of_range for a call the test did not list, so marking a freed call does
    // not pass unnoticed. The three mark methods below do the same.
    void SetPendingMove(TLocalCall* call, bool value) override { Moved.at(call).PendingMove = value; }
    bool BlindTransferMark(TLocalCall* call) const override { return Moved.at(call).BlindTransfer; }
    void SetBlindTransferMark(TLocalCall* call, bool value) override { Moved.at(call).BlindTransfer = value; }
    void SetCampOnOfferMark(TLocalCall* call, bool value) override { Moved.at(call).CampOnOffer = value; }

    // A stand-in address for a moved call; never dereferenced.
    static TLocalCall* Handle(int n) { return reinterpret_cast<TLocalCall*>(uintptr_t(0x1000 * n)); }

    // Not derived from Extension: with one call in that map the count is still 0 until the test
    // sets it.
    int32_t CurrentCalls = 0;
    std::map<int32_t, TExtensionCall> Extension;
    std::map<int32_t, TQueuedCall> Queued;
    std::map<int32_t, TServiceQCallFacts> ServiceQ;
    std::map<TLocalCall*, TMovedCall> Moved;
    QStringList ServiceQueues;
    QStringList Log;
};

} // namespace sessiontest
