// The simulated server keeps the speed dials and directory groups consoles change: an amendment without a
// reference adds a record under a new one, named in the online confirmation; every logged-in console gets
// the record change event and, asking for that record, the record as stored; a deletion removes it and is
// announced likewise; a deletion or amendment of a reference the server does not hold is refused. The
// requests are written by hand from the records' tables.

#include "CtTestSupport.h"

#include "ct_client/CallHandlingRecords.h"
#include "ct_client/DirectoryRecords.h"
#include "ct_client/ICDRecords.h"
#include "ct_client/ReplyRecords.h"
#include "ct_client/StateEventRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "platform/Messages.h"
#include "tools/ctsim/CtSimServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace cttest;

namespace {

constexpr uint64_t kStoredWaitMs = 20000;

// A fixed text field of `chars` characters plus its terminator, UTF-16, zero-padded.
Bytes& FixedText(Bytes& bytes, const QString& text, int chars) {
    bytes.Utf16(text).Zero(int(chars + 1 - text.size()) * 2);
    return bytes;
}

// Speed dial amendment (190), 356 bytes: reference 9, owner 9, number 50, name 50, company 50 characters,
// two bytes of padding.
QByteArray SpeedDialRequest(uint32_t invokeId, const QString& ref, const QString& owner,
                            const QString& number, const QString& name, const QString& company) {
    Bytes b;
    b.Header(190, 0, invokeId);
    FixedText(b, ref, 9);
    FixedText(b, owner, 9);
    FixedText(b, number, 50);
    FixedText(b, name, 50);
    FixedText(b, company, 50);
    return b.Zero(2).Data();
}

// Deletion by a 9-character key (191), 48 bytes.
QByteArray DeleteByKey(uint16_t type, uint32_t invokeId, const QString& ref) {
    Bytes b;
    b.Header(type, 0, invokeId);
    FixedText(b, ref, 9);
    return b.Zero(48 - 28).Data();
}

// Directory group (109), 280 bytes: reference 36 at 8, name 30 at 82, description 50 at 144, type 5 at 246,
// fifth 10 at 258.
QByteArray DirGroupRequest(uint32_t invokeId, const QString& ref, const QString& name, const QString& type) {
    Bytes b;
    b.Header(109, 0, invokeId);
    FixedText(b, ref, 36);
    FixedText(b, name, 30);
    FixedText(b, "", 50);
    FixedText(b, type, 5);
    FixedText(b, "", 10);
    return b.Data();
}

// Directory group allocation (113), 188 bytes: reference 36 at 8, group 36 at 82, type 5 at 156, allocated
// 9 at 168.
QByteArray AllocationRequest(uint32_t invokeId, const QString& group, const QString& allocated) {
    Bytes b;
    b.Header(113, 0, invokeId);
    FixedText(b, "", 36);
    FixedText(b, group, 36);
    FixedText(b, "TRENV", 5);
    FixedText(b, allocated, 9);
    return b.Data();
}

// Deletion by a 36-character reference (110, 114), 84 bytes with two of padding.
QByteArray DeleteByReference(uint16_t type, uint32_t invokeId, const QString& ref) {
    Bytes b;
    b.Header(type, 0, invokeId);
    FixedText(b, ref, 36);
    return b.Zero(2).Data();
}

// User preference record stored (646): the 16-byte head (type, 0, invoke id, 0, the body's byte count),
// then five texts with a u16 byte count and the document with an i32 byte count.
QByteArray PreferencesRequest(uint32_t invokeId, const QString& pkid, const QString& owner,
                              const QString& data, const QString& type, const QString& value) {
    Bytes body;
    for (const QString& text : {pkid, owner, QStringLiteral("USER"), data, type})
        body.U16(uint16_t(text.size() * 2)).Utf16(text);
    body.I32(int32_t(value.size() * 2)).Utf16(value);
    Bytes b;
    b.Header(646, 0, invokeId).U32(0).U32(uint32_t(body.Data().size()));
    return b.Raw(body.Data()).Data();
}

// User preference record deleted (647): the same head, then three texts with a u16 byte count.
QByteArray DeletePreferencesRequest(uint32_t invokeId, const QString& pkid, const QString& owner,
                                    const QString& data) {
    Bytes body;
    for (const QString& text : {pkid, owner, data})
        body.U16(uint16_t(text.size() * 2)).Utf16(text);
    Bytes b;
    b.Header(647, 0, invokeId).U32(0).U32(uint32_t(body.Data().size()));
    return b.Raw(body.Data()).Data();
}

// Whether the bytes hold the text in UTF-16.
bool HoldsText(const QByteArray& bytes, const QString& text) {
    return bytes.contains(Bytes().Utf16(text).Data());
}

// One console's connection: sends framed requests and reads framed messages.
class TPeer {
public:
    explicit TPeer(uint16_t port) { FSocket.connectToHost(QStringLiteral("127.0.0.1"), port); }
    void Send(const QByteArray& record) { FSocket.write(Bytes().U32(uint32_t(record.size())).Raw(record)); }
    // The next message of that record type; the ones before it are dropped.
    QByteArray Next(uint16_t type) {
        for (;;) {
            const auto whole = [&] {
                FPending += FSocket.readAll();
                return FPending.size() >= 4 &&
                       FPending.size() >= 4 + qsizetype(qFromLittleEndian<uint32_t>(FPending.constData()));
            };
            if (!platform::pumpUntil(whole, kStoredWaitMs)) return {};
            const qsizetype size = qsizetype(qFromLittleEndian<uint32_t>(FPending.constData()));
            const QByteArray message = FPending.mid(4, size);
            FPending.remove(0, 4 + size);
            if (qFromLittleEndian<uint16_t>(message.constData()) == type) return message;
        }
    }
    // The one record the server answers for a configuration request from a key.
    QByteArray AskOne(int32_t kind, const QString& key, uint32_t invokeId, int32_t count = 1) {
        const QByteArray request = Bytes()
                                       .Header(60, 0, invokeId)
                                       .I32(kind)
                                       .I32(count)
                                       .U16(uint16_t(key.size() * 2))
                                       .Utf16(key)
                                       .U16(0)
                                       .U16(0);
        Send(request);
        const QByteArray answer = Next(61);
        return answer.mid(8, answer.size() - 16);
    }

private:
    QTcpSocket FSocket;
    QByteArray FPending;
};

template <class TRec> TRec Read(const QByteArray& bytes) {
    TRec record{};
    ReadRecord(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()), record);
    return record;
}

class CtSimStoredRecords : public ::testing::Test {
protected:
    void SetUp() override {
        const QJsonObject json{
            {"listeners", QJsonArray{QJsonObject{{"name", "publisher"}}}},
            {"configuration", QJsonObject{{"speedDial", QJsonArray{QJsonObject{{"speedDialRef", "SPD000001"},
                                                                               {"number", "01632960001"},
                                                                               {"name", "Taxi"},
                                                                               {"company", "City Cabs"}}}}}}};
        ctsim::TCtSimScenario scenario;
        QString error;
        ASSERT_TRUE(ctsim::TCtSimScenario::Parse(QJsonDocument(json).toJson(), {}, scenario, error))
            << error.toStdString();
        Server = std::make_unique<ctsim::TCtSimServer>(std::move(scenario));
        ASSERT_TRUE(Server->Start(error)) << error.toStdString();
        for (int i = 0; i < 2; ++i) {
            Peers.push_back(std::make_unique<TPeer>(Server->Port(size_t(0))));
            ASSERT_TRUE(platform::pumpUntil([&] { return Server->Sessions().size() == size_t(i + 1); },
                                            kStoredWaitMs));
            Server->Sessions().back()->LoggedIn = true;
        }
    }
    void TearDown() override {
        Peers.clear();
        Server.reset();
    }
    QJsonArray Held(const char* kind) const { return Server->Scenario().Configuration.value(kind).toArray(); }

    std::unique_ptr<ctsim::TCtSimServer> Server;
    std::vector<std::unique_ptr<TPeer>> Peers;
};

TEST_F(CtSimStoredRecords, SpeedDialsAddedAmendedAndDeletedReachEveryConsole) {
    TPeer& first = *Peers[0];
    TPeer& second = *Peers[1];

    // Added: the new reference continues the held ones and is named in the confirmation (33).
    first.Send(SpeedDialRequest(0x41, "", "AG0001", "01632960077", "Florist", "Petals"));
    const auto confirmation = Read<TOnlineConfirmationRecord>(first.Next(33));
    EXPECT_EQ(confirmation.Header.InvokeId, 0x41u);
    EXPECT_EQ(confirmation.Text, "SPD000002");
    for (TPeer* peer : {&first, &second}) {
        const auto change = Read<TRecordChangeRecord>(peer->Next(233));
        EXPECT_EQ(change.EventType, ICDCTE_SPEED_DIALS);
        EXPECT_EQ(change.DataState, ICDDS_ADD);
        EXPECT_EQ(change.UniqueRef, "SPD000002");
    }
    // Asked for again, the record as stored.
    const auto stored = Read<TICDSpeedDials>(second.AskOne(ICDCTR_SPEEDDIALS, "SPD000002", 7));
    EXPECT_EQ(stored.SpeedDialRef, "SPD000002");
    EXPECT_EQ(stored.OwnerRef, "AG0001");
    EXPECT_EQ(stored.Number, "01632960077");
    EXPECT_EQ(stored.Name, "Florist");
    EXPECT_EQ(stored.Company, "Petals");

    // Amended: made public, renamed.
    second.Send(SpeedDialRequest(0x42, "SPD000002", "", "01632960078", "Flowers", "Petals"));
    EXPECT_EQ(Read<TOnlineConfirmationRecord>(second.Next(33)).Text, "SPD000002");
    for (TPeer* peer : {&first, &second})
        EXPECT_EQ(Read<TRecordChangeRecord>(peer->Next(233)).DataState, ICDDS_AMEND);
    const auto amended = Read<TICDSpeedDials>(first.AskOne(ICDCTR_SPEEDDIALS, "SPD000002", 8));
    EXPECT_EQ(amended.OwnerRef, "");
    EXPECT_EQ(amended.Name, "Flowers");
    EXPECT_EQ(amended.Number, "01632960078");

    // Deleted: confirmed, announced, gone from the list.
    first.Send(DeleteByKey(191, 0x43, "SPD000001"));
    EXPECT_EQ(Read<TConfirmationRecord>(first.Next(1)).Header.InvokeId, 0x43u);
    for (TPeer* peer : {&first, &second}) {
        const auto change = Read<TRecordChangeRecord>(peer->Next(233));
        EXPECT_EQ(change.DataState, ICDDS_DELETE);
        EXPECT_EQ(change.UniqueRef, "SPD000001");
    }
    ASSERT_EQ(Held("speedDial").size(), 1);
    EXPECT_EQ(Held("speedDial").at(0).toObject().value("speedDialRef").toString(), "SPD000002");

    // Unknown references change nothing.
    first.Send(DeleteByKey(191, 0x44, "SPD000001"));
    const auto refused = Read<TFailureRecord>(first.Next(2));
    EXPECT_EQ(refused.Header.InvokeId, 0x44u);
    EXPECT_EQ(refused.Reason, ICDEC_INVALIDPARAM);
    first.Send(SpeedDialRequest(0x45, "SPD000009", "", "1", "x", "y"));
    EXPECT_EQ(Read<TFailureRecord>(first.Next(2)).Header.InvokeId, 0x45u);
    EXPECT_EQ(Held("speedDial").size(), 1);
}

TEST_F(CtSimStoredRecords, DirectoryGroupsAndTheirAllocationsAreKeptAndAnnounced) {
    TPeer& owner = *Peers[0];
    TPeer& other = *Peers[1];
    owner.Send(DirGroupRequest(0x51, "", "Suppliers", "USER"));
    const QString group = Read<TOnlineConfirmationRecord>(owner.Next(33)).Text;
    ASSERT_EQ(group.size(), 36) << group.toStdString(); // a GUID, as the 36-character fields hold it
    const auto added = Read<TRecordChangeRecord>(other.Next(233));
    EXPECT_EQ(added.EventType, ICDCTE_DIRECTORYGROUP_DETAILS);
    EXPECT_EQ(added.UniqueRef, group);
    const auto stored =
        Read<TICDDirectoryGroupDetails>(other.AskOne(ICDCTR_DIRECTORYGROUP_DETAILS, group, 9));
    EXPECT_EQ(stored.Name, "Suppliers");
    EXPECT_EQ(stored.GroupType, "USER");

    // Shared with the second operator: the allocation's event names the group and the operator.
    owner.Send(AllocationRequest(0x52, group, "AG0002"));
    const QString allocation = Read<TOnlineConfirmationRecord>(owner.Next(33)).Text;
    const auto shared = Read<TRecordChangeRecord>(other.Next(233));
    EXPECT_EQ(shared.EventType, ICDCTE_DIRECTORYGROUP_ALLOCATION);
    EXPECT_EQ(shared.DataState, ICDDS_ADD);
    EXPECT_EQ(shared.UniqueRef, allocation);
    EXPECT_EQ(shared.SecondaryUniqueRef, group);
    EXPECT_EQ(shared.TernaryUniqueRef, "AG0002");

    // Unshared, then deleted.
    owner.Send(DeleteByReference(114, 0x53, allocation));
    EXPECT_EQ(Read<TConfirmationRecord>(owner.Next(1)).Header.InvokeId, 0x53u);
    const auto unshared = Read<TRecordChangeRecord>(other.Next(233));
    EXPECT_EQ(unshared.DataState, ICDDS_DELETE);
    EXPECT_EQ(unshared.TernaryUniqueRef, "AG0002");
    EXPECT_TRUE(Held("dirGroupAllocation").isEmpty());
    owner.Send(DeleteByReference(110, 0x54, group));
    EXPECT_EQ(Read<TConfirmationRecord>(owner.Next(1)).Header.InvokeId, 0x54u);
    EXPECT_EQ(Read<TRecordChangeRecord>(other.Next(233)).DataState, ICDDS_DELETE);
    EXPECT_TRUE(Held("dirGroupDetails").isEmpty());
    owner.Send(DeleteByReference(114, 0x55, allocation));
    EXPECT_EQ(Read<TFailureRecord>(owner.Next(2)).Reason, ICDEC_INVALIDPARAM);
}

// A group shared with the second operator: the record that puts it on his screen is stored in his name
// under a new reference, every console hears of it as a "PDGP" record, and the second operator asking
// for it (or for his own records) gets it, never another operator's. A deletion without a reference names
// the owner's record of the group.
TEST_F(CtSimStoredRecords, PreferenceRecordsAreKeptPerOperatorAndAnnounced) {
    TPeer& owner = *Peers[0];
    TPeer& other = *Peers[1];
    const QString document = QStringLiteral("<Directory OwnerID=\"AG0001\"/>");
    owner.Send(PreferencesRequest(0x61, "", "AG0001", "GROUP-1", "PDGP", document));
    const QString own = Read<TOnlineConfirmationRecord>(owner.Next(33)).Text;
    ASSERT_FALSE(own.isEmpty());
    for (TPeer* peer : {&owner, &other})
        Read<TRecordChangeRecord>(peer->Next(233));
    owner.Send(PreferencesRequest(0x62, "", "AG0002", "GROUP-1", "PDGP", document));
    const auto confirmation = Read<TOnlineConfirmationRecord>(owner.Next(33));
    EXPECT_EQ(confirmation.Header.InvokeId, 0x62u);
    const QString shared = confirmation.Text;
    ASSERT_FALSE(shared.isEmpty());
    EXPECT_NE(shared, own);
    for (TPeer* peer : {&owner, &other}) {
        const auto change = Read<TRecordChangeRecord>(peer->Next(233));
        EXPECT_EQ(change.EventType, ICDCTE_USERPREFERENCES);
        EXPECT_EQ(change.DataState, ICDDS_ADD);
        EXPECT_EQ(change.UniqueRef, shared);
        EXPECT_EQ(change.TernaryUniqueRef, "PDGP");
    }
    const QByteArray asked = other.AskOne(ICDCTR_USERPREFERENCES, shared, 10);
    EXPECT_TRUE(HoldsText(asked, shared));
    EXPECT_TRUE(HoldsText(asked, document));
    EXPECT_FALSE(HoldsText(asked, own));
    const QByteArray his = other.AskOne(ICDCTR_USERPREFERENCES, "AG0002", 11, 100);
    EXPECT_TRUE(HoldsText(his, shared));
    EXPECT_FALSE(HoldsText(his, own));

    // A record the console names by a reference of its own is kept under it; stored again, amended.
    owner.Send(PreferencesRequest(0x63, "PREFS0001", "AG0001", "", "PREFS", "<a/>"));
    EXPECT_EQ(Read<TOnlineConfirmationRecord>(owner.Next(33)).Text, "PREFS0001");
    EXPECT_EQ(Read<TRecordChangeRecord>(other.Next(233)).DataState, ICDDS_ADD);
    owner.Send(PreferencesRequest(0x64, "PREFS0001", "AG0001", "", "PREFS", "<b/>"));
    EXPECT_EQ(Read<TOnlineConfirmationRecord>(owner.Next(33)).Text, "PREFS0001");
    EXPECT_EQ(Read<TRecordChangeRecord>(other.Next(233)).DataState, ICDDS_AMEND);
    EXPECT_EQ(Held("userPreferences").size(), 3);

    // Unshared: the second operator's record of the group goes, the owner's stays.
    owner.Send(DeletePreferencesRequest(0x65, "", "AG0002", "GROUP-1"));
    EXPECT_EQ(Read<TConfirmationRecord>(owner.Next(1)).Header.InvokeId, 0x65u);
    const auto removed = Read<TRecordChangeRecord>(other.Next(233));
    EXPECT_EQ(removed.DataState, ICDDS_DELETE);
    EXPECT_EQ(removed.UniqueRef, shared);
    ASSERT_EQ(Held("userPreferences").size(), 2);
    EXPECT_FALSE(HoldsText(other.AskOne(ICDCTR_USERPREFERENCES, "AG0002", 12, 100), shared));
    owner.Send(DeletePreferencesRequest(0x66, "", "AG0002", "GROUP-1"));
    EXPECT_EQ(Read<TFailureRecord>(owner.Next(2)).Reason, ICDEC_INVALIDPARAM);
    EXPECT_EQ(Held("userPreferences").size(), 2);
}

} // namespace
