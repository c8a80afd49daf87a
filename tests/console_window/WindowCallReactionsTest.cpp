// How the console window (offscreen) reacts to its calls, against ctsim's exchange run in this process:
// the minimised console comes up for a priority call and as the pop-up preference says; a colleague's reply
// to a page about the operator's call opens the page reply window, whose Send parks the call for the
// colleague, camps it on at the colleague's phone or sends it to the colleague's voicemail, as the reply
// asks (compared with page_responses.requests); the windows of a call close when its caller hangs
// up; a connected call is recorded automatically and the record image flashes; the notices about the
// operator's phone (do not disturb set, out of service) show and go when the phone is back to normal; the
// running window's log handlers write the settings files' debug and error lines, the window-activation
// guard's lines and an unhandled exception; the operator's server-stored preferences take effect at the
// login.
// Pictures are saved in test-screens/ (callreactions-<name>.png).

#include "AwayContact.h"
#include "CtSimWindowFixture.h"
#include "call_handling/CallRequestLines.h"
#include "core/StringConstants.h"

#include "call_lists/AppGraphics.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowEntry.h"
#include "console_window/WindowPresenceWarning.h"
#include "console_window/WindowSerialCalls.h"
#include "dialogs/CallReplyForms.h"
#include "dialogs/ChangedPhoneSettingsForm.h"
#include "dialogs/HoldNotesForm.h"
#include "dialogs/PresenceSetWarningForm.h"
#include "dialogs/SerialCallForm.h"
#include "dialogs/WindowActivationHelper.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "support/TestScreens.h"
#include "support/TraceLogCapture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>

#include <functional>
#include <map>

namespace {

using windowtest::kStepWaitMs;

struct TReactionsScenario {
    bool Recorder = false;        // the exchange's recording service is up
    bool AutoRecordRight = false; // the operator's permissions record every call
    QString Preferences;          // the operator's server-stored preferences (a PREFS document); empty: none
    QString FirstQueueName;       // the name of the exchange's first queue; empty: the demo's "Sales"
};

QJsonObject ReactionsScenario(const QString& password, const TReactionsScenario& options) {
    QJsonObject scenario = windowtest::QuietDemoScenario(password);
    QJsonObject exchange = scenario["exchange"].toObject();
    if (options.Recorder) exchange["recorder"] = true;
    if (!options.FirstQueueName.isEmpty()) {
        QJsonArray queues = exchange["queues"].toArray();
        QJsonObject first = queues.at(0).toObject();
        first["name"] = options.FirstQueueName;
        queues[0] = first;
        exchange["queues"] = queues;
    }
    scenario["exchange"] = exchange;
    if (!options.Preferences.isEmpty()) {
        QJsonObject configuration = scenario["configuration"].toObject();
        configuration["userPreferences"] = QJsonArray{QJsonObject{{"pkid", "PK-PREFS"},
                                                                  {"userUnique", "AG0001"},
                                                                  {"dataUnique", ""},
                                                                  {"dataType", "PREFS"},
                                                                  {"dataValue", options.Preferences}}};
        scenario["configuration"] = configuration;
    }
    if (options.AutoRecordRight) {
        QJsonArray events = scenario["events"].toArray();
        QJsonObject first = events.at(0).toObject();
        QJsonArray send = first["send"].toArray();
        send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                {"itemRef", "PGI000009"},
                                {"groupRef", "PGR000001"},
                                {"code", "TRENV.Keldry.System.AutoVoiceRecord"},
                                {"read", "Y"}});
        first["send"] = send;
        events[0] = first;
        scenario["events"] = events;
    }
    return scenario;
}

// The steps of a hand-written request file: "@ name" starts a step, the lines up to the next one are what
// that step sends; comments (#) and blank lines are left out.
std::map<QString, QStringList> RequestSteps(const QString& name) {
    QFile file(testsupport::SourcePath(QStringLiteral(TESMARA_TEST_DATA "/") + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    std::map<QString, QStringList> steps;
    QString step;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith(QLatin1String("@ ")))
            steps[step = line.mid(2).trimmed()];
        else
            steps[step] << line;
    }
    return steps;
}

template <class T> T* Modal() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
}

class CallReactionsWindow : public windowtest::CtSimWindow {
protected:
    void Start(const TReactionsScenario& options = {}) {
        const QString password = QStringLiteral("Reactions-Pass-5b20e4");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(ReactionsScenario(password, options), password,
                                              {.InProcess = true, .Activate = true}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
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

    QString Counts() {
        return QStringLiteral("queued %1, current %2, in progress %3")
            .arg(Panels().QueuedCalls().rowCount())
            .arg(Panels().CurrentCalls().rowCount())
            .arg(Panels().CallProgress().rowCount());
    }
    // A caller waits in Sales and is answered with a double click on the queued call.
    void AnswerCaller(const QString& number, const QString& id) {
        ASSERT_EQ(Ctl({"call", "Sales", number, "Ada Lovelace"}), "ok " + id);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        QAbstractItemView* queued = View("CallList");
        const QRect rect = queued->visualRect(queued->model()->index(0, 0));
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_TRUE(platform::pumpUntil([&] { return Counts() == "queued 0, current 1, in progress 0"; },
                                        kStepWaitMs))
            << Counts().toStdString() << SimOutput();
    }

    size_t ReceivedCount() const { return Server->LastSession()->Received().size(); }
    // The call requests and call data the server received since the mark, one line each.
    QStringList Requests(size_t mark) const {
        const auto& received = Server->LastSession()->Received();
        QStringList lines;
        for (size_t i = mark; i < received.size(); ++i) {
            const QByteArray& bytes = received[i];
            const uint16_t type = qFromLittleEndian<uint16_t>(bytes.constData());
            if (type == 123) {
                const auto r = requestlines::Decode<TCallRecord>(bytes);
                lines << QString("123 complete queue=%1 call=%2 type=%3 to=%4")
                             .arg(r.QueueReference)
                             .arg(r.CallIdentifier)
                             .arg(r.RouteType)
                             .arg(r.Device);
                continue;
            }
            for (uint16_t wanted :
                 {requestlines::kCallRequest, requestlines::kMoveCall, requestlines::kParkCall,
                  requestlines::kAcceptQueueCall, requestlines::kAttachQueuedData, requestlines::kDeviceBatch,
                  requestlines::kDeleteData})
                if (type == wanted) lines << requestlines::DescribeRequests({bytes});
        }
        return lines;
    }
    void ExpectRequests(size_t mark, const QStringList& expected, const QString& step) {
        platform::pumpUntil([&] { return Requests(mark).size() >= expected.size(); }, kStepWaitMs);
        EXPECT_EQ(Requests(mark).join('\n').toStdString(), expected.join('\n').toStdString())
            << step.toStdString();
    }
    void Picture(QWidget& widget, const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(widget,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("callreactions-") + name));
    }
};

// The operator's new call takes the focus from wherever the operator worked, and is the selected one, so
// that the keys act on it next: answered from the queued calls, or dialled from the dial box.
TEST_F(CallReactionsWindow, TheOperatorsOnlyCallTakesTheFocus) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    struct Case {
        const char* Name;
        std::function<void()> Call;
    };
    const Case cases[] = {
        {"answered from the queued calls", [&] { AnswerCaller("01632960850", "1001"); }},
        {"dialled from the dial box",
         [&] {
             QTest::mouseClick(dialBox, Qt::LeftButton);
             ASSERT_TRUE(platform::pumpUntil([&] { return dialBox->hasFocus(); }, kStepWaitMs));
             QTest::keyClicks(dialBox, "2102");
             QTest::keyClick(dialBox, Qt::Key_Return);
         }},
    };
    QAbstractItemView* current = View("CurrentCallList");
    ASSERT_NE(current, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(c.Call());
        EXPECT_TRUE(platform::pumpUntil(
            [&] {
                return Panels().CurrentCalls().rowCount() == 1 && current->hasFocus() &&
                       current->currentIndex().row() == 0;
            },
            kStepWaitMs))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "none");
        Picture(Window(), QStringLiteral("focus-") + QString::fromLatin1(c.Name).replace(' ', '-'));
        const QString calls = Ctl({"calls"});
        for (const QString& call : calls.section(": ", 1).split("; ", Qt::SkipEmptyParts))
            Ctl({"hangup", call.section(' ', 0, 0)});
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Panels().CurrentCalls().rowCount() == 0; }, kStepWaitMs));
    }
}

// A call waiting in a queue brings the minimised console up when it is a priority call, or when the
// operator asked to be brought up for queued calls; an ordinary call otherwise leaves it minimised.
TEST_F(CallReactionsWindow, QueuedCallsBringTheMinimisedConsoleUpAsThePopUpRulesSay) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const struct {
        const char* Name;
        bool PopupOnQueuedCalls;
        const char* RoutingTag;
        bool ComesUp;
    } cases[] = {
        {"ordinary call", false, "", false},
        {"priority call", false, "{R+}", true},
        {"pop-up on queued calls", true, "", true},
    };
    int32_t id = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        G_DBUserPreferences->PopupOnQueuedCalls = c.PopupOnQueuedCalls;
        Window().showMinimized();
        ASSERT_TRUE(platform::pumpUntil([&] { return Window().isMinimized(); }, kStepWaitMs));
        const QString call = QString::number(++id);
        ASSERT_EQ(Ctl({"call", "Sales", "01632960" + call, "Caller " + call, c.RoutingTag}), "ok " + call);
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 1; }, kStepWaitMs));
        EXPECT_EQ(!Window().isMinimized(), c.ComesUp);
        if (c.ComesUp)
            Picture(Window(), QStringLiteral("popup-") + QString::fromLatin1(c.Name).replace(' ', '-'));
        ASSERT_EQ(Ctl({"hangup", call}), "ok");
        ASSERT_TRUE(platform::pumpUntil([&] { return Panels().QueuedCalls().rowCount() == 0; }, kStepWaitMs));
    }
    G_DBUserPreferences->PopupOnQueuedCalls = false;
    Window().showNormal();
}

// The colleague paged about the talking call replies: the page reply window opens, and its Send acts on the
// reply. "Take it now" parks the call in the service queue for the colleague, whose phone it is then sent
// to; "camp on" camps the call on at the colleague's phone; "voicemail" sends it blind to the colleague's
// voicemail (the operator's voicemail prefix before the colleague's number), and it leaves the exchange.
TEST_F(CallReactionsWindow, APageReplySendsTheCallOnAsTheColleagueAsked) {
    ASSERT_NO_FATAL_FAILURE(Start());
    G_DBUserPreferences->VoicemailPrefix = "*8";
    // No presence warning before sending a call to the colleague while he is on the phone (the warning
    // has tests of its own).
    G_DBUserPreferences->PresenceStatusPrompt = false;
    const std::map<QString, QStringList> steps = RequestSteps(QStringLiteral("page_responses.requests"));
    const struct {
        const char* Reply;
        const char* Step;
        bool AtColleaguesPhone; // the exchange then has the call at 2101, else no longer
    } cases[] = {
        {"NOW", "reply now", true},
        {"CAMPON", "reply campon", true},
        {"VMAIL", "reply vmail", false},
    };
    int32_t id = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reply);
        const QString call = QString::number(++id);
        ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960" + call, call));
        const size_t mark = ReceivedCount();
        QString memo;
        {
            const windowtest::TDriver driver([&] {
                auto* reply = Modal<TXMLMsgReplyForm>();
                if (!reply || !memo.isEmpty()) return;
                memo = reply->MemoText();
                Picture(*reply, QStringLiteral("page-reply-") + QString::fromLatin1(c.Reply).toLower());
                reply->findChild<QPushButton*>(QStringLiteral("SendCallButton"))->click();
            });
            ASSERT_EQ(Ctl({"pagereply", call, c.Reply, "2101"}), "ok");
            // The call leaves the operator's line and the calls in progress.
            ASSERT_TRUE(platform::pumpUntil(
                [&] {
                    const QString calls = Ctl({"calls"});
                    return !memo.isEmpty() && Counts() == "queued 0, current 0, in progress 0" &&
                           (c.AtColleaguesPhone ? calls.contains(call + " answered 2101")
                                                : !calls.contains(call + " "));
                },
                kStepWaitMs))
                << Counts().toStdString() << " " << Ctl({"calls"}).toStdString() << "\n"
                << Requests(mark).join('\n').toStdString();
        }
        EXPECT_TRUE(memo.contains("Alice Anderson (2101) responds:")) << memo.toStdString();
        ExpectRequests(mark, steps.at(c.Step), c.Step);
        if (c.AtColleaguesPhone) EXPECT_EQ(Ctl({"hangup", call}), "ok");
    }
    G_DBUserPreferences->VoicemailPrefix.clear();
}

// The colleague paged about a call the operator has since held dismisses the page: the page reply window
// comes up for the held call, and once closed, View Page Response on the calls in progress opens it again for
// that call.
TEST_F(CallReactionsWindow, APageReplyOnAHeldCallIsViewedFromTheCallsInProgress) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960851", "1001"));
    QAction* hold = Window().Actions().Action("CallControlHoldAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return hold->isEnabled(); }, kStepWaitMs));
    hold->trigger();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Counts() == "queued 0, current 0, in progress 1"; }, kStepWaitMs))
        << Counts().toStdString() << SimOutput();

    // Each reply window seen: its text, closed with Close.
    QStringList memos;
    const windowtest::TDriver driver([&] {
        auto* reply = Modal<TXMLMsgReplyForm>();
        if (!reply || !reply->isVisible()) return;
        memos << reply->MemoText();
        Picture(*reply, QStringLiteral("held-page-reply-%1").arg(memos.size()));
        reply->CloseButton()->click();
    });
    ASSERT_EQ(Ctl({"pagereply", "1001", "DISMISS", "2101"}), "ok");
    ASSERT_TRUE(platform::pumpUntil([&] { return memos.size() == 1 && !QApplication::activeModalWidget(); },
                                    kStepWaitMs))
        << memos.size() << SimOutput();

    // The operator comes back to the window and clicks the held call.
    ASSERT_NO_FATAL_FAILURE(Activate());
    QAbstractItemView* progress = View("CallProgressListView");
    ASSERT_NE(progress, nullptr);
    QTest::mouseClick(progress->viewport(), Qt::LeftButton, {},
                      progress->visualRect(progress->model()->index(0, 0)).center());
    ASSERT_TRUE(platform::pumpUntil([&] { return progress->hasFocus(); }, kStepWaitMs));
    QAction* view = Window().Actions().Action("ViewPageResponseAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return view->isEnabled(); }, kStepWaitMs));
    view->trigger();
    ASSERT_TRUE(platform::pumpUntil([&] { return memos.size() == 2 && !QApplication::activeModalWidget(); },
                                    kStepWaitMs))
        << memos.size();
    for (const QString& memo : memos)
        EXPECT_TRUE(memo.contains("Alice Anderson (2101) responds:")) << memo.toStdString();
    // The call stays held.
    EXPECT_EQ(Counts(), "queued 0, current 0, in progress 1");
}

// The page reply window comes up for a reply still to be acted on, and for any reply about a call that has
// not come back to the operator. A held call the operator takes back carries the reason it came back: its
// reply brings the window up again only while it still says something (a dismissed page does, a failed one
// does not).
TEST_F(CallReactionsWindow, APageReplyComesUpAgainOnlyWhileItHasSomethingToSay) {
    QTemporaryDir folder;
    testsupport::TraceLogCapture log;
    ASSERT_NO_FATAL_FAILURE(log.Open(folder.path() + "/trace"));
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto asked = [&] { return int(log.Text().count("\"TConsoleForm.WMSHOWXMLMSGFORM\",\"\"")); };
    const struct {
        const char* Name;
        const char* Reply;
        bool TakenBack; // held before the reply comes and retrieved after it
        int Windows;    // reply windows seen in all
    } cases[] = {
        {"dismissed, talking", "DISMISS", false, 1},
        {"failed, talking", "FAIL", false, 1},
        {"dismissed, held and taken back", "DISMISS", true, 2},
        {"failed, held and taken back", "FAIL", true, 1},
    };
    int32_t id = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString call = QString::number(++id);
        ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960" + call, call));
        int windows = 0;
        const windowtest::TDriver driver([&] {
            auto* reply = Modal<TXMLMsgReplyForm>();
            if (!reply || !reply->isVisible()) return;
            ++windows;
            reply->CloseButton()->click();
        });
        if (c.TakenBack) {
            QAction* hold = Window().Actions().Action("CallControlHoldAction");
            ASSERT_TRUE(platform::pumpUntil([&] { return hold->isEnabled(); }, kStepWaitMs));
            hold->trigger();
            ASSERT_TRUE(platform::pumpUntil([&] { return Counts() == "queued 0, current 0, in progress 1"; },
                                            kStepWaitMs))
                << Counts().toStdString();
        }
        const int before = asked();
        ASSERT_EQ(Ctl({"pagereply", call, c.Reply, "2101"}), "ok");
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return asked() == before + 1 && windows == 1 && !QApplication::activeModalWidget(); },
            kStepWaitMs))
            << windows;
        if (c.TakenBack) {
            ASSERT_NO_FATAL_FAILURE(Activate());
            QAbstractItemView* progress = View("CallProgressListView");
            QTest::mouseClick(progress->viewport(), Qt::LeftButton, {},
                              progress->visualRect(progress->model()->index(0, 0)).center());
            QAction* retrieve = Window().Actions().Action("CallControlRetrieveAction");
            ASSERT_TRUE(platform::pumpUntil([&] { return retrieve->isEnabled(); }, kStepWaitMs));
            retrieve->trigger();
            // The call rings back on the operator's phone, which asks for the reply window once more.
            ASSERT_TRUE(platform::pumpUntil(
                [&] {
                    return asked() == before + 2 && !QApplication::activeModalWidget() &&
                           Counts() == "queued 0, current 1, in progress 0";
                },
                kStepWaitMs))
                << Counts().toStdString() << " asked " << asked() - before;
        }
        EXPECT_EQ(windows, c.Windows);
        ASSERT_EQ(Ctl({"hangup", call}), "ok");
        ASSERT_TRUE(platform::pumpUntil([&] { return Counts() == "queued 0, current 0, in progress 0"; },
                                        kStepWaitMs));
    }
    log.Close();
}

// A colleague answers a page that came back without a call, a data item held in the calls in progress: the
// reply window offers Clear Call, which deletes the item from the service queue, and it leaves the calls in
// progress.
TEST_F(CallReactionsWindow, ClearCallOnAPageReplyDeletesTheHeldDataItem) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString answer = Ctl({"dataitem"});
    ASSERT_TRUE(answer.startsWith("ok ")) << answer.toStdString();
    const QString item = answer.mid(3);
    ASSERT_TRUE(
        platform::pumpUntil([&] { return Counts() == "queued 0, current 0, in progress 1"; }, kStepWaitMs))
        << Counts().toStdString();
    const size_t mark = ReceivedCount();
    // The requests to delete a data item since the mark: queue and item.
    const auto deletes = [&] {
        QStringList lines;
        const auto& received = Server->LastSession()->Received();
        for (size_t i = mark; i < received.size(); ++i)
            if (qFromLittleEndian<uint16_t>(received[i].constData()) == 302) {
                const auto r = requestlines::Decode<TCallRecord>(received[i]);
                lines << QString("302 delete queue=%1 call=%2").arg(r.QueueReference).arg(r.CallIdentifier);
            }
        return lines;
    };
    bool clearShown = false;
    bool cleared = false;
    {
        const windowtest::TDriver driver([&] {
            auto* reply = Modal<TXMLMsgReplyForm>();
            if (!reply || !reply->isVisible()) return;
            if (!cleared) {
                clearShown = reply->ClearCallButton()->isVisible();
                Picture(*reply, QStringLiteral("data-item-reply"));
                reply->ClearCallButton()->click();
                cleared = true;
            } else if (Panels().CallProgress().rowCount() == 0) {
                reply->CloseButton()->click();
            }
        });
        ASSERT_EQ(Ctl({"pagereply", item, "DISMISS", "2101"}), "ok");
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return cleared && !QApplication::activeModalWidget() &&
                       Counts() == "queued 0, current 0, in progress 0";
            },
            kStepWaitMs))
            << Counts().toStdString() << SimOutput();
    }
    EXPECT_TRUE(clearShown);
    EXPECT_EQ(deletes(), QStringList{"302 delete queue=SQ call=" + item});
    EXPECT_FALSE(Ctl({"calls"}).contains(item + " ")) << Ctl({"calls"}).toStdString();
}

// The operator's preferences stored on the server take effect at the login, not at the next start: the
// queues sorted by name, the large font size, the camped-on and serial calls shown.
TEST_F(CallReactionsWindow, TheServerStoredPreferencesTakeEffectAtTheLogin) {
    ASSERT_NO_FATAL_FAILURE(
        Start({.Preferences = "<UserPreferences SortQueues=\"true\" FontSizeStyle=\"2\">"
                              "<View CampedOnCalls=\"true\" SerialCalls=\"true\"/></UserPreferences>",
               .FirstQueueName = "Switchboard"}));
    ASSERT_TRUE(
        platform::pumpUntil([] { return G_DBUserPreferences->FontSizeStyle == fssLarge; }, kStepWaitMs));
    QStringList queues;
    const TQueuesModel& rows = Panels().Queues();
    for (int row = 0; row < rows.rowCount(); ++row)
        queues << rows.data(rows.index(row)).toString().section(" (", 0, 0);
    EXPECT_EQ(queues, QStringList({"All Queues", "Support", "Switchboard"}));
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return Window().font().pointSize() == GP_FontSizeStep(fssLarge).PointSize; }, kStepWaitMs))
        << Window().font().pointSize();
    EXPECT_TRUE(Window().Actions().Action("FontSizeLargeAction")->isChecked());
    EXPECT_TRUE(Window().Actions().Action("DisplayCamponCallsAction")->isChecked());
    EXPECT_TRUE(Window().Actions().Action("DisplaySerialCallsAction")->isChecked());
    Picture(Window(), QStringLiteral("server-preferences"));
}

// Each window opened for the operator's call closes when its caller hangs up, and the window goes on: the
// hold with notes, the page reply, the serial call, the code the network asked for (no clear request
// follows: the call has gone), and the warning about the colleague the operator was about to call.
TEST_F(CallReactionsWindow, TheWindowsOfACallCloseWhenItsCallerHangsUp) {
    ASSERT_NO_FATAL_FAILURE(Start());
    TWindowPresenceWarning* presence = nullptr;
    for (QObject* child : Window().children())
        if (auto* hook = dynamic_cast<TWindowPresenceWarning*>(child)) presence = hook;
    ASSERT_NE(presence, nullptr);
    auto* dialBox = qobject_cast<QLineEdit*>(Window().Part(QStringLiteral("InternalDialingBox")));
    ASSERT_NE(dialBox, nullptr);
    enum TOpen { oHoldWithNotes, oPageReply, oSerialCall, oCodeEntry, oPresenceWarning };
    const struct {
        const char* Name;
        TOpen Open;
        std::function<bool()> Showing;
    } cases[] = {
        {"hold with notes", oHoldWithNotes, [] { return Modal<THoldForm>() != nullptr; }},
        {"page reply", oPageReply, [] { return Modal<TXMLMsgReplyForm>() != nullptr; }},
        {"serial call", oSerialCall, [] { return Modal<TSerialCallForm>() != nullptr; }},
        {"code entry", oCodeEntry,
         [] {
             auto* form = Modal<QDialog>();
             return form && form->objectName() == QLatin1String("CodeForm");
         }},
        {"presence warning", oPresenceWarning,
         [&] { return presence->Form() && presence->Form()->isVisible(); }},
    };
    int32_t id = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString call = QString::number(++id);
        ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960" + call, call));
        QAction* holdWithNotes = Window().Actions().Action("CallControlHoldWithNotesAction");
        ASSERT_TRUE(platform::pumpUntil([&] { return holdWithNotes->isEnabled(); }, kStepWaitMs));
        bool seen = false;
        bool hungUp = false;
        size_t mark = 0;
        // The driver hangs the caller up once the window shows; a window left open fails the driver.
        const windowtest::TDriver driver([&] {
            if (!c.Showing() || hungUp) return;
            seen = true;
            QWidget* shown = QApplication::activeModalWidget();
            if (!shown) shown = presence->Form();
            Picture(*shown, QStringLiteral("open-") + QString::fromLatin1(c.Name).replace(' ', '-'));
            mark = ReceivedCount();
            hungUp = Ctl({"hangup", call}) == "ok";
        });
        switch (c.Open) {
        case oHoldWithNotes:
            holdWithNotes->trigger();
            break;
        case oPageReply:
            ASSERT_EQ(Ctl({"pagereply", call, "NOW", "2101"}), "ok");
            break;
        case oSerialCall:
            Panels().SerialCalls().SerialCallAction(nullptr);
            break;
        case oCodeEntry:
            ASSERT_EQ(Ctl({"code", call, "fac"}), "ok");
            break;
        case oPresenceWarning:
            // Alice Anderson (2101) is in a meeting; the operator dials her to consult.
            ASSERT_NE(windowtest::DemoAlice(), nullptr);
            ASSERT_NO_FATAL_FAILURE(
                windowtest::MakeAway(*Server, *FSession->Core(), *windowtest::DemoAlice()));
            QTest::mouseClick(dialBox, Qt::LeftButton);
            QTest::keyClicks(dialBox, "2101");
            QTest::keyClick(dialBox, Qt::Key_Return);
            break;
        }
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return hungUp && !QApplication::activeModalWidget() && !c.Showing() &&
                       Panels().CurrentCalls().rowCount() == 0;
            },
            kStepWaitMs))
            << Counts().toStdString() << SimOutput();
        EXPECT_TRUE(seen);
        // Nothing is asked of the exchange for the call that has gone.
        EXPECT_EQ(Requests(mark), QStringList()) << c.Name;
    }
    G_DBUserPreferences->PresenceStatusPrompt = false;
    Picture(Window(), QStringLiteral("windows-closed"));
}

// With the recording service up and the right to record every call, a call that is talking is recorded
// by itself a moment later, and the record image flashes while it is.
TEST_F(CallReactionsWindow, ATalkingCallIsRecordedAutomaticallyAndTheRecordImageFlashes) {
    ASSERT_NO_FATAL_FAILURE(Start({.Recorder = true, .AutoRecordRight = true}));
    ASSERT_TRUE(platform::pumpUntil([] { return G_LocalEnvironment->IsAutoVoiceRecordOn(); }, kStepWaitMs))
        << SimOutput();
    QAction* record = Window().Actions().Action("CallControlRecordAction");
    ASSERT_NE(record, nullptr);
    const qint64 still = record->icon().cacheKey();
    const size_t mark = ReceivedCount();
    ASSERT_NO_FATAL_FAILURE(AnswerCaller("01632960851", "1001"));
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Requests(mark).contains("223 call op=15 device=2001 call=1001"); }, kStepWaitMs))
        << Requests(mark).join('\n').toStdString();
    // Flashing: the image changes and changes back.
    ASSERT_TRUE(platform::pumpUntil([&] { return record->icon().cacheKey() != still; }, kStepWaitMs));
    Picture(Window(), QStringLiteral("recording"));
    const qint64 flashed = record->icon().cacheKey();
    EXPECT_TRUE(platform::pumpUntil([&] { return record->icon().cacheKey() != flashed; }, kStepWaitMs));
}

// The operator's phone set to do not disturb or forwarded (with its own keys) shows the phone settings
// notice with the reason, which goes when the phone is set back; the phone out of service shows the
// out-of-service box (after the line's grace period), which goes when the phone is back in service. Both
// come through the session's message boxes once the session has started.
TEST_F(CallReactionsWindow, TheNoticesAboutTheOperatorsPhoneShowAndGoWithThePhonesState) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto notice = [] { return Modal<TChangedPhoneSettingsForm>() != nullptr; };
    const struct {
        const char* Name;
        QStringList Set;
        QStringList Clear;
        std::function<bool()> Showing;
        QString Reason; // the notice's; empty for the out-of-service box
    } cases[] = {
        {"do not disturb", {"dnd"}, {"nodnd"}, notice, strDO_NOT_DISTURB_SET},
        {"call forwarding", {"forward", "2102"}, {"noforward"}, notice, strCALL_FORWARDING_SET},
        {"out of service",
         {"out"},
         {"in"},
         [] {
             auto* box = Modal<QMessageBox>();
             return box && box->text().contains("out of service");
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        bool seen = false;
        bool cleared = false;
        QString reason;
        const windowtest::TDriver driver([&] {
            if (!c.Showing() || cleared) return;
            seen = true;
            if (auto* form = Modal<TChangedPhoneSettingsForm>()) reason = form->ReasonLabel()->text();
            Picture(*QApplication::activeModalWidget(),
                    QStringLiteral("notice-") + QString::fromLatin1(c.Name).replace(' ', '-'));
            cleared = Ctl(QStringList{"device", "2001"} + c.Clear) == "ok";
        });
        ASSERT_EQ(Ctl(QStringList{"device", "2001"} + c.Set), "ok");
        ASSERT_TRUE(
            platform::pumpUntil([&] { return cleared && !QApplication::activeModalWidget(); }, kStepWaitMs))
            << SimOutput();
        EXPECT_TRUE(seen);
        EXPECT_EQ(reason, c.Reason);
    }
}

// Logout on the phone settings notice logs the operator out without asking; the phone stays as it was.
TEST_F(CallReactionsWindow, LogoutOnThePhoneSettingsNoticeLogsTheOperatorOut) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto loggedIn = [&] { return FSession->Core()->Agent() && FSession->Core()->Agent()->LoggedIn(); };
    ASSERT_TRUE(loggedIn());
    bool clicked = false;
    const windowtest::TDriver driver([&] {
        auto* form = Modal<TChangedPhoneSettingsForm>();
        if (!form || clicked) return;
        clicked = true;
        form->LogoutButton()->click();
    });
    ASSERT_EQ(Ctl({"device", "2001", "dnd"}), "ok");
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return clicked && !QApplication::activeModalWidget() && !loggedIn(); }, kStepWaitMs))
        << SimOutput();
    Picture(Window(), QStringLiteral("notice-logged-out"));
}

// With trace logging on when the window is made, the settings files write their lines through the window's
// handlers; an exception that escapes an event's delivery is logged as unhandled, with the receiver's class,
// and the program goes on.
TEST_F(CallReactionsWindow, TheRunningWindowLogsTheSettingsAndUnhandledExceptions) {
    QTemporaryDir folder;
    testsupport::TraceLogCapture log;
    ASSERT_NO_FATAL_FAILURE(log.Open(folder.path() + "/trace"));
    ASSERT_NO_FATAL_FAILURE(Start());
    QelStartupCfg->LoggingOn = true;
    QelStartupCfg->LoadFromFile();
    QTimer receiver;
    EXPECT_FALSE(GP_DeliverGuarded(&receiver, []() -> bool { throw std::runtime_error("boom"); }));
    QString text = log.Text();
    EXPECT_TRUE(text.contains("\"TXMLConfig\",File to load: ")) << text.right(3000).toStdString();
    EXPECT_TRUE(text.contains(
        "\"TConsoleForm.ApplicationEvents1Exception\",\"Unhandled Exception!\",\"QTimer\",\"boom\""));

    // The current-user settings go wrong twice: the file is damaged when read (a debug line), and its name
    // is held by a folder when the changed settings are saved (an error line). The file is put back after.
    ASSERT_EQ(QelStartupCfg->SaveToFile(), 1);
    const QString name = QelStartupCfg->ExpandedFileName();
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    file.close();
    const auto writeFile = [&](const QByteArray& bytes) {
        QFile target(name);
        return target.open(QIODevice::WriteOnly | QIODevice::Truncate) && target.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(writeFile("<Fenmoor><Operator>"));
    QelStartupCfg->LoadFromFile();
    ASSERT_TRUE(writeFile(kept));
    QelStartupCfg->LoadFromFile();
    ASSERT_TRUE(QFile::remove(name));
    ASSERT_TRUE(QDir().mkdir(name));
    QelStartupCfg->MarkModified();
    EXPECT_EQ(QelStartupCfg->UpdateXMLContents(), -1);
    ASSERT_TRUE(QDir().rmdir(name));
    ASSERT_TRUE(writeFile(kept));
    text = log.Text();
    EXPECT_TRUE(
        text.contains("\"TXMLConfig\",Error loading from file. Will initialise from default values: "))
        << text.right(3000).toStdString();
    EXPECT_TRUE(text.contains("\"TXMLConfigError\",\"TXMLConfig.SaveToFile unable to save config file " +
                              name + ". Not a regular file\""))
        << text.right(3000).toStdString();

    // The window-activation guard: the Directories panel shown again from the View menu switches it on
    // and off; while it is on, the main window's activation over another window is written too.
    const QString guardOn =
        "\"TConsoleForm.LogWindowsActivationDebug\",\"TWindowActivationHelper.SetEnabled\","
        "\"Enabling:True\",\"CurrentHandle:0\"";
    const qsizetype shownBefore = log.Text().count(guardOn);
    QAction* directories = Window().Actions().Action("ViewDirectoriesAction");
    ASSERT_TRUE(directories && directories->isEnabled() && directories->isChecked());
    directories->trigger();
    directories->trigger();
    EXPECT_TRUE(directories->isChecked());
    EXPECT_GT(log.Text().count(guardOn), shownBefore) << log.Text().right(3000).toStdString();
    QWidget other;
    other.setObjectName("OtherWindow");
    other.setWindowTitle("Other");
    TWindowActivationHelper::SetEnabled(true);
    other.show();
    other.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
    Window().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Window()));
    TWindowActivationHelper::SetEnabled(false);
    text = log.Text();
    EXPECT_TRUE(text.contains(
        "\"TConsoleForm.LogWindowsActivationDebug\",\"TWindowActivationHelper.CBTMsgHook\","
        "\"HCBT_ACTIVATE\",\"ActiveWindow:DelphiClass:QWidget(Name:OtherWindow,Caption:Other)\","
        "\"NewActiveWindow:DelphiClass:QMainWindow(Name:ConsoleForm,"))
        << log.Lines().filter("LogWindowsActivationDebug").join('\n').toStdString();
    log.Close();
}

} // namespace
