// An SMS from the window against ctsim's demo: the dialog finds the system's default vendor downloaded
// at login, the message is queued on the sender and the dialog closes; the demo's gateway cannot be
// reached, so the sender's failure brings the same dialog back with the message and the reason. The
// sender's lines go into the trace log.

#include "CtSimWindowFixture.h"

#include "console_window/WindowSMS.h"
#include "core/LoggingFrontEnd.h"
#include "support/TestScreens.h"
#include "support/TraceLogCapture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/processing/DownloadedLists.h"

namespace {

using windowtest::kStepWaitMs;

class WindowSMSFixture : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Sms-Pass-3e71c0");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password), password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_TRUE(
            platform::pumpUntil([&] { return FSession->Core()->LoginDownloadComplete(); }, kStepWaitMs));
    }
};

TEST_F(WindowSMSFixture, AFailedSendComesBackWithTheMessageAndTheReason) {
    // The sender's own lines reach the trace log under the window's name.
    QTemporaryDir folder;
    testsupport::TraceLogCapture log;
    GP_RemoveRuntimeTraceLog();
    ASSERT_NO_FATAL_FAILURE(log.Open(folder.path()));
    TWindowSMS& sms = FSession->SMS();
    int shown = 0;
    QString vendor, refused, warning, retyped, text;
    const windowtest::TDriver driver([&] {
        auto* form = dynamic_cast<TSMSForm*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible()) return;
        if (shown == 0) {
            shown = 1;
            vendor = form->VendorEdit()->text();
            const QList<QTreeWidgetItem*> found = form->MessagesTreeView()->findItems(
                QStringLiteral("Please call reception"), Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) form->MessagesTreeView()->setCurrentItem(found.at(0));
            // The operator has no SMS name of his own yet: the sender refuses at once.
            form->FromEdit()->clear();
            form->SMSButton()->click();
            refused = form->WarningLbl()->isVisible() ? form->WarningLbl()->text() : QString();
            form->FromEdit()->setText(QStringLiteral("Reception"));
            form->SMSButton()->click();
        } else if (shown == 1 && form->WarningLbl()->isVisible()) {
            shown = 2;
            warning = form->WarningLbl()->text();
            retyped = form->RecipEdit()->text();
            text = form->GetMsgText();
            testsupport::SaveTestScreen(*form, testsupport::BuildPath(QStringLiteral("test-screens")),
                                        QStringLiteral("sms-failed-send"));
            form->CancelButton()->click();
        }
    });
    sms.ShowSMS(nullptr, QStringLiteral("07700900123"));
    EXPECT_EQ(vendor, "Demo gateway");
    EXPECT_EQ(refused, "No sender has been specified");
    // The sender's result arrives after the dialog closed; the window shows it again.
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return shown == 2 && !dynamic_cast<TSMSForm*>(QApplication::activeModalWidget()); },
        kStepWaitMs))
        << "shown " << shown;
    EXPECT_EQ(warning, "Communication error.");
    EXPECT_EQ(retyped, "07700900123");
    EXPECT_EQ(text, "Please call reception when you are free");
    EXPECT_TRUE(sms.Pending().empty());
    const QStringList lines = log.Lines().filter(QStringLiteral("\"TConsoleForm.SMSLogging\""));
    EXPECT_FALSE(lines.isEmpty()) << log.Text().toStdString();
    log.Close();
}

// The demo with a second region whose contacts send through a gateway of their own, and Alice in it. A
// third region names a vendor that was never downloaded; Farid lives there.
QJsonObject RegionalVendorScenario(const QString& password) {
    QJsonObject scenario = windowtest::QuietDemoScenario(password);
    QJsonObject configuration = scenario["configuration"].toObject();
    const auto append = [&](const char* kind, const QJsonObject& entry) {
        QJsonArray entries = configuration[kind].toArray();
        entries.append(entry);
        configuration[kind] = entries;
    };
    append("directoryRegion",
           QJsonObject{{"regionRef", "LOC000002"}, {"field2", "Annexe"}, {"field4", "SMS000002"}});
    append("directoryRegion",
           QJsonObject{{"regionRef", "LOC000003"}, {"field2", "Stores"}, {"field4", "SMS000009"}});
    append("smsVendor", QJsonObject{{"vendorRef", "SMS000002"},
                                    {"name", "Annexe gateway"},
                                    {"method", "POST"},
                                    {"url", "http://127.0.0.1:9/annexe"},
                                    {"userName", "annexe"},
                                    {"password", "Sms-Annexe-2"},
                                    {"maxCharacters", 160}});
    append("contactProperty", QJsonObject{{"propertyRef", "PRP000023"}, {"fieldName", "REGION_REF"}});
    append("contactItem", QJsonObject{{"itemRef", "{7C2E1063-0023-4C1B-9E3D-5E6F00001234}"},
                                      {"contactRef", windowtest::kDemoAliceRef},
                                      {"propertyRef", "PRP000023"},
                                      {"value", "LOC000002"}});
    append("contactItem", QJsonObject{{"itemRef", "{7C2E1063-0024-4C1B-9E3D-5E6F00001234}"},
                                      {"contactRef", windowtest::kDemoFaridRef},
                                      {"propertyRef", "PRP000023"},
                                      {"value", "LOC000003"}});
    scenario["configuration"] = configuration;
    return scenario;
}

class WindowSMSRegionFixture : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Sms-Region-5b20d4");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(RegionalVendorScenario(password), password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_TRUE(
            platform::pumpUntil([&] { return FSession->Core()->LoginDownloadComplete(); }, kStepWaitMs));
    }

    // The vendor the dialog shows for the contact and the number, and its warning.
    std::pair<QString, QString> VendorShown(TCustomContactRepository* contact, const QString& number) {
        QString vendor, warning;
        bool seen = false;
        const windowtest::TDriver driver([&] {
            auto* form = dynamic_cast<TSMSForm*>(QApplication::activeModalWidget());
            if (!form || !form->isVisible() || seen) return;
            seen = true;
            vendor = form->VendorEdit()->text();
            warning = form->WarningLbl()->isVisible() ? form->WarningLbl()->text() : QString();
            form->CancelButton()->click();
        });
        FSession->SMS().ShowSMS(contact, number);
        EXPECT_TRUE(seen);
        return {vendor, warning};
    }
};

TEST_F(WindowSMSRegionFixture, TheContactsRegionNamesTheVendorBeforeTheSystemDefault) {
    const TContactRepositoryList& rows = FSession->Core()->DownloadWiring().DownloadedLists().ContactRows;
    TCustomContactRepository* alice = rows.Find(QString::fromLatin1(windowtest::kDemoAliceRef));
    TCustomContactRepository* farid = rows.Find(QString::fromLatin1(windowtest::kDemoFaridRef));
    ASSERT_NE(alice, nullptr);
    ASSERT_NE(farid, nullptr);
    struct TCase {
        const char* Name;
        TCustomContactRepository* Contact;
        QString Number;
        QString Vendor;
        QString Warning;
    };
    const TCase cases[] = {
        {"contact in a region with its own gateway", alice, QString(), "Annexe gateway", QString()},
        // A region whose vendor was never downloaded names no usable profile: the dialog says so.
        {"contact in a region naming an unknown vendor", farid, QString(), QString(), "Invalid vendor"},
        {"a number without a contact", nullptr, "07700900123", "Demo gateway", QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto [vendor, warning] = VendorShown(c.Contact, c.Number);
        EXPECT_EQ(vendor, c.Vendor);
        EXPECT_EQ(warning, c.Warning);
    }
}

} // namespace
