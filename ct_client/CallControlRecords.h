#pragma once
// Records of call control: the call request with its operation code, the 480-byte call record of the queue
// and routing operations, the data-instance call state and the voice port requests.

#include "ct_client/RecordIO.h"

#include <QString>

#include <cstdint>

// Operation codes of the call request.
enum TCallOperation : int32_t {
    coAnswerCall = 0,
    coClearCall = 1,
    coHoldCall = 2,
    coRetrieveCall = 3,
    coMakeCall = 5,
    coDialCall = 6,
    coDirectTransfer = 7,
    coConsultationTransfer = 8,
    coBlindTransfer = 9,
    coConferenceCall = 10,
    coAlternateCall = 11,
    coRecordCall = 15,
    coConferenceTransfer = 17,
    coGenerateDigit = 20,
    coSetDoNotDisturb = 23,
    coSetForward = 24,
    coSetMessageWaitingIndicator = 25,
    coDialFAC = 26,
    coDialCMC = 27,
    coBlindTransferFACCMC = 28,
    coJoinCalls = 30,
};

// The text an operation passes when it has no dial string.
inline const QString ICD_NO_DIAL_STRING = QStringLiteral("NULL");

// Call request (223), 8472 bytes.
struct TCallRequestRecord {
    TRecordHeader Header;
    QString ClientReference;
    QString Device;
    int32_t Operation = 0;
    int32_t ActionValue = 0;
    int32_t CallIdentifier = -1;
    int32_t SecondaryCallIdentifier = -1;
    uint8_t HasDialString = 0;
    int32_t DialStringLength = -1;
    QString DialString;
    QString ExtendedText; // the busy lamp field key of the dialled party, or the join list
    QString ResourceGroupReference;
    QString ForcedAuthorisationCode;
    QString ClientMatterCode;
    int32_t TrailingValue = -1;
};

template <class TIO> void Layout(TIO& io, TCallRequestRecord& r) {
    io.Fixed(8472);
    io.Header(r.Header);
    io.Chars(8, 9, r.ClientReference);
    io.Chars(28, 40, r.Device);
    io.I32(112, r.Operation);
    io.I32(116, r.ActionValue);
    io.I32(120, r.CallIdentifier);
    io.I32(124, r.SecondaryCallIdentifier);
    io.U8(128, r.HasDialString);
    io.I32(132, r.DialStringLength);
    io.Chars(136, 40, r.DialString);
    io.Chars(218, 4000, r.ExtendedText);
    io.Chars(8220, 40, r.ResourceGroupReference);
    io.Chars(8302, 40, r.ForcedAuthorisationCode);
    io.Chars(8384, 40, r.ClientMatterCode);
    io.I32(8468, r.TrailingValue);
}

// Call record (95 route, 98 accept, 99 pick up, 120 deallocate, 121 move, 123 complete, 126 park, 302 delete
// a queued data call), 480 bytes.
struct TCallRecord {
    TRecordHeader Header;
    QString QueueReference;
    int32_t CallIdentifier = 0;
    int32_t RouteType = 0; // route type (95) or completion type (123)
    QString Device;
    QString ParkDestination;
    QString ClientReference;
    QString SecondReference;
    QString ResourceKey;
    QString ResourceGroupReference;
};

template <class TIO> void Layout(TIO& io, TCallRecord& r) {
    io.Fixed(480);
    io.Header(r.Header);
    io.Chars(8, 9, r.QueueReference);
    io.I32(28, r.CallIdentifier);
    io.I32(32, r.RouteType);
    io.Chars(36, 40, r.Device);
    io.Chars(118, 40, r.ParkDestination);
    io.Chars(200, 9, r.ClientReference);
    io.Chars(220, 9, r.SecondReference);
    io.Chars(314, 40, r.ResourceKey);
    io.Chars(396, 40, r.ResourceGroupReference);
}

// Data-instance call state (135), 124 bytes.
struct TAgentCallStateRecord {
    TRecordHeader Header;
    int32_t CallIdentifier = 0;
    int32_t State = 0;    // ICDNCS_
    int32_t DataCall = 0; // ICDCRC_DATACALL for a data call
    QString DDID;
    QString ClientReference;
};

template <class TIO> void Layout(TIO& io, TAgentCallStateRecord& r) {
    io.Fixed(124);
    io.Header(r.Header);
    io.I32(8, r.CallIdentifier);
    io.I32(12, r.State);
    io.I32(16, r.DataCall);
    io.Chars(20, 40, r.DDID);
    io.Chars(102, 9, r.ClientReference);
}

// Static voice port request (700), 52 bytes.
struct TStaticVoicePortRecord {
    TRecordHeader Header;
    QString ClientReference;
    QString Reference;
    uint8_t Flag = 0;
};

template <class TIO> void Layout(TIO& io, TStaticVoicePortRecord& r) {
    io.Fixed(52);
    io.Header(r.Header);
    io.Chars(8, 9, r.ClientReference);
    io.Chars(28, 9, r.Reference);
    io.U8(48, r.Flag);
}

// Voice port release (701), 112 bytes.
struct TDeallocateVoicePortRecord {
    TRecordHeader Header;
    QString ClientReference;
    QString VoicePort;
};

template <class TIO> void Layout(TIO& io, TDeallocateVoicePortRecord& r) {
    io.Fixed(112);
    io.Header(r.Header);
    io.Chars(8, 9, r.ClientReference);
    io.Chars(28, 40, r.VoicePort);
}

// Phrase played into a call (702), 136 bytes.
struct TPlayPhraseRecord {
    TRecordHeader Header;
    QString ClientReference;
    QString VoicePort;
    QString PhraseReference;
    int32_t Value = 0;
};

template <class TIO> void Layout(TIO& io, TPlayPhraseRecord& r) {
    io.Fixed(136);
    io.Header(r.Header);
    io.Chars(8, 9, r.ClientReference);
    io.Chars(28, 40, r.VoicePort);
    io.Chars(110, 9, r.PhraseReference);
    io.I32(132, r.Value);
}
