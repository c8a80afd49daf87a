// The simulated server keeps the directory the console edits: each contact, number, item, notes and group
// number request, sent by a real agent, is confirmed (a new record with its reference), followed by the
// record change event the console acts on, and leaves the server holding the record as changed; a request
// about a record the server does not hold is refused and changes nothing.

#include "CtSimSupport.h"

#include "ct_client/codes/ICDAgentEvents.h"
#include "ct_client/codes/ICDCodes.h"

#include <QJsonArray>

using namespace cttest;

namespace {

struct TSeenEvent {
    int32_t Event = 0;
    int32_t InvokeId = 0;
    int32_t Reason = 0;
    QString Reference; // the confirmation's
    int32_t ChangeType = 0, State = 0;
    QString Unique, Secondary, Ternary;
};

class CtSimContactRequests : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        if (IsSkipped()) return;
        QJsonObject configuration = Scenario["configuration"].toObject();
        configuration["contactDetails"] =
            QJsonArray{QJsonObject{{"contactRef", "{C1}"}, {"contactType", 1}, {"field3", "Holm"}}};
        configuration["contactItem"] = QJsonArray{QJsonObject{{"itemRef", "{T1}"},
                                                              {"contactRef", "{C1}"},
                                                              {"propertyRef", "PRP000011"},
                                                              {"value", "Bram"},
                                                              {"sequence", 1}}};
        configuration["contactNumber"] = QJsonArray{QJsonObject{
            {"numberRef", "{N1}"}, {"contactRef", "{C1}"}, {"numberType", 1}, {"number", "2101"}}};
        configuration["contactStatus"] = QJsonArray{QJsonObject{{"statusKey", "CST000001"},
                                                                {"contactRef", "{C1}"},
                                                                {"statusRef", "PST000001"},
                                                                {"ownerType", "USER"},
                                                                {"note", "Back at three"},
                                                                {"doNotDisturb", "Y"}}};
        Scenario["configuration"] = configuration;
        Rec.OnEvent = [this](TICDAgent* agent, int32_t event) {
            if (event != aeConfirmation && event != aeFailure && event != aeRecordChange) return;
            Seen.push_back({event, agent->InvokeIdentifier(), agent->ReasonCode(),
                            agent->EventAgentReference(), agent->EventType(), agent->EventDataState(),
                            agent->EventUniqueRef(), agent->EventSecondaryUniqueRef(),
                            agent->EventTernaryUniqueRef()});
        };
        ASSERT_NO_FATAL_FAILURE(StartServer());
        ASSERT_NO_FATAL_FAILURE(LogIn());
        Seen.clear();
    }
    // The records of a kind the server holds now.
    QJsonArray Held(const char* kind) const {
        return Server->Scenario().Configuration.value(QLatin1String(kind)).toArray();
    }
    QJsonObject HeldOne(const char* kind, const char* keyField, const QString& key) const {
        for (const QJsonValue& value : Held(kind))
            if (value.toObject().value(QLatin1String(keyField)).toString() == key) return value.toObject();
        return {};
    }
    // Sends one request and waits for its answer and, when confirmed, for the change event after it.
    std::vector<TSeenEvent> Exchange(const std::function<int32_t(TICDAgent&, int32_t&)>& send) {
        Seen.clear();
        int32_t id = 0;
        EXPECT_EQ(send(*Agent, id), ICDRC_SUCCESS);
        EXPECT_TRUE(WaitFor([&] {
            for (const TSeenEvent& e : Seen)
                if (e.Event == aeFailure || e.Event == aeRecordChange) return true;
            return false;
        })) << SimLog.join('\n').toStdString();
        for (TSeenEvent& e : Seen) {
            if (e.Event != aeRecordChange) {
                EXPECT_EQ(e.InvokeId, id);
            }
        }
        return Seen;
    }

    std::vector<TSeenEvent> Seen;
};

TEST_F(CtSimContactRequests, EachRequestIsConfirmedAnnouncedAndHeld) {
    // A new contact: its reference in the confirmation, then the added contact's change event.
    std::vector<TSeenEvent> events = Exchange([](TICDAgent& a, int32_t& id) {
        return a.AmendContactDetails(id, QString(), 2, QString(), QString(), QString(), QString(), QString());
    });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Event, aeConfirmation);
    const QString contact = events[0].Reference;
    ASSERT_FALSE(contact.isEmpty());
    EXPECT_EQ(events[1].ChangeType, ICDCTE_CONTACTDETAILS);
    EXPECT_EQ(events[1].State, ICDDS_ADD);
    EXPECT_EQ(events[1].Unique, contact);
    EXPECT_EQ(HeldOne("contactDetails", "contactRef", contact).value("contactType").toInt(), 2);

    // Each part of it: the request, the change event's type and keys, and what the server holds then.
    struct Step {
        const char* Name;
        std::function<int32_t(TICDAgent&, int32_t&)> Send;
        int32_t ChangeType, State;
        const char* Kind;
        const char* KeyField;
        QString Key; // empty: the new reference
        QString Secondary, Ternary;
        QJsonObject Held; // fields the held record has afterwards; empty: none held
    };
    QString item, number, info, groupNumber;
    const Step steps[] = {
        {"new item",
         [&](TICDAgent& a, int32_t& id) {
             return a.AmendContactItem(id, "", contact, "PRP000012", "Novak", 1);
         },
         ICDCTE_CONTACTITEM, ICDDS_ADD, "contactItem", "itemRef", "", contact, "PRP000012",
         QJsonObject{
             {"contactRef", contact}, {"propertyRef", "PRP000012"}, {"value", "Novak"}, {"sequence", 1}}},
        {"new number",
         [&](TICDAgent& a, int32_t& id) {
             return a.ICDAmendContactNumber(id, "", contact, 4, "01632960850", "", "", "");
         },
         ICDCTE_CONTACTNUMBERS, ICDDS_ADD, "contactNumber", "numberRef", "", "", contact,
         QJsonObject{{"contactRef", contact}, {"numberType", 4}, {"number", "01632960850"}}},
        {"new notes",
         [&](TICDAgent& a, int32_t& id) {
             return a.ICDAmendContactInformation(id, "", contact, "{R}Ring first", "");
         },
         ICDCTE_CONTACTINFO, ICDDS_ADD, "contactInfo", "infoRef", "", "", contact,
         QJsonObject{{"contactRef", contact}, {"notes", "{R}Ring first"}, {"absentMessage", ""}}},
        {"new group number",
         [&](TICDAgent& a, int32_t& id) {
             return a.ICDAmendDirectoryGroupNumber(id, "", "GRP1", contact, 'N');
         },
         ICDCTE_DIRECTORYGROUP_NUMBER, ICDDS_ADD, "dirGroupNumber", "groupNumberRef", "", "GRP1", contact,
         QJsonObject{{"contactRef", contact}, {"groupRef", "GRP1"}, {"blf", "N"}}},
        {"amended item of another contact",
         [&](TICDAgent& a, int32_t& id) {
             return a.AmendContactItem(id, "{T1}", "{C1}", "PRP000011", "Brams", 1);
         },
         ICDCTE_CONTACTITEM, ICDDS_AMEND, "contactItem", "itemRef", "{T1}", "{C1}", "PRP000011",
         QJsonObject{{"contactRef", "{C1}"}, {"value", "Brams"}}},
        {"amended number",
         [&](TICDAgent& a, int32_t& id) {
             return a.ICDAmendContactNumber(id, "{N1}", "{C1}", 1, "2111", "", "", "");
         },
         ICDCTE_CONTACTNUMBERS, ICDDS_AMEND, "contactNumber", "numberRef", "{N1}", "", "{C1}",
         QJsonObject{{"number", "2111"}}},
        {"deleted item",
         [&](TICDAgent& a, int32_t& id) { return a.DeleteContactItem(id, "{T1}"); },
         ICDCTE_CONTACTITEM,
         ICDDS_DELETE,
         "contactItem",
         "itemRef",
         "{T1}",
         "{C1}",
         "PRP000011",
         {}},
        {"deleted number",
         [&](TICDAgent& a, int32_t& id) { return a.ICDDeleteContactNumber(id, "{N1}"); },
         ICDCTE_CONTACTNUMBERS,
         ICDDS_DELETE,
         "contactNumber",
         "numberRef",
         "{N1}",
         "",
         "{C1}",
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        events = Exchange(step.Send);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].Event, aeConfirmation);
        const QString key = step.Key.isEmpty() ? events[0].Reference : step.Key;
        EXPECT_FALSE(key.isEmpty());
        EXPECT_EQ(events[1].Event, aeRecordChange);
        EXPECT_EQ(events[1].ChangeType, step.ChangeType);
        EXPECT_EQ(events[1].State, step.State);
        EXPECT_EQ(events[1].Unique, key);
        EXPECT_EQ(events[1].Secondary, step.Secondary);
        EXPECT_EQ(events[1].Ternary, step.Ternary);
        const QJsonObject held = HeldOne(step.Kind, step.KeyField, key);
        EXPECT_EQ(held.isEmpty(), step.Held.isEmpty());
        for (auto it = step.Held.begin(); it != step.Held.end(); ++it)
            EXPECT_EQ(held.value(it.key()), it.value()) << it.key().toStdString();
    }

    // Deleting the contact takes its numbers, items, notes and group numbers with it.
    events = Exchange([&](TICDAgent& a, int32_t& id) { return a.ICDDeleteContactDetails(id, contact); });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].ChangeType, ICDCTE_CONTACTDETAILS);
    EXPECT_EQ(events[1].State, ICDDS_DELETE);
    EXPECT_EQ(events[1].Unique, contact);
    EXPECT_TRUE(HeldOne("contactDetails", "contactRef", contact).isEmpty());
    for (const char* kind : {"contactItem", "contactNumber", "contactInfo", "dirGroupNumber"}) {
        for (const QJsonValue& value : Held(kind)) {
            EXPECT_NE(value.toObject().value("contactRef").toString(), contact) << kind;
        }
    }
    EXPECT_FALSE(HeldOne("contactDetails", "contactRef", "{C1}").isEmpty());
}

// The operator's own presence status of a contact: made, changed and removed, each announced as a change
// of contact statuses naming the status key and the contact, so that the console reads it again.
TEST_F(CtSimContactRequests, AContactStatusChangeIsConfirmedAnnouncedAndHeld) {
    std::vector<TSeenEvent> events = Exchange([](TICDAgent& a, int32_t& id) {
        return a.AmendContactStatus(id, "", "{C2}", "PST000002", "Out until half past three",
                                    QDateTime(QDate(2026, 12, 15), QTime(15, 30)), "2102");
    });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Event, aeConfirmation);
    const QString key = events[0].Reference;
    EXPECT_EQ(key.size(), 9) << key.toStdString();
    EXPECT_EQ(events[1].ChangeType, ICDCTE_CONTACTSTATUS);
    EXPECT_EQ(events[1].State, ICDDS_ADD);
    EXPECT_EQ(events[1].Unique, key);
    EXPECT_EQ(events[1].Ternary, "{C2}");
    const QJsonObject made = HeldOne("contactStatus", "statusKey", key);
    EXPECT_EQ(made.value("contactRef"), "{C2}");
    EXPECT_EQ(made.value("statusRef"), "PST000002");
    EXPECT_EQ(made.value("ownerType"), "USER");
    EXPECT_EQ(made.value("note"), "Out until half past three");
    EXPECT_EQ(made.value("alternateNumber"), "2102");
    EXPECT_EQ(made.value("doNotDisturb"), "N");
    // 15/12/2026 is day 46371 after 30/12/1899; half past three is 55,800,000 ms after midnight.
    EXPECT_EQ(made.value("untilDate").toInt(), 46371);
    EXPECT_EQ(made.value("untilTime").toInt(), 55800000);

    // An amendment keeps what the request does not carry (the do-not-disturb mark) and clears the expiry.
    events = Exchange([](TICDAgent& a, int32_t& id) {
        return a.AmendContactStatus(id, "CST000001", "{C1}", "PST000002", "", QDateTime(), "");
    });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Event, aeConfirmation);
    EXPECT_EQ(events[1].ChangeType, ICDCTE_CONTACTSTATUS);
    EXPECT_EQ(events[1].State, ICDDS_AMEND);
    EXPECT_EQ(events[1].Unique, "CST000001");
    EXPECT_EQ(events[1].Ternary, "{C1}");
    const QJsonObject amended = HeldOne("contactStatus", "statusKey", "CST000001");
    EXPECT_EQ(amended.value("statusRef"), "PST000002");
    EXPECT_EQ(amended.value("note"), "");
    EXPECT_EQ(amended.value("doNotDisturb"), "Y");
    EXPECT_EQ(amended.value("untilDate").toInt(), 0);
    EXPECT_EQ(amended.value("untilTime").toInt(), 0);

    events = Exchange([](TICDAgent& a, int32_t& id) { return a.DeleteContactStatus(id, "CST000001"); });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].ChangeType, ICDCTE_CONTACTSTATUS);
    EXPECT_EQ(events[1].State, ICDDS_DELETE);
    EXPECT_EQ(events[1].Unique, "CST000001");
    EXPECT_EQ(events[1].Ternary, "{C1}");
    EXPECT_TRUE(HeldOne("contactStatus", "statusKey", "CST000001").isEmpty());
    EXPECT_FALSE(HeldOne("contactStatus", "statusKey", key).isEmpty());
}

TEST_F(CtSimContactRequests, ARequestAboutARecordTheServerDoesNotHoldIsRefused) {
    const std::function<int32_t(TICDAgent&, int32_t&)> requests[] = {
        [](TICDAgent& a, int32_t& id) { return a.AmendContactItem(id, "{T9}", "{C1}", "PRP000011", "X", 1); },
        [](TICDAgent& a, int32_t& id) { return a.DeleteContactItem(id, "{T9}"); },
        [](TICDAgent& a, int32_t& id) { return a.ICDDeleteContactDetails(id, "{C9}"); },
        [](TICDAgent& a, int32_t& id) { return a.ICDDeleteContactNumber(id, "{N9}"); },
        [](TICDAgent& a, int32_t& id) { return a.ICDAmendContactInformation(id, "{I9}", "{C1}", "n", ""); },
        [](TICDAgent& a, int32_t& id) {
            return a.AmendContactStatus(id, "CST000009", "{C1}", "PST000001", "", QDateTime(), "");
        },
        [](TICDAgent& a, int32_t& id) { return a.DeleteContactStatus(id, "CST000009"); },
    };
    const QJsonObject before = Server->Scenario().Configuration;
    for (const auto& send : requests) {
        const std::vector<TSeenEvent> events = Exchange(send);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].Event, aeFailure);
        EXPECT_EQ(events[0].Reason, ICDEC_INVALIDPARAM);
    }
    EXPECT_EQ(Server->Scenario().Configuration, before);
}

} // namespace
