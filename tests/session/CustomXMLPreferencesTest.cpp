/*
 * Exercises the point where a preferences document is turned into record text and handed to the
 * server, with the server side replaced by fakes. Creating the services object is enough to
 * connect it, since no test passes it to a preferences object. A test flips Publisher, Database or
 * Answer, triggers a write directly or by releasing a bulk hold, then reads Sent and Toasts.
 */
#include "SessionModelTestSupport.h"

#include "core/CommonXMLU.h"
#include "core/LoggingFrontEnd.h"

#include <QStringList>

#include <vector>

using namespace sessiontest;

namespace {

// A preferences object over a small document of its own.
class TTestPreferences : public TCustomXMLPreferences {
public:
    TTestPreferences() {
        auto document = std::make_shared<TXMLDocument>();
        TXMLNodeEx* root = document->BindRoot<TXMLNodeEx>("Directory");
        root->SetAttribute("Url", "http://host:80/a");
        SetDocument(document, root);
    }
};

class CustomXMLPreferencesTest : public MessageTableTest {
protected:
    void SetUp() override {
        MessageTableTest::SetUp();
        Services = std::make_unique<FakeUserPreferencesServices>();
        Services->Publisher = [this] { return Publisher; };
        Services->PublisherDB = [this] { return Database; };
        Services->SettingsDialogOpen = [] { return false; };
        Services->Toast = [this](int32_t kind) { Toasts.push_back(kind); };
        // The text is noted before Answer is returned, so Sent counts attempts to send, including
        // those that are answered with false.
        Services->Send = [this](TUserPreferencesInvokeSlot slot, TICDUserPreferencesDetails& record,
                                bool showError) {
            Sent.push_back(record.Data_Value);
            EXPECT_EQ(slot, upiUpdateXMLPreferences);
            EXPECT_TRUE(showError);
            return Answer;
        };
    }
    void TearDown() override {
        // The callbacks capture this fixture, so they go before the base class takes down its
        // part, in the reverse order of SetUp.
        Services.reset();
        MessageTableTest::TearDown();
    }
    std::unique_ptr<FakeUserPreferencesServices> Services;
    bool Publisher = true, Database = true, Answer = true;
    QStringList Sent;
    std::vector<int32_t> Toasts;
};

TEST_F(CustomXMLPreferencesTest, EveryColonIsSentEscaped) {
    TTestPreferences prefs;
    prefs.PKID = "7";
    EXPECT_TRUE(prefs.UpdateDBXML());
    ASSERT_EQ(Sent.size(), 1);
    EXPECT_EQ(Sent[0], "<Directory Url=\"http--3A--//host--3A--80/a\"/>");
    EXPECT_EQ(prefs.Data_Value, Sent[0]);
    EXPECT_EQ(GP_UnescapeRecordColons(Sent[0]), "<Directory Url=\"http://host:80/a\"/>");
}

TEST_F(CustomXMLPreferencesTest, BulkHoldsNestAndAReleaseWithoutHoldWritesAtOnce) {
    TTestPreferences prefs;
    prefs.SetXMLBulkUpdate(true);
    prefs.SetXMLBulkUpdate(true);
    // Two holds less one release leave one, so the write is still held back.
    prefs.SetXMLBulkUpdate(false);
    EXPECT_TRUE(Sent.isEmpty());
    EXPECT_TRUE(prefs.InBulkUpdate());
    prefs.SetXMLBulkUpdate(false);
    EXPECT_EQ(Sent.size(), 1);
    EXPECT_FALSE(prefs.InBulkUpdate());
    // The count is already 0 here: the call writes again, and the count stays at 0 instead of
    // going to -1.
    prefs.SetXMLBulkUpdate(false);
    EXPECT_EQ(Sent.size(), 2);
    EXPECT_EQ(prefs.BulkCount(), 0);
}

TEST_F(CustomXMLPreferencesTest, NothingIsSentWhileLoadingOrWithoutTheServer) {
    TTestPreferences prefs;
    prefs.Loading = true;
    EXPECT_FALSE(prefs.UpdateDBXML());
    prefs.Loading = false;

    // A missing publisher is refused silently, while a missing database also raises one toast of
    // kind 10.
    Publisher = false;
    EXPECT_FALSE(prefs.UpdateDBXML());
    EXPECT_TRUE(Toasts.empty());

    Publisher = true;
    Database = false;
    EXPECT_FALSE(prefs.UpdateDBXML());
    EXPECT_EQ(Toasts, std::vector<int32_t>{10});
    EXPECT_TRUE(Sent.isEmpty());

    // No answer in time: false, the record stays as it was.
    Database = true;
    Answer = false;
    EXPECT_FALSE(prefs.UpdateDBXML());
    // The single entry is the unanswered attempt; the three refusals before it never reached Send.
    EXPECT_EQ(Sent.size(), 1);
}

TEST_F(CustomXMLPreferencesTest, UnassignedServicesSendNothing) {
    Services.reset();
    TTestPreferences prefs;
    EXPECT_FALSE(prefs.UpdateDBXML());
    TCustomXMLPreferences empty;
    EXPECT_EQ(empty.GetXMLText(), "");
    EXPECT_EQ(empty.Document(), nullptr);
}

} // namespace
