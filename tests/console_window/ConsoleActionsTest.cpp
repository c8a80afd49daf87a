// The main window's actions: every name with its short cut, and the key sequences two actions share.

#include "console_window/ConsoleActions.h"

#include "TestSupport.h"

#include <QAction>
#include <QMainWindow>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

// The short cuts the window sets at start-up, written out from the window's table of them.
const std::map<QString, QString> kExpectedShortCuts = {
    {"FileLoginAction", "Ctrl+I"},
    {"FileLogoutAction", "Ctrl+O"},
    {"ContactsAddContactAction", "Ctrl+T"},
    {"ContactsDeleteContactAction", "Ctrl+D"},
    {"AddSpeedAction", "Alt+F6"},
    {"EditSpeedDialAction", "Alt+S"},
    {"DeleteSpeedDialAction", "Alt+D"},
    {"ViewDisplaySalutationAction", "Ctrl+F7"},
    {"OperatorUnavailableAction", "F10"},
    {"QueueUnavailableAction", "Ctrl+F10"},
    {"ContactsNotesAction", "Ctrl+N"},
    {"ContactsSendEMailAction", "Ctrl+M"},
    {"ConnectionPrimaryServerAction", "Ctrl+Alt+P"},
    {"ConnectionAlternateServerAction", "Ctrl+Alt+A"},
    {"CallControlPageAction", "Alt+P"},
    {"SendSMSAction", "Ctrl+S"},
    {"RetractLastPageMsgAction", "Ctrl+L"},
    {"RetrieveLastXFerCallAction", "Ctrl+R"},
    {"MuteAction", "Ctrl+Q"},
    {"viewCalenderAction", "Ctrl+L"},
    {"sendInstantMessageAction", "Ctrl+I"},
    {"DisplaySerialCallsAction", "Shift+F5"},
    {"ResetLayoutAction", "Alt+Backspace"},
    {"DirectoryLateralSearchAction", "Ctrl+F2"},
    {"PDGSharingAction", "Ctrl+H"},
    {"ChangePassphraseAction", "Ctrl+P"},
};

// A sample of the other names, across the groups, that must exist without a short cut.
const char* const kSomeOtherNames[] = {"TopLevelFileAction",
                                       "Action1",
                                       "FileExitAction",
                                       "HelpContentsAction",
                                       "CallControlBLFAnswerAction",
                                       "QueuedCallsHoldAnswerNextAction",
                                       "SerialCall_CallHistory_Action",
                                       "DirectoryViewAltNosPresenceAction",
                                       "ContactProperties_CallHistory_Action",
                                       "OptionsPreferencesAction"};

class ConsoleActions : public ::testing::Test {
protected:
    void SetUp() override {
        // The key handling alone: the actions this platform cannot offer are not held here.
        FRegistry = new TConsoleActionRegistry(&FWindow, false);
        FWindow.resize(400, 300);
        FWindow.show();
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    }
    QMainWindow FWindow;
    TConsoleActionRegistry* FRegistry = nullptr;
};

TEST_F(ConsoleActions, EveryNameIsOneActionWithItsShortCut) {
    std::set<QString> names;
    for (const TActionDefinition& definition : GP_ConsoleActionDefinitions()) {
        const QString name = QString::fromLatin1(definition.Name);
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name.toStdString();
        QAction* action = FRegistry->Action(name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        EXPECT_EQ(action->objectName(), name);
        const auto expected = kExpectedShortCuts.find(name);
        const QString shortCut = FRegistry->ShortCut(name).toString(QKeySequence::PortableText);
        EXPECT_EQ(shortCut, expected == kExpectedShortCuts.end() ? QString() : expected->second)
            << name.toStdString();
    }
    // 124 actions, 11 menu headers, the exit and the help contents actions.
    EXPECT_EQ(names.size(), 137u);
    for (const auto& [name, keys] : kExpectedShortCuts)
        EXPECT_TRUE(names.count(name)) << name.toStdString();
    for (const char* name : kSomeOtherNames)
        EXPECT_TRUE(names.count(QString::fromLatin1(name))) << name;
    EXPECT_EQ(FRegistry->Action("TopLevelFileAction")->text(), QStringLiteral("&File"));
    // The call-control buttons carry the operator's words, not the actions' names.
    const std::pair<const char*, const char*> captions[] = {{"CallControlAnswerAction", "Answer"},
                                                            {"CallControlHoldAction", "Hold"},
                                                            {"CallControlRetrieveAction", "Retrieve"},
                                                            {"QueuedCallsAnswerNextAction", "Answer Next"},
                                                            {"MuteAction", "Mute"}};
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(FRegistry->Action(name)->text(), QString::fromLatin1(caption)) << name;
}

// Qt runs neither of two actions on one key sequence: a shared sequence is one shortcut of the window,
// and no action carries it itself.
TEST_F(ConsoleActions, SharedSequencesAreOneShortcutOfTheWindow) {
    for (const char* keys : {"Ctrl+I", "Ctrl+L"}) {
        const QKeySequence sequence(QString::fromLatin1(keys));
        ASSERT_NE(FRegistry->SharedShortcut(sequence), nullptr) << keys;
        for (QAction* action : FRegistry->Actions())
            EXPECT_NE(action->shortcut(), sequence) << action->objectName().toStdString();
    }
    EXPECT_EQ(FRegistry->SharedShortcut(QKeySequence(QStringLiteral("Ctrl+O"))), nullptr);
    EXPECT_EQ(FRegistry->Action("FileLogoutAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
}

struct TSharedKeyCase {
    const char* Keys;
    bool LoginEnabled;
    bool InstantMessageEnabled;
    bool RetractEnabled;
    const char* Runs; // nullptr: nothing runs
};

// Ctrl+I logs in while the login action is enabled and opens the instant message otherwise; Ctrl+L
// reaches the first of its actions only, as the window's action order decides.
const TSharedKeyCase kSharedKeyCases[] = {
    {"Ctrl+I", true, true, true, "FileLoginAction"},
    {"Ctrl+I", false, true, true, "sendInstantMessageAction"},
    {"Ctrl+I", false, false, true, nullptr},
    {"Ctrl+L", true, true, true, "RetractLastPageMsgAction"},
    {"Ctrl+L", true, true, false, nullptr},
};

TEST_F(ConsoleActions, KeyFilterDecidesWhichActionASharedKeyRuns) {
    const QStringList watched = {"FileLoginAction", "sendInstantMessageAction", "RetractLastPageMsgAction",
                                 "viewCalenderAction"};
    for (const TSharedKeyCase& test : kSharedKeyCases) {
        FRegistry->Action("FileLoginAction")->setEnabled(test.LoginEnabled);
        FRegistry->Action("sendInstantMessageAction")->setEnabled(test.InstantMessageEnabled);
        FRegistry->Action("RetractLastPageMsgAction")->setEnabled(test.RetractEnabled);
        std::map<QString, int> runs;
        std::vector<QMetaObject::Connection> connections;
        for (const QString& name : watched)
            connections.push_back(QObject::connect(FRegistry->Action(name), &QAction::triggered,
                                                   [&runs, name] { ++runs[name]; }));
        const QKeySequence sequence(QString::fromLatin1(test.Keys));
        QTest::keySequence(&FWindow, sequence);
        for (const auto& connection : connections)
            QObject::disconnect(connection);

        std::map<QString, int> expected;
        if (test.Runs) expected[QString::fromLatin1(test.Runs)] = 1;
        EXPECT_EQ(runs, expected) << test.Keys << " login " << test.LoginEnabled << " im "
                                  << test.InstantMessageEnabled << " retract " << test.RetractEnabled;
    }
}

TEST_F(ConsoleActions, ANewShortCutOnATakenSequenceBecomesShared) {
    FRegistry->SetShortCut(QStringLiteral("MuteAction"), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_NE(FRegistry->SharedShortcut(QKeySequence(QStringLiteral("Ctrl+O"))), nullptr);
    EXPECT_TRUE(FRegistry->Action("FileLogoutAction")->shortcut().isEmpty());
    // Mute left Ctrl+Q, which is no one's now.
    EXPECT_EQ(FRegistry->ShortCut(QStringLiteral("MuteAction")), QKeySequence(QStringLiteral("Ctrl+O")));

    FRegistry->SetShortCut(QStringLiteral("MuteAction"), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(FRegistry->SharedShortcut(QKeySequence(QStringLiteral("Ctrl+O"))), nullptr);
    EXPECT_EQ(FRegistry->Action("FileLogoutAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(FRegistry->Action("MuteAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
}

} // namespace
