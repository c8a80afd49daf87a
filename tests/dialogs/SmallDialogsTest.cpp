// The administrator message's blocks, the about box's logging switches, the phone-settings notice that
// only Logout closes, and click-to-call's links, hand-over record and choice dialog.

#include "DialogsTestSupport.h"

#include "call_handling/InterfaceLogging.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "dialogs/AboutForm.h"
#include "dialogs/CMAMessage.h"
#include "dialogs/ChangedPhoneSettingsForm.h"
#include "dialogs/ClickToCall.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace {

using dialogstest::DialogTest;

// Each row feeds its blocks to AddText in the listed order and states the joined text.
// LaterBlockFirst adds index 1 before index 0 and still reads "a\nb". GapAppends uses indexes 5
// and 9 with nothing below them, and the gap leaves no blank lines.
TEST(AdministratorMessage, BlocksByIndexAndKind) {
    struct Block {
        int32_t Index;
        const char* Text;
        const char* Kind;
    };
    struct Case {
        const char* Name;
        std::vector<Block> Blocks;
        // Before collects the CMABL blocks and After the CMAAL ones. A default QString compares
        // equal to an empty one, so rows may leave out the text they do not expect. In
        // KindsApartOthersDropped both kinds use index 0 without disturbing each other, and
        // "cmabl" lands in neither, because the kind is compared with its letter case.
        QString Before, After;
    };
    const Case cases[] = {
        {"InOrder",
         {{0, "a", "CMABL"}, {1, "b", "CMABL"}, {2, "c", "CMABL"}},
         QStringLiteral("a\nb\nc"),
         QString()},
        {"LaterBlockFirst", {{1, "b", "CMAAL"}, {0, "a", "CMAAL"}}, QString(), QStringLiteral("a\nb")},
        {"GapAppends", {{5, "x", "CMAAL"}, {9, "y", "CMAAL"}}, QString(), QStringLiteral("x\ny")},
        {"KindsApartOthersDropped",
         {{0, "b", "CMABL"}, {0, "a", "CMAAL"}, {0, "z", "cmabl"}},
         QStringLiteral("b"),
         QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        TCMAMessage message;
        for (const Block& b : c.Blocks)
            message.AddText(b.Index, QString::fromLatin1(b.Text), QString::fromLatin1(b.Kind));
        EXPECT_EQ(message.GetBeforeLoginText(), c.Before) << c.Name;
        EXPECT_EQ(message.GetText(), c.After) << c.Name;
        // One Clear has to empty both kinds, or blocks of an earlier message would show up in the
        // next.
        message.Clear();
        EXPECT_TRUE(message.GetBeforeLoginText().isEmpty() && message.GetText().isEmpty());
    }
}

TEST(AdministratorMessage, AfterLoginTextShownOnceLoggedIn) {
    dialogstest::RecordingHost host;
    host.Before = QStringLiteral("before");
    host.After = QStringLiteral("after");
    // Both texts are set and differ, so the memo's content proves that the login state picks the
    // one shown.
    host.IsLoggedIn = true;
    TCMATextForm form(host);
    form.show();
    EXPECT_EQ(form.MessageMemo()->toPlainText(), "after");
    // Only the buttons end it.
    form.close();
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.AcceptButton(), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Accepting once logged in leaves nothing in the host's record of calls.
    EXPECT_TRUE(host.Calls.isEmpty());
}

// The switches as they reach the interfaces that log.
class RecordingLoggingTargets final : public IInterfaceLoggingTargets {
public:
    // Each call appends, so the size tells how often the switches were handed out and back() is
    // the latest state.
    void ApplyInterfaceLogging(const TInterfaceLogging& routes) override { Applied.push_back(routes); }
    std::vector<TInterfaceLogging> Applied;
};

class AboutForm : public DialogTest {
protected:
    // The logging switches and the trace log are global and outlive the form. They are turned off
    // here so that the next test does not start with logging left on.
    void TearDown() override {
        QelStartupCfg->SetLoggingOn(false);
        GP_RemoveRuntimeTraceLog();
        DialogTest::TearDown();
    }
    // Only the release is sent, without a press before it, so the form has to react to the key
    // going up.
    void Press(Qt::KeyboardModifiers modifiers, Qt::Key key) { QTest::keyRelease(&Form, key, modifiers); }

    static constexpr Qt::KeyboardModifiers CtrlAlt = Qt::ControlModifier | Qt::AltModifier;
    ::TAboutForm Form;
};

TEST_F(AboutForm, LoggingSwitchesAndTheCaption) {
    // The caption depends on the global switch, so it must be off before SetupCaption for the
    // plain title to be expected.
    QelStartupCfg->SetLoggingOn(false);
    Form.SetupCaption();
    EXPECT_EQ(Form.windowTitle(), "About Quorvel Sorvane");
    EXPECT_EQ(Form.VersionLabel()->text(), "Version: Qel.14.0.2.4732");
    SaveScreen(Form, QStringLiteral("about"));
    struct Step {
        Qt::KeyboardModifiers Modifiers;
        Qt::Key Key;
        // The state expected after the key, not the one before it.
        bool Logging, Full;
        const char* Caption;
    };
    // The rows build on each other. Full logging needs logging on, so the first Ctrl+Alt+F does
    // nothing. An extra Shift or a missing Alt is ignored too. Ctrl+Alt+T then turns logging on, F
    // adds full logging, and the next T clears both. The last T brings back plain logging only, so
    // the full setting is not remembered.
    const Step steps[] = {
        {CtrlAlt, Qt::Key_F, false, false, "About Quorvel Sorvane"},
        {CtrlAlt | Qt::ShiftModifier, Qt::Key_T, false, false, "About Quorvel Sorvane"},
        {Qt::ControlModifier, Qt::Key_T, false, false, "About Quorvel Sorvane"},
        {CtrlAlt, Qt::Key_T, true, false, "About Quorvel Sorvane (Logging)"},
        {CtrlAlt, Qt::Key_F, true, true, "About Quorvel Sorvane (Full Logging)"},
        {CtrlAlt, Qt::Key_T, false, false, "About Quorvel Sorvane"},
        {CtrlAlt, Qt::Key_T, true, false, "About Quorvel Sorvane (Logging)"},
    };
    RecordingLoggingTargets targets;
    // Registered for this test only. The targets are declared first, so they are destroyed after
    // the registration has ended.
    TScopedService<IInterfaceLoggingTargets> targetsScope(&targets);
    for (const Step& s : steps) {
        // Remembered before the key so that an ignored key can be told from one that changed a
        // switch.
        const size_t applied = targets.Applied.size();
        Press(s.Modifiers, s.Key);
        EXPECT_EQ(bool(G_LoggingOn), s.Logging) << s.Caption;
        EXPECT_EQ(bool(G_FullLoggingOn), s.Full) << s.Caption;
        EXPECT_EQ(Form.windowTitle(), s.Caption);
        // A switch that changed reaches the interfaces at once; the trace log follows it.
        if (targets.Applied.size() == applied) continue;
        EXPECT_EQ(targets.Applied.back(), GP_InterfaceLoggingFor(s.Logging, s.Full)) << s.Caption;
        // The trace log is open whenever logging is on, whether full or not.
        EXPECT_EQ(bool(G_TraceLogOpen), s.Logging) << s.Caption;
    }
    // Of the seven keys only the last four change a switch; the three ignored ones must not hand
    // anything out.
    EXPECT_EQ(targets.Applied.size(), 4u);
}

// The answers are read from the public fields at each call, so the test can change them between
// two clicks on the same notice.
class FakeLogoutChecks final : public ILogoutChecks {
public:
    bool ActiveOrHeldCalls() override { return Calls; }
    bool RestrictedLogout() override { return Restricted; }
    int32_t IgnorePendingChanges() override { return PendingAnswer; }
    bool Calls = false, Restricted = false;
    // With 6 the logout goes through, with 7 it is refused; the test uses both.
    int32_t PendingAnswer = 6;
};

TEST_F(DialogTest, PhoneSettingsNoticeClosesOnlyByLogout) {
    FakeLogoutChecks checks;
    TChangedPhoneSettingsForm notice(checks);
    notice.SetEnvironment(strDO_NOT_DISTURB_SET);
    EXPECT_EQ(notice.ReasonLabel()->text(), "Your phone has been set to do not disturb.");
    EXPECT_TRUE(notice.DoNotDisturbPicture());
    notice.show();
    SaveScreen(notice, QStringLiteral("phone-settings-changed"));
    // Alt+F4, a direct close() and Escape are tried in turn. Escape needs its own check because
    // QDialog normally turns it into a reject rather than a close.
    QTest::keyClick(&notice, Qt::Key_F4, Qt::AltModifier);
    notice.close();
    EXPECT_TRUE(notice.isVisible());
    QTest::keyClick(&notice, Qt::Key_Escape);
    EXPECT_TRUE(notice.isVisible());
    // Each logout refusal keeps it open.
    checks.Calls = true;
    notice.LogoutButtonClick();
    // Each condition is reset before the next is set, so every refusal has a single cause.
    checks.Calls = false;
    checks.Restricted = true;
    notice.LogoutButtonClick();
    checks.Restricted = false;
    checks.PendingAnswer = 7;
    notice.LogoutButtonClick();
    EXPECT_TRUE(notice.isVisible());
    checks.PendingAnswer = 6;
    QTest::mouseClick(notice.LogoutButton(), Qt::LeftButton);
    EXPECT_FALSE(notice.isVisible());
    EXPECT_EQ(notice.result(), QDialog::Accepted);
    // A close by the session after the notice was shown again.
    notice.SetEnvironment(strCALL_FORWARDING_SET);
    EXPECT_FALSE(notice.DoNotDisturbPicture());
    notice.show();
    // The same close() that was refused at the start now works. The accepted logout stays in force
    // even though SetEnvironment and show() have run since.
    notice.close();
    EXPECT_FALSE(notice.isVisible());
}

QString Digits(const QString& raw) {
    return ReturnNumericOnlyString(raw);
}

TEST(ClickToCall, LinksAndTheirNumbers) {
    struct Case {
        const char* Text;
        bool Valid;
        const char* Number;
    };
    // Valid depends on the prefix alone, in any letter case, so "tel:" is valid with no number
    // behind it. Spaces and the plus sign stay in the number, while hyphens, dots and letters are
    // dropped: "01632-960.002" becomes "01632960002" and "someone" becomes empty.
    const Case cases[] = {{"tel:+44 1632 960001", true, "+44 1632 960001"},
                          {"TEL:2001", true, "2001"},
                          {"CallTo:01632-960.002", true, "01632960002"},
                          {"tel:", true, ""},
                          {"callto:someone", true, ""},
                          {"sip:2001", false, ""},
                          {"2001", false, ""}};
    QStringList log;
    // One handler takes all rows, so "tel:" must replace the number left by the CallTo row with an
    // empty one.
    TClickToCallHandler handler(Digits, [&](const QString& line) { log << line; }, true, {});
    for (const Case& c : cases) {
        EXPECT_EQ(handler.ProcessRawData(QString::fromLatin1(c.Text)), c.Valid) << c.Text;
        EXPECT_EQ(handler.Number(), c.Number) << c.Text;
        EXPECT_EQ(handler.HasNumber(), *c.Number != 0) << c.Text;
    }
    EXPECT_EQ(log.first(), "\"TClickToCallHandler.ProcessRawData\",\"Data:tel:+44 1632 960001\"");
    // Only the first parameter of a valid format counts, also with an empty number.
    TClickToCallHandler first(
        Digits, [](const QString&) {}, false,
        {QStringLiteral("/x"), QStringLiteral("callto:nobody"), QStringLiteral("tel:2001")});
    // "/x" has no valid format and is passed over. "callto:nobody" is valid and settles the matter
    // with an empty number, so "tel:2001" is never used.
    EXPECT_FALSE(first.HasNumber());
    // Both callbacks are required, and an empty one is refused at construction instead of failing
    // at its first use.
    EXPECT_THROW(TClickToCallHandler(nullptr, [](const QString&) {}, false, {}), std::invalid_argument);
    EXPECT_THROW(TClickToCallHandler(Digits, nullptr, false, {}), std::invalid_argument);
}

TEST(ClickToCall, HandOverRecordIsReadWithinItsLength) {
    TClickToCallHandler handler(Digits, [](const QString&) {}, false, {});
    TClickToCallCopyData record = TClickToCallHandler::MakeCopyData(QStringLiteral("tel:2001"));
    // The text travels as two bytes for each character without a terminator: 8 characters make 16
    // bytes.
    ASSERT_EQ(record.Data.size(), 16);
    // The length is given because the literal contains zero bytes, at which QByteArray would
    // otherwise stop. The low byte of each character comes first.
    EXPECT_EQ(record.Data.left(4), QByteArray("t\0e\0", 4));
    EXPECT_TRUE(handler.ProcessCopyData(&record));
    EXPECT_EQ(handler.Number(), "2001");
    // Bytes past the length are not read; an odd last byte is no character.
    record.Data = TClickToCallHandler::MakeCopyData(QStringLiteral("tel:20")).Data + QByteArray("3", 1);
    // "tel:20" makes 12 bytes and the added one 13. Six whole characters are read and the 13th
    // byte is dropped.
    EXPECT_TRUE(handler.ProcessCopyData(&record));
    EXPECT_EQ(handler.Number(), "20");
    // The data stays valid and only the Id differs, so the refusal can come from nothing else. A
    // foreign record returns false, whereas a null one throws.
    TClickToCallCopyData other = record;
    other.Id += 1;
    EXPECT_FALSE(handler.ProcessCopyData(&other));
    EXPECT_THROW(handler.ProcessCopyData(nullptr), std::invalid_argument);
}

TEST_F(DialogTest, ClickToCallDialogButtonsAndResult) {
    const std::array<QString, 6> captions{QStringLiteral("Call"),
                                          QStringLiteral("Consult"),
                                          QStringLiteral("Blind Transfer"),
                                          QStringLiteral("Start Conference"),
                                          QStringLiteral("Add To Conference"),
                                          QStringLiteral("Cancel")};
    struct Case {
        TClickToCallType Type;
        // Object names in the order of the dialog's children; the list comparison fails on a
        // different order as well as on a missing or extra button.
        QStringList Buttons;
        const char* Press;
        TClickToCallModalResult Result;
    };
    const Case cases[] = {
        {ctctMake, {"ctcmrCall", "ctcmrCancel"}, "ctcmrCall", ctcmrCall},
        {ctctTransfer,
         {"ctcmrConsult", "ctcmrBlind", "ctcmrStartConference", "ctcmrCancel"},
         "ctcmrBlind",
         ctcmrBlind},
        {ctctConference, {"ctcmrAddConference", "ctcmrCancel"}, "ctcmrCancel", ctcmrCancel},
        {ctctMake, {"ctcmrCall", "ctcmrCancel"}, nullptr, ctcmrCancel}, // closed by the window
    };
    for (const Case& c : cases) {
        // ShowModal leaves the handler without a number, so each case needs a new one.
        TClickToCallHandler handler(Digits, [](const QString&) {}, false, {QStringLiteral("tel:2001")});
        // Has to be set up before ShowModal, which does not return until the dialog has ended. The
        // captured references are still valid then, because the function runs inside that call.
        WhenModal([&](QWidget* modal) {
            QStringList buttons;
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                buttons << button->objectName();
            EXPECT_EQ(buttons, c.Buttons);
            if (c.Type == ctctTransfer) SaveScreen(*modal, QStringLiteral("click-to-call"));
            if (c.Press)
                QTest::mouseClick(modal->findChild<QPushButton*>(QLatin1String(c.Press)), Qt::LeftButton);
            else
                modal->close();
        });
        const TClickToCallResult result =
            handler.ShowModal(captions, QStringLiteral("What would you like to do?"),
                              QStringLiteral("What would you like to do with this number?"), c.Type);
        EXPECT_EQ(result.Result, c.Result);
        // A cancelled dialog hands back no number, whether by its button or by closing the window,
        // so a caller cannot dial by mistake.
        EXPECT_EQ(result.Number, c.Result == ctcmrCancel ? QString() : QStringLiteral("2001"));
        EXPECT_FALSE(handler.HasNumber());
    }
}

} // namespace
