// Enter and double clicks on the contact side bar's rows, through the console window (offscreen) against
// ctsim's exchange in the test's process: the side bar shows the contact selected in the directory, and a
// key on one of its rows works out the directory actions for that contact and that number first. With no
// call a double click calls the number; with the operator talking Enter consults it; an e-mail row starts
// the mail program with the address; a row without a usable value does nothing. The call requests ctsim
// received are compared with a hand-written list.

#include "CtSimWindowFixture.h"
#include "ReadyOperatorWindow.h"
#include "call_handling/CallRequestLines.h"

#include "console_window/ConsoleWindow.h"
#include "console_window/ContactSideBar.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "core/StringConstants.h"
#include "settings/DBUserPreferences.h"
#include "support/TestScreens.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtEndian>

namespace {

using windowtest::kStepWaitMs;

const QString kContactRef = QStringLiteral("CON00001");

// The demo with an e-mail address for Bram Holm, whose extension is 2101.
QJsonObject SidebarScenario(const QString& password) {
    QJsonObject scenario = windowtest::QuietDemoScenario(password);
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray items = configuration["contactItem"].toArray();
    items.append(QJsonObject{{"itemRef", "ITM90001"},
                             {"contactRef", kContactRef},
                             {"propertyRef", "PRP000002"},
                             {"value", "bram.holm@example.com"}});
    configuration["contactItem"] = items;
    scenario["configuration"] = configuration;
    return scenario;
}

class CtSimSidebarKeys : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Sidebar-Pass-41d7e2");
        ASSERT_NO_FATAL_FAILURE(
            StartAndLogIn(SidebarScenario(password), password, {.InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        // No presence warning before calling a colleague who is on the phone: these steps send calls to
        // one (the warning has tests of its own).
        G_DBUserPreferences->PresenceStatusPrompt = false;
        SideBar = dynamic_cast<TContactFrame*>(Window().findChild<QWidget*>("ContactSidebarFrameX"));
        ASSERT_NE(SideBar, nullptr);
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Main().ListView().Model().RowOfContact(kContactRef) >= 0; }, kStepWaitMs));
        Main().ListView().SelectRow(Main().ListView().Model().RowOfContact(kContactRef));
        ASSERT_EQ(SideBar->ContactRef(), kContactRef);
        ASSERT_NO_FATAL_FAILURE(Activate());
        // The mail program: the link is kept instead of opened.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &Mail, "setSource");
        QObject::connect(&Mail, &QTextBrowser::sourceChanged,
                         [this](const QUrl& url) { Mailed << url.toString(); });
    }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        CtSimWindow::TearDown();
    }

    TDirectoryFrame& Main() { return *Window().DirectoryArea().MainFrame(); }
    // The side bar's row of the caption, selected and focused.
    QTreeWidgetItem* FocusRow(const QString& caption) {
        QTreeWidget& list = SideBar->DetailsList();
        const QList<QTreeWidgetItem*> found = list.findItems(caption, Qt::MatchExactly, 0);
        if (found.isEmpty()) return nullptr;
        list.setFocus(Qt::OtherFocusReason);
        list.setCurrentItem(found.first());
        return found.first();
    }
    QStringList CallRequests(size_t mark) const {
        std::vector<QByteArray> found;
        const auto& received = Server->LastSession()->Received();
        for (size_t i = mark; i < received.size(); ++i)
            if (qFromLittleEndian<uint16_t>(received[i].constData()) == requestlines::kCallRequest)
                found.push_back(received[i]);
        return requestlines::DescribeRequests(found);
    }

    TContactFrame* SideBar = nullptr;
    QTextBrowser Mail;
    QStringList Mailed;
};

TEST_F(CtSimSidebarKeys, EnterOnARowCallsConsultsOrMailsByItsKind) {
    struct TStep {
        const char* Name;
        QString Caption;
        bool DoubleClick;
        const char* Lists;
        const char* Mailed;
    };
    const TStep steps[] = {
        // No call: the extension is called, here by a double click.
        {"call", strEXT_NO_TEXT, true, "queued 0, current [talking], in progress 0", ""},
        {"mail", strEMAIL_TEXT, false, "queued 0, current [talking], in progress 0",
         "mailto:bram.holm@example.com"},
        // A row without a value does nothing.
        {"empty-row", strMOBILE_TEXT, false, "queued 0, current [talking], in progress 0", ""},
        // Talking: Enter consults the same number.
        {"consult", strEXT_NO_TEXT, false, "queued 0, current [held talking], in progress 0", ""},
    };
    const size_t mark = Server->LastSession()->Received().size();
    int number = 1;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        Mailed.clear();
        QTreeWidgetItem* row = FocusRow(step.Caption);
        ASSERT_NE(row, nullptr);
        QTreeWidget& list = SideBar->DetailsList();
        if (step.DoubleClick) {
            // What the list reports of a double click on the row.
            emit list.itemDoubleClicked(row, 1);
        } else {
            QTest::keyClick(&list, Qt::Key_Return);
        }
        const bool reached =
            platform::pumpUntil([&] { return Lists() == QLatin1String(step.Lists); }, kStepWaitMs);
        EXPECT_TRUE(testsupport::SaveTestScreen(
            Window(), testsupport::BuildPath(QStringLiteral("test-screens")),
            QStringLiteral("sidebar-keys-%1-%2").arg(number++).arg(QLatin1String(step.Name))));
        ASSERT_TRUE(reached) << Lists().toStdString() << "\n" << CallRequests(mark).join('\n').toStdString();
        EXPECT_EQ(Mailed, step.Mailed[0] ? QStringList{QLatin1String(step.Mailed)} : QStringList());
    }
    EXPECT_EQ(CallRequests(mark), windowtest::ExpectedLines("sidebar_keys.requests"));
    // Both parties hang up; the operator is left with no call.
    for (const char* call : {"1002", "1001"})
        Ctl({"hangup", call});
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
}

} // namespace
