#pragma once
// Records of the operator's, the queues' and the colleagues' state, the record change notice, failover and
// user text messages; and the requests that change agent and queue state or send a message.

#include "core/Object.h"
#include "ct_client/ComponentStream.h"
#include "ct_client/RecordIO.h"

#include <QString>

#include <array>
#include <cstdint>

// Agent queue information (7), 140 bytes.
struct TAgentQueueInfoRecord {
    TRecordHeader Header;
    QString QueueReference;
    QString Name;
    uint8_t StatusCode = 0;
    uint16_t Instigator = 0, DataState = 0, ItemType = 0, Priority = 0;
    QString InternalPhraseReference;
    QString ExternalPhraseReference;
};

template <class TIO> void Layout(TIO& io, TAgentQueueInfoRecord& r) {
    io.Fixed(140);
    io.Header(r.Header);
    io.Chars(8, 9, r.QueueReference);
    io.Chars(28, 30, r.Name);
    io.U8(90, r.StatusCode);
    io.U16(92, r.Instigator);
    io.U16(94, r.DataState);
    io.U16(96, r.ItemType);
    io.U16(98, r.Priority);
    io.Chars(100, 9, r.InternalPhraseReference);
    io.Chars(120, 9, r.ExternalPhraseReference);
}

// Queue information (8), 840 bytes.
struct TQueueInfoRecord {
    TRecordHeader Header;
    QString QueueReference;
    QString Name;
    QString Location;
    uint16_t StatusCode = 0;
    bool CompletionInd = false;
    int32_t CompletionTimeout = 0;
    bool Required1 = false;
    QString Group1;
    bool Required2 = false;
    QString Group2;
    bool Required3 = false;
    QString Group3;
    uint32_t Packed = 0; // bits 24 to 31 instigator, 16 to 23 data state, 0 to 7 item type
    QString LocationDDID;
    QString LocationRRG;
};

template <class TIO> void Layout(TIO& io, TQueueInfoRecord& r) {
    io.Fixed(840);
    io.Header(r.Header);
    io.Chars(8, 9, r.QueueReference);
    io.Chars(28, 30, r.Name);
    io.Chars(90, 40, r.Location);
    io.U16(172, r.StatusCode);
    io.Bool8(174, r.CompletionInd);
    io.I32(176, r.CompletionTimeout);
    io.Bool8(180, r.Required1);
    io.Chars(182, 9, r.Group1);
    io.Bool8(202, r.Required2);
    io.Chars(204, 9, r.Group2);
    io.Bool8(224, r.Required3);
    io.Chars(226, 9, r.Group3);
    io.U32(248, r.Packed);
    io.CharsNoNul(252, 256, r.LocationDDID);
    io.CharsNoNul(764, 37, r.LocationRRG);
}

// Agent information (9), 212 bytes.
struct TAgentInfoRecord {
    TRecordHeader Header;
    QString AgentReference;
    QString Name;
    QString Location;
};

template <class TIO> void Layout(TIO& io, TAgentInfoRecord& r) {
    io.Fixed(212);
    io.Header(r.Header);
    io.Chars(8, 9, r.AgentReference);
    io.Chars(28, 50, r.Name);
    io.Chars(130, 40, r.Location);
}

// Colleague information (10), 376 bytes.
struct TColleagueInfoRecord {
    TRecordHeader Header;
    QString AgentReference;
    QString Name;
    QString Extension;
    QString DDID;
    QString UserRRG;
    uint16_t StatusCode = 0;
    bool Indicator = false;
    uint16_t ItemType = 0;
};

template <class TIO> void Layout(TIO& io, TColleagueInfoRecord& r) {
    io.Fixed(376);
    io.Header(r.Header);
    io.Chars(8, 9, r.AgentReference);
    io.Chars(28, 50, r.Name);
    io.Chars(130, 40, r.Extension);
    io.Chars(212, 40, r.DDID);
    io.CharsNoNul(294, 37, r.UserRRG);
    io.U16(368, r.StatusCode);
    io.Bool8(370, r.Indicator);
    io.U16(372, r.ItemType);
}

// Colleague queue information (11), 52 bytes.
struct TColleagueQueueInfoRecord {
    TRecordHeader Header;
    QString AgentReference;
    QString QueueReference;
    uint16_t StatusCode = 0;
    uint16_t ItemType = 0;
};

template <class TIO> void Layout(TIO& io, TColleagueQueueInfoRecord& r) {
    io.Fixed(52);
    io.Header(r.Header);
    io.Chars(8, 9, r.AgentReference);
    io.Chars(28, 9, r.QueueReference);
    io.U16(48, r.StatusCode);
    io.U16(50, r.ItemType);
}

// Agent status (14), 52 bytes.
struct TAgentStatusRecord {
    TRecordHeader Header;
    uint16_t StatusCode = 0;
    uint16_t Instigator = 0;
    QString ANRUniqueRef;
};

template <class TIO> void Layout(TIO& io, TAgentStatusRecord& r) {
    io.Fixed(52);
    io.Header(r.Header);
    io.U16(8, r.StatusCode);
    io.U16(10, r.Instigator);
    io.CharsNoNul(32, 10, r.ANRUniqueRef);
}

// Not-ready reason (18), 136 bytes.
struct TNotReadyReasonRecord {
    TRecordHeader Header;
    QString AgentReference;
    QString Description;
    uint16_t Instigator = 0;
    uint16_t DataState = 0;
};

template <class TIO> void Layout(TIO& io, TNotReadyReasonRecord& r) {
    io.Fixed(136);
    io.Header(r.Header);
    io.Chars(8, 9, r.AgentReference);
    io.Chars(28, 50, r.Description);
    io.U16(130, r.Instigator);
    io.U16(132, r.DataState);
}

// Echo reply (19), 76 bytes.
struct TEchoReplyRecord {
    TRecordHeader Header;
    QString Host;
    uint16_t Port = 0;
};

template <class TIO> void Layout(TIO& io, TEchoReplyRecord& r) {
    io.Fixed(76);
    io.Header(r.Header);
    io.Chars(8, 32, r.Host);
    io.U16(74, r.Port);
}

// The object of event 14; the console passes its values on without reading them.
class TICDAgentForwarding : public TObject {
public:
    QString Text1, Text2, Text3, Text4;
    std::array<uint16_t, 3> Values{};
    QString Text5;
    uint8_t ByteValue = 0;
};

// Agent forwarding (24), 308 bytes.
struct TAgentForwardingRecord {
    TRecordHeader Header;
    TICDAgentForwarding Forwarding;
    uint16_t Instigator = 0;
    uint16_t DataState = 0;
};

template <class TIO> void Layout(TIO& io, TAgentForwardingRecord& r) {
    io.Fixed(308);
    io.Header(r.Header);
    io.Chars(8, 9, r.Forwarding.Text1);
    io.Chars(28, 9, r.Forwarding.Text2);
    io.Chars(48, 40, r.Forwarding.Text3);
    io.Chars(130, 40, r.Forwarding.Text4);
    io.U16(212, r.Forwarding.Values[0]);
    io.U16(214, r.Forwarding.Values[1]);
    io.U16(216, r.Forwarding.Values[2]);
    io.Chars(218, 40, r.Forwarding.Text5);
    io.U8(300, r.Forwarding.ByteValue);
    io.U16(302, r.Instigator);
    io.U16(304, r.DataState);
}

// The object of event 13: one queue's statistics for the wallboard.
class TICDWallboardQueue : public TObject {
public:
    QString QueueReference;
    uint16_t Value = 0;
    int32_t CallsAbandoned = 0;
    uint16_t LoggedInOperators = 0;
    uint16_t AvailableOperators = 0;
    std::array<int32_t, 3> Statistics{};
};

// Wallboard queue (90), 52 bytes.
struct TWallboardQueueRecord {
    TRecordHeader Header;
    TICDWallboardQueue Queue;
};

template <class TIO> void Layout(TIO& io, TWallboardQueueRecord& r) {
    io.Fixed(52);
    io.Header(r.Header);
    io.Chars(8, 9, r.Queue.QueueReference);
    io.U16(28, r.Queue.Value);
    io.I32(32, r.Queue.CallsAbandoned);
    io.U16(36, r.Queue.LoggedInOperators);
    io.U16(38, r.Queue.AvailableOperators);
    io.I32(40, r.Queue.Statistics[0]);
    io.I32(44, r.Queue.Statistics[1]);
    io.I32(48, r.Queue.Statistics[2]);
}

// Record change (233), status 2: a 16-byte head and four counted texts; it takes the rest of the message.
struct TRecordChangeRecord {
    TRecordHeader Header;
    uint16_t EventType = 0; // the configuration event type of the changed record
    uint16_t Instigator = 0;
    uint16_t DataState = 0;
    uint16_t Value = 0; // the new idle time-out for default details (13)
    QString UniqueRef, SecondaryUniqueRef, TernaryUniqueRef, FourthUniqueRef;
};

template <class TIO> void Layout(TIO& io, TRecordChangeRecord& r) {
    io.FixedPart(16);
    io.Rest();
    io.Header(r.Header);
    io.U16(8, r.EventType);
    io.U16(10, r.Instigator);
    io.U16(12, r.DataState);
    io.U16(14, r.Value);
    io.Counted16(r.UniqueRef);
    io.Counted16(r.SecondaryUniqueRef);
    io.Counted16(r.TernaryUniqueRef);
    io.Counted16(r.FourthUniqueRef);
}

// The object of event 39.
class TFailOverDetails : public TObject {
public:
    int32_t FailoverType = 0; // ICDFOM_
    int32_t SwitchMode = 0;   // ICDSWM_
    QString ServerID;
    QString SecondText;
};

// Failover (657), status 2: a text to the end of the message follows the server id.
struct TFailoverRecord {
    TRecordHeader Header;
    TFailOverDetails Details;
};

template <class TIO> void Layout(TIO& io, TFailoverRecord& r) {
    io.FixedPart(90);
    io.Rest();
    io.Header(r.Header);
    io.I32(8, r.Details.FailoverType);
    io.I32(12, r.Details.SwitchMode);
    io.Chars(16, 36, r.Details.ServerID);
    io.TailText(r.Details.SecondText);
}

// The streamed user text message, property "UserMessage": the message alone.
class TICDUsrTxtMsg : public TObject {
public:
    static constexpr const char* StreamClassName = "TICDUsrTxtMsg";
    static constexpr const char* StreamPropertyName = "UserMessage";
    QString Message;
};

template <class TS> void StreamValues(TS& s, TICDUsrTxtMsg& o) {
    s.Text(o.Message);
}

// The object of event 15.
class TICDUserMessage : public TObject {
public:
    QString Sender;
    uint16_t Value = 0;
    QString Message;
};

// User text message (26), received with status 2: 32 bytes, then the streamed message.
struct TUserTextMessageRecord {
    TRecordHeader Header;
    QString Sender;
    uint16_t Value = 0;
    TICDUsrTxtMsg Message;
};

template <class TIO> void Layout(TIO& io, TUserTextMessageRecord& r) {
    io.FixedPart(32);
    io.Header(r.Header);
    io.Chars(8, 9, r.Sender);
    io.U16(28, r.Value);
    io.Stream(r.Message);
}

// User text message (26), sent: 52 bytes, then the streamed message.
struct TSendMessageRecord {
    TRecordHeader Header;
    QString RecipientReference;
    uint16_t RecipientType = 0; // 1 system, 2 queue, 3 agent
    uint16_t MessageType = 0;   // 0 normal, 0xFFFF otherwise
    QString SenderReference;
    TICDUsrTxtMsg Message;
};

template <class TIO> void Layout(TIO& io, TSendMessageRecord& r) {
    io.FixedPart(52);
    io.Header(r.Header);
    io.Chars(8, 9, r.RecipientReference);
    io.U16(28, r.RecipientType);
    io.U16(30, r.MessageType);
    io.Chars(32, 9, r.SenderReference);
    io.Stream(r.Message);
}

// Queue status (6) and queue emergency status (606), 32 bytes.
struct TQueueStatusRecord {
    TRecordHeader Header;
    QString QueueReference;
    uint8_t State = 0;
};

template <class TIO> void Layout(TIO& io, TQueueStatusRecord& r) {
    io.Fixed(32);
    io.Header(r.Header);
    io.Chars(8, 9, r.QueueReference);
    io.U8(28, r.State);
}

// Ready (12), not ready (13) and work ready (15), 28 bytes: one reference.
struct TAgentStateRecord {
    TRecordHeader Header;
    QString Reference;
};

template <class TIO> void Layout(TIO& io, TAgentStateRecord& r) {
    io.Fixed(28);
    io.Header(r.Header);
    io.Chars(8, 9, r.Reference);
}

// Agent skill change (37), 92 bytes.
struct TAmendAgentSkillRecord {
    TRecordHeader Header;
    QString AgentReference;
    QString QueueReference;
    int32_t Value = 0;
    QString InternalPhraseReference;
    QString ExternalPhraseReference;
};

template <class TIO> void Layout(TIO& io, TAmendAgentSkillRecord& r) {
    io.Fixed(92);
    io.Header(r.Header);
    io.Chars(8, 9, r.AgentReference);
    io.Chars(28, 9, r.QueueReference);
    io.I32(48, r.Value);
    io.Chars(52, 9, r.InternalPhraseReference);
    io.Chars(72, 9, r.ExternalPhraseReference);
}

// Completion ready (240): 36 bytes with the byte count of the three texts at 32.
struct TCompletionReadyRecord {
    TRecordHeader Header;
    QString AgentReference;
    int32_t ScopeFlag = 0;
    QString Code1, Code2, Code3;
};

template <class TIO> void Layout(TIO& io, TCompletionReadyRecord& r) {
    io.FixedPart(36);
    io.template SizeField<int32_t>(32, 36);
    io.Header(r.Header);
    io.Chars(8, 9, r.AgentReference);
    io.I32(28, r.ScopeFlag);
    io.Counted32(r.Code1);
    io.Counted32(r.Code2);
    io.Counted32(r.Code3);
}
