// Whom Page pages, through the window against ctsim's exchange run in this process: the number in the dial
// box or the colleague chosen in the directory is paged on his phone's display (a whisper page) only while
// that phone takes whisper pages; otherwise the operator pages a page group. The call is marked with the
// contact it was paged for, a colleague whose presence says he is away is shown in the presence window
// first, and the page the operator sends reaches the exchange. Pictures are saved in test-screens/
// (page-target-<name>.png).

#include "AwayContact.h"
#include "CtSimWindowFixture.h"
#include "call_handling/CallRequestLines.h"

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallPanels.h"
#include "core/ServiceRegistry.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "dialogs/PagingForms.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "presence/BLFResource.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/PagingConfiguration.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/messages/InvokeIDs.h"
#include "session/processing/DownloadedLists.h"
#include "support/TestScreens.h"
#include "tools/ctsim/CtSimServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <functional>

namespace {

using windowtest::kStepWaitMs;

constexpr uint16_t kPageTargetRequest = 301;

class WindowPageTargets : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("PageTo-Pass-0b7e25");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(windowtest::QuietDemoScenario(password, 60000), password,
                                              {.InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        // A message to page with, as the download gives it.
        TDownloadedLists& lists = FSession->Core()->DownloadWiring().DownloadedLists();
        auto* header = new TPageMessage;
        header->Reference = "MG000001";
        header->Kind = "REQ";
        header->Name = "Visitors";
        header->Flag = true;
        auto* item = new TPageMessageItem;
        item->Text1 = "MI000001";
        item->Text2 = "Visitor waiting";
        item->Text3 = "A visitor is waiting at reception";
        item->Number2 = 1;
        item->Message = header;
        header->MessageItems->AddEntry(item->Text1, 0, item);
        lists.PageMessages.AddEntry(header->Reference, 0, header);
    }
    void TearDown() override {
        if (FSession) {
            const QString calls = Ctl({"calls"});
            for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
                Ctl({"hangup", call.section(' ', 0, 0)});
            platform::pumpUntil(
                [&] { return Panels().CurrentCalls().rowCount() + Panels().CallProgress().rowCount() == 0; },
                kStepWaitMs);
        }
        CtSimWindow::TearDown();
    }

    size_t ReceivedCount() const { return Server->LastSession()->Received().size(); }
    // The pages the server received since the mark, one line each.
    QStringList Pages(size_t mark) const {
        const auto& received = Server->LastSession()->Received();
        QStringList lines;
        for (size_t i = mark; i < received.size(); ++i)
            if (qFromLittleEndian<uint16_t>(received[i].constData()) == kPageTargetRequest) {
                const auto r = requestlines::Decode<TPageMessageRecord>(received[i]);
                lines << QString("301 page to=%1 group=%2 call=%3 %4")
                             .arg(r.CallText1, r.CallText2)
                             .arg(r.CallIdentifier)
                             .arg(r.Line4);
            }
        return lines;
    }
    void Picture(QWidget& widget, const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(widget,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("page-target-") + name));
    }
    void AnswerQueuedCaller() {
        ASSERT_EQ(Ctl({"call", "Sales", "01632960850", "Ada Lovelace"}), "ok 1001");
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect row = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
    }
    TLocalCall* Call1001() {
        TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
        return extension ? extension->FindCall(1001) : nullptr;
    }
    TDirectoryListView* ShownDirectory() {
        for (QAbstractItemView* view : Window().findChildren<QAbstractItemView*>())
            if (auto* list = dynamic_cast<TDirectoryListView*>(view); list && list->isVisible()) return list;
        return nullptr;
    }
    // Chooses the row of the number in the shown directory tab, as a click would: Bram Holm's, whose phone
    // shows its lamp (Alice Anderson lists his number too, without the lamp).
    void ChooseDirectoryNumber(const QString& number) {
        TDirectoryListView* directory = nullptr;
        int row = -1;
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                directory = ShownDirectory();
                for (int r = 0; directory && r < directory->model()->rowCount(); ++r)
                    if (const TPhoneDisplayObject* phone = directory->Model().NumberAt(r);
                        phone && phone->Number() == number &&
                        directory->Model().ContactAt(r)->ContactRef == QLatin1String("CON00001")) {
                        row = r;
                        return true;
                    }
                return false;
            },
            kStepWaitMs))
            << "no directory row for " << number.toStdString();
        directory->scrollTo(directory->model()->index(row, 0));
        QTest::mouseClick(directory->viewport(), Qt::LeftButton, {},
                          directory->visualRect(directory->model()->index(row, 0)).center());
        ASSERT_EQ(directory->SelectedRow(), row);
    }
    TCustomContactRepository* ChosenContact() {
        TDirectoryListView* list = ShownDirectory();
        return list ? list->Model().ContactAt(list->SelectedRow()) : nullptr;
    }
    // The lamp of the directory's chosen row reports whether the phone takes whisper pages.
    bool LampTakesWhisperPages(bool capability, bool service) {
        QString state = QStringLiteral("no chosen number");
        const bool reported = platform::pumpUntil(
            [&] {
                TDirectoryListView* list = ShownDirectory();
                if (list)
                    if (const TPhoneDisplayObject* phone = list->Model().NumberAt(list->SelectedRow())) {
                        const TCustomBLFResource* lamp = phone->BLFResource();
                        state = !lamp ? QStringLiteral("no lamp")
                                      : QStringLiteral("capability %1 service %2")
                                            .arg(lamp->PageCapability())
                                            .arg(lamp->PageService());
                        return lamp && lamp->PageCapability() == capability && lamp->PageService() == service;
                    }
                return false;
            },
            kStepWaitMs);
        EXPECT_TRUE(reported) << state.toStdString();
        return reported;
    }
    // Runs Page and answers the window it opens: the page group picker is cancelled; the paging window
    // sends the page when send is set, else it is cancelled. What was seen: "Internal Page" for the
    // picker, the paging window's caption and its target's number.
    QString Page(bool send, const QString& picture) {
        QString seen;
        const windowtest::TDriver driver([&] {
            if (!seen.isEmpty()) return;
            if (auto* picker = dynamic_cast<TSelectPageGroupForm*>(QApplication::activeModalWidget())) {
                seen = picker->windowTitle();
                Picture(*picker, picture);
                picker->reject();
            } else if (auto* paging = dynamic_cast<TPagingForm*>(QApplication::activeModalWidget())) {
                seen = paging->windowTitle() + ": " + paging->Target().Number;
                Picture(*paging, picture);
                if (send)
                    paging->findChild<QPushButton*>("PageButton")->click();
                else
                    paging->reject();
            }
        });
        QAction* page = Window().Actions().Action("CallControlPageAction");
        EXPECT_TRUE(platform::pumpUntil([&] { return page->isEnabled(); }, kStepWaitMs));
        page->trigger();
        EXPECT_TRUE(platform::pumpUntil([&] { return !seen.isEmpty() && !QApplication::activeModalWidget(); },
                                        kStepWaitMs));
        return seen;
    }
    QLineEdit* DialBox() {
        return qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    }
};

// Each way of naming whom to page, with and without the phone taking whisper pages. The talking call is
// marked with the contact chosen for it.
TEST_F(WindowPageTargets, ThePhonePagedIsTheOneThatTakesWhisperPages) {
    struct Case {
        const char* Name;
        const char* Whisper; // the phone's state as ctsimctl sets it
        bool Capability, Service;
        const char* Typed; // typed into the dial box
        const char* Seen;
    };
    const Case cases[] = {
        {"the chosen colleague takes whisper pages", "whisper", true, true, "", "Paging Individual: 2101"},
        {"his message service is down", "whisperdown", true, false, "", "Internal Page"},
        {"his phone takes none", "nowhisper", false, false, "", "Internal Page"},
        // The typed number comes before the chosen colleague: its owner in the directory, whose number
        // shows no lamp, so a page group is paged.
        {"a typed number whose owner shows no lamp", "whisper", true, true, "2101", "Internal Page"},
    };
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(Ctl({"device", "2101", c.Whisper}), "ok");
        ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2101"));
        ASSERT_TRUE(LampTakesWhisperPages(c.Capability, c.Service));
        TLocalCall* call = Call1001();
        ASSERT_NE(call, nullptr);
        call->BillingContactRef.clear();
        // The typed number's owner has a presence source: until the presence server has reported her
        // available, Page would stop at the presence warning.
        if (*c.Typed)
            ASSERT_TRUE(platform::pumpUntil(
                [&] { return windowtest::CallableWithoutWarning(Window(), QLatin1String(c.Typed)); },
                kStepWaitMs));
        QTest::keyClicks(DialBox(), c.Typed);
        // The call is marked with the contact it is paged for: the chosen one, or the typed number's owner.
        const TCustomContactRepository* expected = *c.Typed ? windowtest::DemoAlice() : ChosenContact();
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(Page(false, QString::fromLatin1(c.Name).replace(' ', '-')), c.Seen);
        EXPECT_EQ(DialBox()->text(), "") << "the dial box is emptied";
        EXPECT_EQ(call->BillingContactRef, expected->ContactRef);
    }
}

// Without a call the chosen colleague is paged on his phone, and the page the operator sends reaches the
// exchange, which confirms it with its reference.
TEST_F(WindowPageTargets, AWhisperPageWithoutACallReachesThePhone) {
    ASSERT_EQ(Ctl({"device", "2101", "whisper"}), "ok");
    ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2101"));
    ASSERT_TRUE(LampTakesWhisperPages(true, true));
    G_InvokeIDs->LastPageMessageRef.clear();
    const size_t mark = ReceivedCount();
    EXPECT_EQ(Page(true, "sent-without-a-call"), "Paging Individual: 2101");
    ASSERT_TRUE(platform::pumpUntil([&] { return !Pages(mark).isEmpty(); }, kStepWaitMs));
    EXPECT_EQ(Pages(mark), QStringList{"301 page to=2101 group= call=0 A visitor is waiting at reception"});
    EXPECT_TRUE(
        platform::pumpUntil([&] { return G_InvokeIDs->LastPageMessageRef.startsWith("PG"); }, kStepWaitMs))
        << SimOutput();
}

// A colleague whose presence says he is away: Page shows him in the presence window and pages nobody;
// Page on the window's tool bar goes on, to his phone.
TEST_F(WindowPageTargets, AnAwayColleagueIsShownInThePresenceWindowFirst) {
    ASSERT_EQ(Ctl({"device", "2101", "whisper"}), "ok");
    ASSERT_NO_FATAL_FAILURE(AnswerQueuedCaller());
    ASSERT_NO_FATAL_FAILURE(ChooseDirectoryNumber("2101"));
    ASSERT_TRUE(LampTakesWhisperPages(true, true));
    TCustomContactRepository* bram = ChosenContact();
    ASSERT_NE(bram, nullptr);
    ASSERT_NO_FATAL_FAILURE(windowtest::MakeAway(*Server, *FSession->Core(), *bram));

    QAction* page = Window().Actions().Action("CallControlPageAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return page->isEnabled(); }, kStepWaitMs));
    page->trigger();
    TPresenceSetWarningForm* form = nullptr;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            for (QDialog* dialog : Window().findChildren<QDialog*>())
                if (auto* found = dynamic_cast<TPresenceSetWarningForm*>(dialog); found && found->isVisible())
                    form = found;
            return form != nullptr;
        },
        kStepWaitMs));
    // Nothing else opens meanwhile: the page waits for the operator.
    platform::pumpUntil([] { return dynamic_cast<TPagingForm*>(QApplication::activeModalWidget()); }, 300);
    EXPECT_EQ(QApplication::activeModalWidget(), form);
    Picture(*form, "presence-warning");

    QString seen;
    const windowtest::TDriver driver([&] {
        if (auto* paging = dynamic_cast<TPagingForm*>(QApplication::activeModalWidget());
            paging && seen.isEmpty()) {
            seen = paging->windowTitle() + ": " + paging->Target().Number;
            paging->reject();
        }
    });
    ASSERT_TRUE(platform::pumpUntil([&] { return page->isEnabled(); }, kStepWaitMs));
    auto* button = qobject_cast<QAbstractButton*>(form->CallControlActionToolBar->widgetForAction(page));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(platform::pumpUntil([&] { return !seen.isEmpty() && !QApplication::activeModalWidget(); },
                                    kStepWaitMs));
    EXPECT_EQ(seen, "Paging Individual: 2101");
    EXPECT_FALSE(form->isVisible());
}

} // namespace
