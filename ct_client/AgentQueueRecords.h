/*
 * Pairs each fixed-size record with a Layout template that gives the byte offset and width of its
 * fields. The io object passed in decides what happens to a field, so one description can serve
 * any class with the same calls. Offsets are fixed by the wire format and do not depend on the
 * order of the class members: members may move, the numbers in Layout may not. Where two
 * neighbouring offsets leave a gap, no field is carried for those bytes. The media phrase is the
 * exception: it has an Entry template without offsets, where the order of the calls is the format.
 */
#pragma once
// Configuration records of agents, queues, queue filters, devices, the system defaults and media phrases,
// and the reply that carries an item type and a location. Fields the console does not interpret are carried
// under their number.

#include "ct_client/ConfigurationForms.h"

#include "core/BlockPool.h"
#include "core/Object.h"

#include <QString>

#include <array>
#include <cstdint>

// 63, fixed 1680.
class TICDAgentDetails : public TObject {
public:
    TRecordHeader Header;
    QString AgentRef;
    QString PermissionGroupRef;
    QString LoginName; // the agent's name where directory groups are shared
    int32_t ClientType = 0;
    QString Field5; // kept with the agent
    QString Field6;
    QString Field7;
    int32_t Field8 = 0;
    QString Field9;
    QString Field10;
    QString Field11;
    QString Field12;
    QString Field13;
    QString Field14;
    QString Field15;
    QString Field16;
    int32_t Field17 = 0;
    QString Field18;
    QString Field19;
    QString Field20; // one character; it stands before field 17 on the wire
    QString Field21;
    int32_t Field22 = 0;
    int32_t Field23 = 0;
    uint8_t Field24 = 0;
    uint8_t Field25 = 0;
    QString Field26;
    uint8_t Field27 = 0;
};

// Each offset is the one before plus its width: 8 + 20 = 28, 28 + 20 = 48, 48 + 512 = 560.
// Changing one width therefore means moving all that follows and the fixed size too.
template <class TIO> void Layout(TIO& io, TICDAgentDetails& r) {
    io.Fixed(1680);
    // The header takes the first 8 bytes, which is why the first field of the fixed records here
    // stands at 8.
    io.Header(r.Header);
    io.TextBytes(8, 20, r.AgentRef);
    io.TextBytes(28, 20, r.PermissionGroupRef);
    io.TextBytes(48, 512, r.LoginName);
    io.I32(560, r.ClientType);
    io.TextBytes(564, 102, r.Field5);
    io.TextBytes(666, 82, r.Field6);
    io.TextBytes(748, 84, r.Field7);
    io.I32(832, r.Field8);
    io.TextBytes(836, 82, r.Field9);
    io.TextBytes(918, 82, r.Field10);
    io.TextBytes(1000, 82, r.Field11);
    io.TextBytes(1082, 82, r.Field12);
    io.TextBytes(1164, 20, r.Field13);
    io.TextBytes(1184, 20, r.Field14);
    io.TextBytes(1204, 62, r.Field15);
    io.TextBytes(1266, 82, r.Field16);
    // The one character has a slot of 4 bytes, which brings field 17 to 1352, a multiple of 4.
    io.TextBytes(1348, 4, r.Field20);
    io.I32(1352, r.Field17);
    io.TextBytes(1356, 74, r.Field18);
    io.TextBytes(1430, 74, r.Field19);
    io.TextBytes(1504, 80, r.Field21);
    io.I32(1584, r.Field22);
    io.I32(1588, r.Field23);
    io.U8(1592, r.Field24);
    io.U8(1593, r.Field25);
    // Bytes 1594 to 1601 lie between the two single bytes and this text and belong to no field, so
    // the offset cannot be worked out from the widths before it.
    io.TextBytes(1602, 74, r.Field26);
    // The last field is one byte; 1677 to 1679 fill the record up to 1680.
    io.U8(1676, r.Field27);
}

// 64, fixed 92.
class TICDAgentSkillDetails : public TObject {
public:
    TRecordHeader Header;
    QString AgentRef;
    QString SkillRef;
    int32_t SkillValue = 0;
    QString Field4;
    QString Field5;
};

// The fields run without a gap from byte 8 to the end, 72 + 20 = 92.
template <class TIO> void Layout(TIO& io, TICDAgentSkillDetails& r) {
    io.Fixed(92);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.AgentRef);
    io.TextBytes(28, 20, r.SkillRef);
    io.I32(48, r.SkillValue);
    io.TextBytes(52, 20, r.Field4);
    io.TextBytes(72, 20, r.Field5);
}

// 70, fixed 48: raised, not used.
class TICDAgentOptions : public TObject {
public:
    TRecordHeader Header;
    QString Field1;
    std::array<uint8_t, 17> Options{};
};

template <class TIO> void Layout(TIO& io, TICDAgentOptions& r) {
    io.Fixed(48);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.Field1);
    // Options 0 to 16 stand at bytes 28 to 44, and 45 to 47 stay unnamed. The array's size drives
    // the loop, so more than 20 options would run past the 48 bytes.
    for (uint32_t i = 0; i < r.Options.size(); ++i)
        io.U8(28 + i, r.Options[i]);
}

// Eleven groups of the queue details record, 16 bytes each.
struct TICDQueueDetailGroup {
    int32_t A = 0;
    int32_t B = 0;
    int32_t C = 0;
    // D and E are bytes 12 and 13 of a group; 14 and 15 carry no field. The step between groups is
    // thus 16, not the 14 bytes the fields add up to.
    uint8_t D = 0;
    uint8_t E = 0;
};

// 65, fixed 524.
class TICDQueueDetails : public TObject {
public:
    TRecordHeader Header;
    QString QueueRef;
    QString QueueName;
    int32_t Field3 = 0;
    QString Field4;
    int32_t Field5 = 0;
    uint8_t Field6 = 0;
    uint8_t Field7 = 0;
    int32_t Field8 = 0;
    uint8_t Field9 = 0;
    int32_t Field10 = 0;
    int32_t Field11 = 0;
    int32_t Field12 = 0;
    int32_t Field13 = 0;
    int32_t AutoConnectDelay = 0; // field 14, milliseconds
    uint8_t Field15 = 0;
    int32_t Field16 = 0;
    int32_t Field17 = 0;
    uint8_t Field18 = 0;
    QString Field19;
    uint8_t Field20 = 0;
    QString Field21;
    uint8_t Field22 = 0;
    QString Field23;
    QString Field24; // stands before field 15 on the wire
    int32_t Field25 = 0;
    // Five fields in each of eleven groups make 55 numbers, 26 to 80, so field 30 is E of group 0
    // and field 31 is A of group 1.
    std::array<TICDQueueDetailGroup, 11> Groups{}; // fields 26 to 80
    int32_t Field81 = 0;
    uint8_t Field82 = 0;
};

// Single bytes are followed by unused ones where a 32-bit number comes next: after bytes 184 and
// 185 the number stands at 188, after byte 192 at 196.
template <class TIO> void Layout(TIO& io, TICDQueueDetails& r) {
    io.Fixed(524);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.QueueRef);
    io.TextBytes(28, 64, r.QueueName);
    io.I32(92, r.Field3);
    io.TextBytes(96, 84, r.Field4);
    io.I32(180, r.Field5);
    io.U8(184, r.Field6);
    io.U8(185, r.Field7);
    io.I32(188, r.Field8);
    io.U8(192, r.Field9);
    io.I32(196, r.Field10);
    io.I32(200, r.Field11);
    io.I32(204, r.Field12);
    io.I32(208, r.Field13);
    io.I32(212, r.AutoConnectDelay);
    // Fields 24 and 25 fill bytes 216 to 239, ahead of field 15. The calls follow the wire, not
    // the field numbers.
    io.TextBytes(216, 20, r.Field24);
    io.I32(236, r.Field25);
    io.U8(240, r.Field15);
    io.I32(244, r.Field16);
    io.I32(248, r.Field17);
    io.U8(252, r.Field18);
    // Texts after a single byte start on an even offset: byte 252 is followed by 254, 274 by 276
    // and 296 by 298.
    io.TextBytes(254, 20, r.Field19);
    io.U8(274, r.Field20);
    io.TextBytes(276, 20, r.Field21);
    io.U8(296, r.Field22);
    io.TextBytes(298, 22, r.Field23);
    for (uint32_t i = 0; i < r.Groups.size(); ++i) {
        // Group 0 starts at 320 and group 10 at 480, so the groups end before 496.
        const uint32_t at = 320 + 16 * i;
        io.I32(at, r.Groups[i].A);
        io.I32(at + 4, r.Groups[i].B);
        io.I32(at + 8, r.Groups[i].C);
        io.U8(at + 12, r.Groups[i].D);
        io.U8(at + 13, r.Groups[i].E);
    }
    // Bytes 496 to 515 lie between the last group and this field and are carried by no field.
    io.I32(516, r.Field81);
    io.U8(520, r.Field82);
}

// 66, fixed 52.
class TICDQueueSkillDetails : public TObject {
public:
    TRecordHeader Header;
    QString QueueRef;
    QString SkillRef;
    int32_t SkillValue = 0;
};

// Same offsets as the first 52 bytes of TICDAgentSkillDetails, with the queue's reference where
// the agent's stands.
template <class TIO> void Layout(TIO& io, TICDQueueSkillDetails& r) {
    io.Fixed(52);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.QueueRef);
    io.TextBytes(28, 20, r.SkillRef);
    io.I32(48, r.SkillValue);
}

// 130, fixed 156.
class TICDQueueOverflowDetails : public TObject {
public:
    TRecordHeader Header;
    QString LocationRef;
    int32_t Field2 = 0;
    QString OverflowRef;
    int32_t Field4 = 0;
    QString Field5;
    int32_t Field6 = 0;
};

template <class TIO> void Layout(TIO& io, TICDQueueOverflowDetails& r) {
    io.Fixed(156);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.LocationRef);
    io.I32(28, r.Field2);
    // This reference has 32 bytes, not the 20 of LocationRef, and ends where field 4 begins: 32 +
    // 32 = 64.
    io.TextBytes(32, 32, r.OverflowRef);
    io.I32(64, r.Field4);
    io.TextBytes(68, 84, r.Field5);
    io.I32(152, r.Field6);
}

// 68, fixed 1472. A download brings them by the thousand: pooled like the directory's records.
class TICDFilterItemDetails : public TObject, public TBlockPooled<TICDFilterItemDetails> {
public:
    TRecordHeader Header;
    QString Field1;
    QString Field2;
    QString FilterRef; // the batched download continues from it
    int32_t Field4 = 0;
    QString Field5;
    int32_t Field6 = 0;
    QString Field7;
    QString Field8;
    int32_t Field9 = 0;
    int32_t Field10 = 0;
    QString Field11;
    QString Field12;
    QString Field13;
    QString Field14;
};

// The fields cover the bytes from 8 to 1472 without a gap, so a wrong width here would show as a
// shift in every later field.
template <class TIO> void Layout(TIO& io, TICDFilterItemDetails& r) {
    io.Fixed(1472);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.Field1);
    io.TextBytes(28, 20, r.Field2);
    io.TextBytes(48, 20, r.FilterRef);
    io.I32(68, r.Field4);
    io.TextBytes(72, 104, r.Field5);
    io.I32(176, r.Field6);
    io.TextBytes(180, 82, r.Field7);
    io.TextBytes(262, 82, r.Field8);
    io.I32(344, r.Field9);
    io.I32(348, r.Field10);
    io.TextBytes(352, 512, r.Field11);
    io.TextBytes(864, 512, r.Field12);
    io.TextBytes(1376, 20, r.Field13);
    io.TextBytes(1396, 76, r.Field14);
}

// 74, fixed 1044: devices the console keeps by device type (4 pre-queue, 5 service, 6 call park, 7 voice
// mail). Pooled like the filter items.
class TICDHuntDeviceDetails : public TObject, public TBlockPooled<TICDHuntDeviceDetails> {
public:
    TRecordHeader Header;
    QString DeviceRef;
    QString DDID;
    QString DN;
    int32_t DeviceType = 0;
    QString ResourceGroupRef;
    QString Field6;
    QString Field7;
    QString Field8;
    QString Field9;
    QString Field10;
    QString Field11;
};

template <class TIO> void Layout(TIO& io, TICDHuntDeviceDetails& r) {
    io.Fixed(1044);
    io.Header(r.Header);
    io.TextBytes(8, 20, r.DeviceRef);
    io.TextBytes(28, 82, r.DDID);
    io.TextBytes(110, 82, r.DN);
    // The number is passed on as it stands; Layout does not compare it with the device types
    // listed above, so the user of the record has to sort them.
    io.I32(192, r.DeviceType);
    io.TextBytes(196, 20, r.ResourceGroupRef);
    io.TextBytes(216, 20, r.Field6);
    io.TextBytes(236, 74, r.Field7);
    io.TextBytes(310, 74, r.Field8);
    io.TextBytes(384, 74, r.Field9);
    io.TextBytes(458, 74, r.Field10);
    io.TextBytes(532, 512, r.Field11);
}

// 75, fixed 928: the system's defaults.
class TICDDefaultDetails : public TObject {
public:
    TRecordHeader Header;
    int32_t Field1 = 0;
    uint8_t Field2 = 0;
    int32_t AutoConnectDelay = 0; // field 3, milliseconds
    int32_t Field4 = 0;
    uint8_t Field5 = 0;
    uint8_t Field6 = 0;
    QString Field7;
    int32_t Field8 = 0;
    QString Field9;
    QString Field10;
    uint8_t Field11 = 0;
    int32_t Field12 = 0;
    int32_t Field13 = 0;
    int32_t Field14 = 0;
    QString Field15;
    int32_t Field16 = 0;
    QString Field17;
    QString Field18;
    QString Field19;
    QString Field20;
    QString Field21;
    QString Field22;
    QString Field23;
    // Layout leaves a blank as it is, so whoever uses the field has to put the default in its
    // place.
    QString DefaultResourceGroupRef; // field 24; blank means "RES000000" to the console
    QString Field25;
    QString DefaultSMSVendorRef; // field 26
    int32_t Field27 = 0;
    int32_t Field28 = 0;
};

// Field 1 ends at 12 and field 2 is one byte, so bytes 13 to 15 are skipped before the delay at
// 16. Likewise 277 to 279 are skipped before field 12.
template <class TIO> void Layout(TIO& io, TICDDefaultDetails& r) {
    io.Fixed(928);
    io.Header(r.Header);
    io.I32(8, r.Field1);
    io.U8(12, r.Field2);
    io.I32(16, r.AutoConnectDelay);
    io.I32(20, r.Field4);
    io.U8(24, r.Field5);
    io.U8(25, r.Field6);
    io.TextBytes(26, 82, r.Field7);
    io.I32(108, r.Field8);
    io.TextBytes(112, 82, r.Field9);
    io.TextBytes(194, 82, r.Field10);
    io.U8(276, r.Field11);
    io.I32(280, r.Field12);
    io.I32(284, r.Field13);
    io.I32(288, r.Field14);
    io.TextBytes(292, 20, r.Field15);
    io.I32(312, r.Field16);
    io.TextBytes(316, 102, r.Field17);
    io.TextBytes(418, 102, r.Field18);
    io.TextBytes(520, 102, r.Field19);
    io.TextBytes(622, 102, r.Field20);
    io.TextBytes(724, 102, r.Field21);
    // Fields 24 and 25 come before 22 and 23 on the wire: 826, 846, 866, 878. Sorting these calls
    // by field number would hide that order.
    io.TextBytes(826, 20, r.DefaultResourceGroupRef);
    io.TextBytes(846, 20, r.Field25);
    io.TextBytes(866, 12, r.Field22);
    io.TextBytes(878, 20, r.Field23);
    io.TextBytes(898, 22, r.DefaultSMSVendorRef);
    io.I32(920, r.Field27);
    io.I32(924, r.Field28);
}

// 703, list C.
class TICDMediaPhrase : public TObject {
public:
    QString PhraseRef; // the batched download continues from it
    QString Field2;
    QString Field3;
    QString Field4;
    QString AgentRef; // the agent the phrase belongs to
};

// Each text starts where the one before it ends, so swapping two calls or leaving one out would
// put the later texts into the wrong fields.
template <class TIO> void Entry(TIO& io, TICDMediaPhrase& r) {
    io.Counted16(r.PhraseRef);
    io.Counted16(r.Field2);
    io.Counted16(r.Field3);
    io.Counted16(r.Field4);
    io.Counted16(r.AgentRef);
}

// 107, fixed 96, status 1: a reply with an item type and a location, raised as a confirmation.
struct TICDItemLocationReply {
    // Unlike the record classes above, this is a plain struct without TObject as a base.
    TRecordHeader Header;
    int32_t ItemType = 0;
    QString Location;
};

template <class TIO> void Layout(TIO& io, TICDItemLocationReply& r) {
    io.Fixed(96);
    io.Header(r.Header);
    io.I32(8, r.ItemType);
    // The location takes the rest of the record, 12 + 84 = 96.
    io.TextBytes(12, 84, r.Location);
}
