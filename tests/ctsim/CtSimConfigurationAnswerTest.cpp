// The simulated server's configuration answers put together from records encoded once: each answer, the
// first and those served from the kept bytes, equals what the record encoders write for the same records
// with the request's invoke id; a changed list is answered with its new records; a clear password is
// sealed anew for every answer.

#include "CtTestSupport.h"

#include "ct_client/AgentQueueRecords.h"
#include "ct_client/CommunityRecords.h"
#include "ct_client/DirectoryRecords.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "platform/Messages.h"
#include "tools/ctsim/CtSimCrypto.h"
#include "tools/ctsim/CtSimServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

using namespace cttest;

namespace {

constexpr uint64_t kWaitMs = 20000;

class CtSimConfigurationAnswer : public ::testing::Test {
protected:
    void TearDown() override {
        Socket.reset();
        Server.reset();
    }

    // Starts the server on the configuration lists and connects a logged-in peer.
    void Start(const QJsonObject& configuration) {
        const QJsonObject json{{"listeners", QJsonArray{QJsonObject{{"name", "publisher"}}}},
                               {"configuration", configuration}};
        ctsim::TCtSimScenario scenario;
        QString error;
        ASSERT_TRUE(ctsim::TCtSimScenario::Parse(QJsonDocument(json).toJson(), {}, scenario, error))
            << error.toStdString();
        Server = std::make_unique<ctsim::TCtSimServer>(std::move(scenario));
        Server->OnLog = [this](const QString& line) { Log << line; };
        ASSERT_TRUE(Server->Start(error)) << error.toStdString();
        Socket = std::make_unique<QTcpSocket>();
        Socket->connectToHost(QStringLiteral("127.0.0.1"), Server->Port(size_t(0)));
        ASSERT_TRUE(platform::pumpUntil([&] { return Server->LastSession() != nullptr; }, kWaitMs));
        Session()->LoggedIn = true;
    }
    ctsim::TCtSimSession* Session() const { return Server->LastSession(); }

    void Request(int32_t kind, const QString& key, int32_t count, uint32_t invokeId) {
        const QByteArray request = Bytes()
                                       .Header(60, 0, invokeId)
                                       .I32(kind)
                                       .I32(count)
                                       .U16(uint16_t(key.size() * 2))
                                       .Utf16(key)
                                       .U16(0)
                                       .U16(0);
        Socket->write(Bytes().U32(uint32_t(request.size())).Raw(request));
    }
    // Asks for up to `count` records of the kind from the key; the records of the answer between its
    // start (61) and end (62) markers. Messages before the answer (change events) are skipped.
    QByteArray Ask(int32_t kind, const QString& key, int32_t count, uint32_t invokeId) {
        Request(kind, key, count, invokeId);
        for (;;) {
            QByteArray message;
            if (!NextMessage(message)) return "no answer";
            if (qFromLittleEndian<uint16_t>(message.constData()) != 61) continue;
            const QByteArray end = Bytes().Header(62, 2, invokeId);
            EXPECT_EQ(message.left(8), Bytes().Header(61, 2, invokeId).Data());
            EXPECT_EQ(message.right(8), end);
            return message.mid(8, message.size() - 16);
        }
    }

    std::unique_ptr<ctsim::TCtSimServer> Server;
    std::unique_ptr<QTcpSocket> Socket;
    QStringList Log;

private:
    bool NextMessage(QByteArray& message) {
        const auto whole = [&] {
            FPending += Socket->readAll();
            return FPending.size() >= 4 &&
                   FPending.size() >= 4 + qsizetype(qFromLittleEndian<uint32_t>(FPending.constData()));
        };
        if (!platform::pumpUntil(whole, kWaitMs)) return false;
        const qsizetype size = qsizetype(qFromLittleEndian<uint32_t>(FPending.constData()));
        message = FPending.mid(4, size);
        FPending.remove(0, 4 + size);
        return true;
    }
    QByteArray FPending;
};

QJsonObject Contact(const char* ref, const char* surname) {
    return {{"contactRef", ref}, {"contactType", 1}, {"field3", surname}, {"field4", "Mira"}};
}
TICDContactDetails ContactEntry(const char* ref, const char* surname) {
    TICDContactDetails e;
    e.ContactRef = ref;
    e.ContactType = 1;
    e.Field3 = surname;
    e.Field4 = "Mira";
    return e;
}

QJsonObject Number(const char* ref, const char* contact, int type, const char* number) {
    return {{"numberRef", ref}, {"contactRef", contact}, {"numberType", type}, {"number", number}};
}
TICDContactNumber NumberEntry(const char* ref, const char* contact, uint16_t type, const char* number) {
    TICDContactNumber e;
    e.NumberRef = ref;
    e.ContactRef = contact;
    e.NumberType = type;
    e.Number = number;
    return e;
}

TICDServerDetails ServerEntry(const char* pkid, const char* type, const char* name, int32_t port) {
    TICDServerDetails e;
    e.PKID = pkid;
    e.ServerType = type;
    e.ServerName = name;
    e.Port = port;
    return e;
}

TContactProperty PropertyEntry(const char* ref, const char* field) {
    TContactProperty e;
    e.PropertyRef = ref;
    e.FieldName = field;
    return e;
}

TPermissionGroup GroupEntry(const char* ref, const char* name, QChar fullAccess) {
    TPermissionGroup e;
    e.GroupRef = ref;
    e.Name = name;
    e.FullAccess = fullAccess;
    return e;
}

TICDHuntDeviceDetails Device(const char* ref, const char* dn, int32_t type, uint32_t invokeId) {
    TICDHuntDeviceDetails r;
    r.Header = {74, 2, invokeId};
    r.DeviceRef = ref;
    r.DN = dn;
    r.DeviceType = type;
    return r;
}

// The list forms the server answers with: the first answer (encoding), a second one with another invoke
// id (from the kept bytes) and one from a key, each against the encoder's record of the same entries.
TEST_F(CtSimConfigurationAnswer, ListFormsEqualTheEncodersRecordOfTheChosenEntries) {
    // Every list out of key order, so that the answer's order is the server's own.
    Start(QJsonObject{
        {"contactDetails",
         QJsonArray{Contact("{2B}", "Lindqvist"), Contact("{1A}", "Okafor"), Contact("{3C}", "Brandt")}},
        {"contactNumber",
         QJsonArray{Number("{N2}", "{1A}", 3, "0701234"), Number("{N1}", "{1A}", 1, "2001")}},
        {"serverDetails",
         QJsonArray{
             QJsonObject{{"pkid", "SRV2"}, {"serverType", "S"}, {"serverName", "ct-b"}, {"port", 5101}},
             QJsonObject{{"pkid", "SRV1"}, {"serverType", "P"}, {"serverName", "ct-a"}, {"port", 5100}}}},
        {"contactProperty", QJsonArray{QJsonObject{{"propertyRef", "P3"}, {"fieldName", "Floor"}},
                                       QJsonObject{{"propertyRef", "P1"}, {"fieldName", "Email"}},
                                       QJsonObject{{"propertyRef", "P2"}, {"fieldName", "Room"}}}},
        {"permissionGroup",
         QJsonArray{QJsonObject{{"groupRef", "G2"}, {"name", "Night"}},
                    QJsonObject{{"groupRef", "G1"}, {"name", "Day"}, {"fullAccess", "Y"}}}}});

    const auto contacts = [](uint32_t id, std::vector<TICDContactDetails> entries) {
        return WriteConfigurationList<TICDContactDetails, cfListA>({76, 2, id}, entries);
    };
    const auto numbers = [](uint32_t id, std::vector<TICDContactNumber> entries) {
        return WriteConfigurationList<TICDContactNumber, cfListA>({77, 2, id}, entries);
    };
    const auto servers = [](uint32_t id, std::vector<TICDServerDetails> entries) {
        return WriteConfigurationList<TICDServerDetails, cfListB>({648, 2, id}, entries);
    };
    const auto properties = [](uint32_t id, std::vector<TContactProperty> entries) {
        return WriteConfigurationList<TContactProperty, cfListC>({171, 2, id}, entries);
    };
    const auto groups = [](uint32_t id, std::vector<TPermissionGroup> entries) {
        return WriteConfigurationList<TPermissionGroup, cfListD>({217, 2, id}, entries);
    };
    const TICDContactDetails c1 = ContactEntry("{1A}", "Okafor"), c2 = ContactEntry("{2B}", "Lindqvist"),
                             c3 = ContactEntry("{3C}", "Brandt");
    const TICDContactNumber n1 = NumberEntry("{N1}", "{1A}", 1, "2001"),
                            n2 = NumberEntry("{N2}", "{1A}", 3, "0701234");
    const TICDServerDetails s1 = ServerEntry("SRV1", "P", "ct-a", 5100),
                            s2 = ServerEntry("SRV2", "S", "ct-b", 5101);
    const TContactProperty p1 = PropertyEntry("P1", "Email"), p2 = PropertyEntry("P2", "Room"),
                           p3 = PropertyEntry("P3", "Floor");
    const TPermissionGroup g1 = GroupEntry("G1", "Day", u'Y'), g2 = GroupEntry("G2", "Night", u'N');

    struct TCase {
        const char* Name;
        int32_t Kind;
        const char* Key;
        int32_t Count;
        uint32_t InvokeId;
        QByteArray Expected;
    };
    const TCase cases[] = {
        // List A, GUID keys: after the key.
        {"contacts, first", ICDCTR_CONTACTDETAILS, "", 10, 0x101, contacts(0x101, {c1, c2, c3})},
        {"contacts, again", ICDCTR_CONTACTDETAILS, "", 10, 0x80000202, contacts(0x80000202, {c1, c2, c3})},
        {"contacts after {1A}", ICDCTR_CONTACTDETAILS, "{1A}", 10, 0x303, contacts(0x303, {c2, c3})},
        {"contacts, two", ICDCTR_CONTACTDETAILS, "", 2, 0x404, contacts(0x404, {c1, c2})},
        {"numbers", ICDCTR_CONTACTNUMBERS, "", 10, 0x505, numbers(0x505, {n1, n2})},
        {"numbers, again", ICDCTR_CONTACTNUMBERS, "", 10, 0x606, numbers(0x606, {n1, n2})},
        // List B, C and D, keys from the key on.
        {"servers", ICDCTR_SERVERDETAILS, "", 10, 0x707, servers(0x707, {s1, s2})},
        {"servers from SRV2", ICDCTR_SERVERDETAILS, "SRV2", 10, 0x808, servers(0x808, {s2})},
        {"properties", ICDCTR_CONTACTPROPERTY, "", 10, 0x909, properties(0x909, {p1, p2, p3})},
        {"properties from P2", ICDCTR_CONTACTPROPERTY, "P2", 1, 0xA0A, properties(0xA0A, {p2})},
        {"groups", ICDCTR_PERMISSIONGROUP, "", 10, 0xB0B, groups(0xB0B, {g1, g2})},
        {"groups, next batches", ICDCTR_PERMISSIONGROUPS, "G1", 10, 0xC0C, groups(0xC0C, {g1, g2})},
        // None chosen: no record between the markers.
        {"contacts after the last", ICDCTR_CONTACTDETAILS, "{3C}", 10, 0xD0D, {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Ask(c.Kind, QString::fromLatin1(c.Key), c.Count, c.InvokeId).toHex(), c.Expected.toHex())
            << c.Name;
}

// A two-entry list A record written by hand: the length word (size - 8) at 8, the count at 12.
TEST_F(CtSimConfigurationAnswer, AListARecordOfTwoEntriesCarriesItsLengthAndCountWords) {
    Start(QJsonObject{
        {"contactNumber", QJsonArray{Number("{N2}", "{C1}", 3, "0701"), Number("{N1}", "{C1}", 2, "201")}}});
    const auto expected = [](uint32_t invokeId) {
        return Bytes()
            .Header(77, 2, invokeId)
            .I32(82) // 90 bytes
            .I32(2)
            // {N1}: number ref, contact ref, type, number, then three empty texts.
            .U16(8)
            .Utf16("{N1}")
            .U16(8)
            .Utf16("{C1}")
            .U16(2)
            .U16(6)
            .Utf16("201")
            .U16(0)
            .U16(0)
            .U16(0)
            // {N2}
            .U16(8)
            .Utf16("{N2}")
            .U16(8)
            .Utf16("{C1}")
            .U16(3)
            .U16(8)
            .Utf16("0701")
            .U16(0)
            .U16(0)
            .U16(0)
            .Data();
    };
    ASSERT_EQ(expected(1).size(), 90);
    EXPECT_EQ(Ask(ICDCTR_CONTACTNUMBERS, "", 10, 0x11223344).toHex(), expected(0x11223344).toHex());
    EXPECT_EQ(Ask(ICDCTR_CONTACTNUMBERS, "", 10, 0x55667788).toHex(), expected(0x55667788).toHex());
}

// A number's source type, RID and technical number follow its number, in that order (written by hand).
TEST_F(CtSimConfigurationAnswer, ANumberCarriesItsSourceTypeRIDAndTechnicalNumber) {
    QJsonObject number = Number("{N1}", "{C1}", 1, "2101");
    number["sourceType"] = "S";
    number["rid"] = "R2101";
    number["techNumber"] = "T2101";
    Start(QJsonObject{{"contactNumber", QJsonArray{number}}});
    const QByteArray expected = Bytes()
                                    .Header(77, 2, 7)
                                    .I32(68) // 76 bytes
                                    .I32(1)
                                    .U16(8)
                                    .Utf16("{N1}")
                                    .U16(8)
                                    .Utf16("{C1}")
                                    .U16(1)
                                    .U16(8)
                                    .Utf16("2101")
                                    .U16(2)
                                    .Utf16("S")
                                    .U16(10)
                                    .Utf16("R2101")
                                    .U16(10)
                                    .Utf16("T2101")
                                    .Data();
    EXPECT_EQ(Ask(ICDCTR_CONTACTNUMBERS, "", 10, 7).toHex(), expected.toHex());
}

// A scripted service status is an unasked event (header status 2) whatever the service's own status: the
// console reads only those. Before, the service's status 1 was taken as the header's as well.
TEST_F(CtSimConfigurationAnswer, AScriptedServiceStatusKeepsTheEventsHeaderStatus) {
    Start(QJsonObject{});
    const QByteArray record = Server->RecordKinds().Encode(
        QJsonObject{{"kind", "serviceStatus"}, {"service", "PRESENCE"}, {"status", 1}, {"reason", -3}},
        {Session(), 0});
    const QByteArray expected = Bytes()
                                    .Header(323, 2, 0)
                                    .I32(0)
                                    .I32(25) // the entry's bytes
                                    .U16(16)
                                    .Utf16("PRESENCE")
                                    .U8(1)
                                    .I32(-3)
                                    .U16(0)
                                    .Data();
    EXPECT_EQ(record.toHex(), expected.toHex());
}

// Fixed records and the single-entry forms: one record per chosen entry, each with the invoke id.
TEST_F(CtSimConfigurationAnswer, FixedAndSingleRecordsFollowOneAnotherWithTheInvokeId) {
    Start(QJsonObject{
        {"huntDevice", QJsonArray{QJsonObject{{"deviceRef", "DEV2"}, {"dn", "4002"}, {"deviceType", 5}},
                                  QJsonObject{{"deviceRef", "DEV1"}, {"dn", "4001"}, {"deviceType", 2}}}},
        {"presenceStatus",
         QJsonArray{
             QJsonObject{
                 {"statusRef", "S2"}, {"ownerType", "USER"}, {"displayOrder", 2}, {"description", "Out"}},
             QJsonObject{
                 {"statusRef", "S1"}, {"ownerType", "USER"}, {"displayOrder", 1}, {"description", "In"}}}},
        {"extSourceDetails", QJsonArray{QJsonObject{{"sourceRef", "X1"}, {"field2", "LDAP"}}}}});

    const auto devices = [](uint32_t id) {
        TICDHuntDeviceDetails d1 = Device("DEV1", "4001", 2, id), d2 = Device("DEV2", "4002", 5, id);
        return WriteRecord(d1) + WriteRecord(d2);
    };
    const auto statuses = [](uint32_t id) {
        QByteArray bytes;
        for (const auto& [ref, order, text] : {std::tuple{"S1", 1, "In"}, std::tuple{"S2", 2, "Out"}}) {
            TPresenceStatus e;
            e.StatusRef = ref;
            e.OwnerType = "USER";
            e.Field3 = order;
            e.Field5 = text;
            bytes += WriteConfigurationList<TPresenceStatus, cfSingleE>({316, 2, id}, {e});
        }
        return bytes;
    };
    const auto sources = [](uint32_t id) {
        TExtSourceDetails e;
        e.SourceRef = "X1";
        e.Field2 = "LDAP";
        return WriteConfigurationList<TExtSourceDetails, cfSingleF>({606, 2, id}, {e});
    };
    for (const uint32_t id : {0x10u, 0xFEDCBA98u}) {
        EXPECT_EQ(Ask(ICDCTR_HUNTDEVICE, "", 10, id).toHex(), devices(id).toHex()) << id;
        EXPECT_EQ(Ask(ICDCTR_PRESENCESTATUS, "", 10, id).toHex(), statuses(id).toHex()) << id;
        EXPECT_EQ(Ask(ICDCTR_EXTSOURCEDETAILS, "", 10, id).toHex(), sources(id).toHex()) << id;
    }
    TICDHuntDeviceDetails second = Device("DEV2", "4002", 5, 0x20);
    EXPECT_EQ(Ask(ICDCTR_HUNTDEVICE, "DEV2", 10, 0x20).toHex(), WriteRecord(second).toHex());
}

// A change event that adds, amends or deletes a record changes the next answers, for a list form and for
// fixed records; the console asking for the announced record alone gets that record.
TEST_F(CtSimConfigurationAnswer, AChangedRecordIsAnsweredWithItsNewBytes) {
    Start(QJsonObject{{"contactDetails", QJsonArray{Contact("{2B}", "Lindqvist"), Contact("{1A}", "Okafor")}},
                      {"huntDevice", QJsonArray{QJsonObject{{"deviceRef", "DEV1"}, {"dn", "4001"}}}}});
    const auto contacts = [](uint32_t id, std::vector<TICDContactDetails> entries) {
        return WriteConfigurationList<TICDContactDetails, cfListA>({76, 2, id}, entries).toHex();
    };
    const auto devices = [](uint32_t id, std::vector<std::pair<const char*, const char*>> entries) {
        QByteArray bytes;
        for (const auto& [ref, dn] : entries) {
            TICDHuntDeviceDetails d = Device(ref, dn, 0, id);
            bytes += WriteRecord(d);
        }
        return bytes.toHex();
    };
    const auto change = [&](const char* state, const char* recordKind, const QJsonObject& record) {
        Session()->SendKinds(QJsonArray{QJsonObject{{"kind", "configurationChange"},
                                                    {"state", state},
                                                    {"recordKind", recordKind},
                                                    {"record", record}}},
                             0);
    };
    // Both lists answered once, so that their bytes are kept.
    ASSERT_EQ(Ask(ICDCTR_CONTACTDETAILS, "", 10, 1),
              QByteArray::fromHex(
                  contacts(1, {ContactEntry("{1A}", "Okafor"), ContactEntry("{2B}", "Lindqvist")})));
    ASSERT_EQ(Ask(ICDCTR_HUNTDEVICE, "", 10, 1), QByteArray::fromHex(devices(1, {{"DEV1", "4001"}})));

    change("amend", "contactDetails", Contact("{2B}", "Lindgren"));
    // Asked alone from its key, the announced record itself (the list's order would give the next one).
    EXPECT_EQ(Ask(ICDCTR_CONTACTDETAILS, "{2B}", 1, 2).toHex(),
              contacts(2, {ContactEntry("{2B}", "Lindgren")}));
    EXPECT_EQ(Ask(ICDCTR_CONTACTDETAILS, "", 10, 3).toHex(),
              contacts(3, {ContactEntry("{1A}", "Okafor"), ContactEntry("{2B}", "Lindgren")}));
    change("add", "contactDetails", Contact("{0C}", "Haddad"));
    EXPECT_EQ(Ask(ICDCTR_CONTACTDETAILS, "", 10, 4).toHex(),
              contacts(4, {ContactEntry("{0C}", "Haddad"), ContactEntry("{1A}", "Okafor"),
                           ContactEntry("{2B}", "Lindgren")}));
    change("delete", "contactDetails", QJsonObject{{"contactRef", "{1A}"}});
    EXPECT_EQ(Ask(ICDCTR_CONTACTDETAILS, "", 10, 5).toHex(),
              contacts(5, {ContactEntry("{0C}", "Haddad"), ContactEntry("{2B}", "Lindgren")}));

    change("amend", "huntDevice", QJsonObject{{"deviceRef", "DEV1"}, {"dn", "4111"}});
    change("add", "huntDevice", QJsonObject{{"deviceRef", "DEV0"}, {"dn", "4000"}});
    EXPECT_EQ(Ask(ICDCTR_HUNTDEVICE, "", 10, 6).toHex(), devices(6, {{"DEV0", "4000"}, {"DEV1", "4111"}}));
    change("delete", "huntDevice", QJsonObject{{"deviceRef", "DEV0"}});
    EXPECT_EQ(Ask(ICDCTR_HUNTDEVICE, "", 10, 7).toHex(), devices(7, {{"DEV1", "4111"}}));

    // A list replaced outright is answered as replaced.
    Server->Scenario().Configuration["contactDetails"] = QJsonArray{Contact("{9Z}", "Novak")};
    EXPECT_EQ(Ask(ICDCTR_CONTACTDETAILS, "", 10, 8).toHex(), contacts(8, {ContactEntry("{9Z}", "Novak")}));
}

// The sorted list that change events keep up to date in place answers as the same list sorted afresh:
// every record, the records after a key and the announced record alone (the first of its key), also
// where keys repeat and after deletions moved the records behind them; the same for a list kept in the
// scenario's order (user preferences, chosen by owner).
TEST_F(CtSimConfigurationAnswer, AListKeptInOrderThroughChangesAnswersAsOneSortedAfresh) {
    const auto preference = [](const char* pkid, const char* owner, const char* value) {
        return QJsonObject{{"pkid", pkid}, {"userUnique", owner}, {"dataType", "T"}, {"dataValue", value}};
    };
    Start(QJsonObject{{"contactDetails", QJsonArray{Contact("{2B}", "Lindqvist"), Contact("{1A}", "Okafor"),
                                                    Contact("{2B}", "Moreau"), Contact("{3C}", "Haddad")}},
                      {"userPreferences", QJsonArray{preference("P2", "U1", "a"), preference("P1", "U2", "b"),
                                                     preference("P3", "U1", "c")}}});
    struct TStep {
        const char* RecordKind;
        const char* State;
        QJsonObject Record;
    };
    const TStep steps[] = {
        {"contactDetails", "amend", Contact("{2B}", "Lindgren")}, // the last {2B}
        {"contactDetails", "add", Contact("{0D}", "Nakamura")},
        {"contactDetails", "delete", QJsonObject{{"contactRef", "{1A}"}}}, // the records behind it move up
        {"contactDetails", "amend", Contact("{3C}", "Hughes")},
        {"contactDetails", "add", Contact("{2B}", "Novak")},               // a third {2B}, after the others
        {"contactDetails", "delete", QJsonObject{{"contactRef", "{2B}"}}}, // the last {2B}: Novak
        {"contactDetails", "amend", Contact("{2B}", "Clarke")},            // now Lindgren's
        {"contactDetails", "add", Contact("{1A}", "Ivanova")},
        {"userPreferences", "amend", preference("P1", "U2", "d")},
        {"userPreferences", "delete", preference("P2", "U1", "a")},
        {"userPreferences", "add", preference("P0", "U1", "e")},
        {"userPreferences", "amend", preference("P3", "U1", "f")},
    };
    const auto answers = [&](const TStep& step) {
        const bool contacts = QLatin1String(step.RecordKind) == QLatin1String("contactDetails");
        const int32_t kind = contacts ? ICDCTR_CONTACTDETAILS : ICDCTR_USERPREFERENCES;
        const QString key = step.Record.value(contacts ? "contactRef" : "pkid").toString();
        Session()->AnnouncedChanges.insert(QLatin1String(step.RecordKind) + '/' + key);
        return std::vector<QByteArray>{Ask(kind, key, 1, 7).toHex(), Ask(kind, "", 50, 7).toHex(),
                                       Ask(kind, contacts ? "{1A}" : "U1", 2, 7).toHex(),
                                       Ask(kind, contacts ? "{2B}" : "P3", 2, 7).toHex()};
    };
    // Both lists answered once, so that they are sorted and their bytes kept.
    ASSERT_FALSE(Ask(ICDCTR_CONTACTDETAILS, "", 50, 1).isEmpty());
    ASSERT_FALSE(Ask(ICDCTR_USERPREFERENCES, "", 50, 1).isEmpty());
    for (const TStep& step : steps) {
        Session()->SendKinds(QJsonArray{QJsonObject{{"kind", "configurationChange"},
                                                    {"state", step.State},
                                                    {"recordKind", step.RecordKind},
                                                    {"record", step.Record}}},
                             0);
        const std::vector<QByteArray> kept = answers(step);
        // The same lists sorted afresh; then the kept order goes on.
        const std::map<QString, ctsim::TCtSimKeyedRecords> held = Server->KeyedRecords();
        Server->KeyedRecords().clear();
        EXPECT_EQ(answers(step), kept) << step.RecordKind << ' ' << step.State << ' '
                                       << QJsonDocument(step.Record).toJson(QJsonDocument::Compact).data();
        Server->KeyedRecords() = held;
    }
}

// A record with a clear password is sealed for each answer under a fresh initialisation vector; the other
// entries of the same list record stay as encoded.
TEST_F(CtSimConfigurationAnswer, AClearPasswordIsSealedAnewForEveryAnswer) {
    Start(QJsonObject{
        {"databaseDetails",
         QJsonArray{QJsonObject{{"pkid", "DB2"}, {"databaseName", "phonebook"}, {"password", "pw-1"}},
                    QJsonObject{{"pkid", "DB1"}, {"databaseName", "config"}, {"userName", "ops"}}}}});
    Session()->SessionKey = ctsim::TCtSimCrypto::RandomHex(32);

    const auto read = [](const QByteArray& answer) {
        std::vector<TDatabaseDetails> entries;
        TRecordContext context;
        context.Data = reinterpret_cast<const uint8_t*>(answer.constData());
        context.Size = uint64_t(answer.size());
        context.Header = {212, 2, 0};
        TDatabaseDetails entry;
        ReadCountedConfigurationRecord(context, cfListB, entry, [&] { entries.push_back(entry); });
        EXPECT_EQ(context.Consumed, uint64_t(answer.size()));
        return entries;
    };
    QStringList ivs;
    for (const uint32_t id : {1u, 2u}) {
        const QByteArray answer = Ask(ICDCTR_DATABASE_DETAILS, "", 10, id);
        ASSERT_GE(answer.size(), 16);
        EXPECT_EQ(qFromLittleEndian<uint32_t>(answer.constData() + 4), id);
        const std::vector<TDatabaseDetails> entries = read(answer);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].PKID, "DB1");
        EXPECT_EQ(entries[0].UserName, "ops");
        EXPECT_EQ(SecretText(entries[0].PasswordData), "");
        EXPECT_EQ(entries[1].PKID, "DB2");
        EXPECT_EQ(entries[1].Database_Name, "phonebook");
        QString plain;
        ASSERT_TRUE(ctsim::TCtSimCrypto::AesDecrypt(SecretText(entries[1].PasswordData),
                                                    Session()->SessionKey, SecretText(entries[1].PasswordIV),
                                                    plain));
        EXPECT_EQ(plain, "pw-1");
        ivs << SecretText(entries[1].PasswordIV);
    }
    EXPECT_NE(ivs[0], ivs[1]);
}

// A record that cannot be encoded (a text beyond a counted text's reach) does not stop the server from
// starting: the request that chooses it is reported and left unanswered, as the encoder raises, and the
// other lists are answered.
TEST_F(CtSimConfigurationAnswer, ARecordThatCannotBeEncodedFailsOnlyTheRequestThatChoosesIt) {
    Start(QJsonObject{{"contactDetails", QJsonArray{Contact("{1A}", "Okafor"),
                                                    QJsonObject{{"contactRef", "{2B}"},
                                                                {"field3", QString(0x8000, QChar(u'x'))}}}},
                      {"contactNumber", QJsonArray{Number("{N1}", "{1A}", 1, "2001")}}});
    for (const uint32_t id : {1u, 2u}) {
        Request(ICDCTR_CONTACTDETAILS, "", 10, id);
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Log.filter(QStringLiteral("bad record type=60")).size() >= qsizetype(id); },
            kWaitMs))
            << Log.join('\n').toStdString();
    }
    // The list's other record, and another list, are answered.
    const QByteArray contact =
        WriteConfigurationList<TICDContactDetails, cfListA>({76, 2, 3}, {ContactEntry("{1A}", "Okafor")});
    EXPECT_EQ(Ask(ICDCTR_CONTACTDETAILS, "", 1, 3).toHex(), contact.toHex());
    const QByteArray number = WriteConfigurationList<TICDContactNumber, cfListA>(
        {77, 2, 4}, {NumberEntry("{N1}", "{1A}", 1, "2001")});
    EXPECT_EQ(Ask(ICDCTR_CONTACTNUMBERS, "", 10, 4).toHex(), number.toHex());
}

} // namespace

namespace {

// Answers are written in place into frame buffers that later answers reuse: the last record of each type
// sent stays as it went out however many answers follow, and every record is logged as it went out.
TEST_F(CtSimConfigurationAnswer, TheLastRecordOfEachTypeOutlivesTheAnswersThatFollow) {
    QJsonArray contacts;
    for (int i = 0; i < 200; ++i)
        contacts.append(Contact(
            QStringLiteral("{C%1}").arg(i, 3, 10, QLatin1Char('0')).toLatin1().constData(), "Lindqvist"));
    Start(QJsonObject{
        {"contactDetails", contacts},
        {"huntDevice", QJsonArray{QJsonObject{{"deviceRef", "DEV2"}, {"dn", "4002"}, {"deviceType", 5}},
                                  QJsonObject{{"deviceRef", "DEV1"}, {"dn", "4001"}, {"deviceType", 2}}}}});
    const QByteArray list = Ask(ICDCTR_CONTACTDETAILS, "", 500, 0x11);
    ASSERT_GT(list.size(), 8 * 1024); // large enough to be kept as a part of its frame
    EXPECT_EQ(Session()->LastSent(76).toHex(), list.toHex());
    EXPECT_EQ(Session()->LastSent(61), Bytes().Header(61, 2, 0x11).Data());

    QByteArray devices;
    for (uint32_t id = 0x20; id < 0x28; ++id)
        devices = Ask(ICDCTR_HUNTDEVICE, "", 10, id);
    TICDHuntDeviceDetails second = Device("DEV2", "4002", 5, 0x27);
    EXPECT_EQ(Session()->LastSent(74).toHex(), WriteRecord(second).toHex());
    EXPECT_EQ(devices.right(WriteRecord(second).size()).toHex(), WriteRecord(second).toHex());
    EXPECT_EQ(Session()->LastSent(76).toHex(), list.toHex());
    EXPECT_EQ(Session()->LastSent(62), Bytes().Header(62, 2, 0x27).Data());

    const uint16_t port = Session()->Port();
    EXPECT_EQ(Log.count(QStringLiteral("%1 send type=76 status=2 id=17 size=%2").arg(port).arg(list.size())),
              1);
    EXPECT_EQ(Log.filter(QStringLiteral("%1 send type=74 ").arg(port)).size(), 16);
    EXPECT_EQ(Log.filter(QStringLiteral("%1 send type=61 ").arg(port)).size(), 9);
}

} // namespace
