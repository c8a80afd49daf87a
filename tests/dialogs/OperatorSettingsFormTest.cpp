// The Preferences dialog against a recording host: which pages a session gets, a table of options changed
// and applied into the stores, refusals that apply nothing, and a picture of every page.

#include "DialogsTestSupport.h"

#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "dialogs/OperatorSettingsForm.h"
#include "settings/DBUserPreferences.h"
#include "settings/DisplayColumnCatalogue.h"
#include "settings/PreferenceServices.h"
#include "support/TraceLogCapture.h"

#include "core/gui/CtrlGrid.h"
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>

#include <set>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using namespace dialogstest;

// Runs the Preferences form against a host that notes its calls as text. The fixture gives each
// test a new preference store and a session with most rights; a test adjusts these first, then
// Open builds and loads the form. Controls are found by object name and changed, the form is
// applied, and the results are read from the global stores, the host's calls and the recorded
// message boxes. Column captions, secondary sorts and the logging flag live outside the fixture,
// so tests that change them put them back.
class RecordingSettingsHost final : public IOperatorSettingsHost {
public:
    // Hands out a copy, so a later change of Facts reaches a form only when it asks again.
    TSettingsSession Session() const override { return Facts; }
    // The step is noted as its number and the flags below as 1 or 0, which is how the tests look
    // them up, as in SetAutoUnavailableTimer(1).
    void ApplyFontSize(TFontSizeStyle step) override {
        Calls << QStringLiteral("ApplyFontSize(%1)").arg(step);
    }
    void SetAutoUnavailableTimer(bool enable) override {
        Calls << QStringLiteral("SetAutoUnavailableTimer(%1)").arg(enable);
    }
    void UpdateUnavailableColour() override { Calls << QStringLiteral("UpdateUnavailableColour"); }
    void SetSearchActions(bool andChecked, bool phonetic, bool andEnabled) override {
        Calls << QStringLiteral("SetSearchActions(%1,%2,%3)").arg(andChecked).arg(phonetic).arg(andEnabled);
    }
    void SetQueuesSorted(bool sorted) override { Calls << QStringLiteral("SetQueuesSorted(%1)").arg(sorted); }
    // The overrides with empty bodies leave no entry, so an empty Calls list does not rule these
    // calls out.
    void RefreshCallLists() override {}
    void RefreshParkArea(bool swap) override { Calls << QStringLiteral("RefreshParkArea(%1)").arg(swap); }
    void ProcessCallParkDisplay(bool) override {}
    void SetAutoDialDelay(int32_t ms) override { Calls << QStringLiteral("SetAutoDialDelay(%1)").arg(ms); }
    void LoggingChanged() override { Calls << QStringLiteral("LoggingChanged"); }
    void RefreshDirectory() override {}
    void SetContactSideBarVisible(bool) override {}
    bool HasDirectoryPreferences() const override { return DirectoryPreferences; }
    bool KeepSearchResults() const override { return Keep; }
    // The request is noted but Keep stays as it was, so a form opened later would still be told
    // the old value.
    void SetKeepSearchResults(bool keep) override {
        Calls << QStringLiteral("SetKeepSearchResults(%1)").arg(keep);
    }

    // Off unless a test turns it on; the "Retain existing directory search" box is greyed while it
    // is off.
    bool DirectoryPreferences = false;
    bool Keep = true;
    TSettingsSession Facts;
    QStringList Calls;
};

// Starts from a logged-in operator with wide rights, so a test has to state only what differs,
// mostly by taking a right away or adding a feature.
class OperatorSettings : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A new store for each test keeps applied options from reaching the next one.
        G_DBUserPreferences = std::make_unique<TDBUserPreferences>();
        Host.Facts.LoggedIn = true;
        Host.Facts.PreferencesRight = true;
        Host.Facts.CanViewContacts = true;
        Host.Facts.CallParkFeature = true;
        Host.Facts.PersonalCallParkAvailable = true;
        Host.Facts.AutoUnavailableEnabled = true;
        Host.Facts.UnavailableColourRight = true;
        Host.Facts.LateralSearchAvailable = true;
        Host.Facts.HasSubscribers = true;
        Host.Facts.AutoVoiceRecordOn = true;
        // Leaves the Field Headers page out of the list; the tests of renamed headers turn it on
        // before Open.
        Qelcfg->AllowColumnNameChange = false;
        Host.Facts.PresenceAvailable = Host.Facts.PresenceAvailableOverride = Host.Facts.ValidPresenceDriver =
            true;
    }
    void TearDown() override {
        // Released before the base fixture is torn down, the reverse of the order in SetUp.
        G_DBUserPreferences.reset();
        DialogTest::TearDown();
    }

    // Loads the form from the facts and stores as they are at this moment, so they must be set
    // beforehand. The caller owns the form, and a second call shows what a newly opened dialog
    // would show.
    std::unique_ptr<TOperatorSettingsForm> Open() {
        auto form = std::make_unique<TOperatorSettingsForm>(Host);
        form->SetEnvironment();
        return form;
    }
    // Keeps the order of the list, so comparing the result checks the sequence of the pages as
    // well as their presence.
    static QStringList Captions(const TOperatorSettingsForm& form) {
        QStringList captions;
        for (TSettingsPage* page : form.ListedPages())
            captions << page->Caption();
        return captions;
    }
    // Finds a child of the form by object name. A missing one is reported by name and returned as
    // null, because ASSERT_NE cannot be used in a function that returns a value.
    template <class T> static T* Find(TOperatorSettingsForm& form, const char* name) {
        T* widget = form.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    RecordingForms Forms;
    RecordingSettingsHost Host;
};

TEST_F(OperatorSettings, TheSessionDecidesWhichPagesAreListed) {
    {
        auto form = Open();
        EXPECT_EQ(Captions(*form),
                  (QStringList{"General", "Display", "Presence", "Dialling", "Call Transfers", "Call Park",
                               "Mute", "Call Recording", "Tones", "Queued Calls", "Advanced",
                               "Secondary Sort", "Filter Search", "Security"}));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Preferences"));
        EXPECT_FALSE(form->ApplyButton()->isEnabled());
    }
    // Logged out, only the login switches are offered.
    Host.Facts.LoggedIn = false;
    // The other rights from SetUp are still set, so the single page left does not come from
    // clearing them all.
    Host.Facts.CanViewContacts = false;
    auto form = Open();
    EXPECT_EQ(Captions(*form), QStringList{"Security"});
}

// Each row changes one control and names the stored value it must reach.
struct TOptionCase {
    // The object name of the control, also printed when the row fails.
    const char* Control;
    std::function<void(QWidget*)> Change;
    // Called after Apply, so it has to be a function: a value worked out while the table is built
    // would show the store before the change.
    std::function<bool()> Stored;
};

TEST_F(OperatorSettings, EachOptionChangedReachesItsPreferenceOnApply) {
    // Serves check boxes and radio buttons alike through their common base class. The line edits
    // are no buttons and need a function of their own.
    auto click = [](QWidget* w) { static_cast<QAbstractButton*>(w)->click(); };
    TDBUserPreferences& p = *G_DBUserPreferences;
    // Auto Dial without a delay makes the form refuse everything, so it is switched off to keep
    // that rule away from the table.
    p.AutoDial = false;
    // A click turns a check box over, so a condition with "!" belongs to an option that starts on
    // and one without it to an option that starts off. A clicked radio button becomes the choice,
    // whatever was selected before.
    const std::vector<TOptionCase> cases = {
        {"PopupOnQueuedCallsCheckBox", click, [&] { return !p.PopupOnQueuedCalls; }},
        {"AutoMinimizeCheckBox", click, [&] { return p.AutoMinimize; }},
        {"AutoUnavailableCheckBox", click, [&] { return p.AutoUnavailable; }},
        {"SMSDisplayNameEdit",
         [](QWidget* w) {
             static_cast<QLineEdit*>(w)->setText(QStringLiteral("Reception"));
             // Qt sends textEdited for typing but not for setText, so it is emitted by hand to
             // make the change count as an edit by the user.
             emit static_cast<QLineEdit*>(w)->textEdited(QStringLiteral("Reception"));
         },
         [&] { return p.SMSDisplayName == QLatin1String("Reception"); }},
        {"ShowRoutingTagCheckBox", click, [&] { return !p.ShowCallRoutingTag; }},
        {"DisplayDragImageCheckBox", click, [&] { return !p.DisplayDragImage; }},
        {"EnableBLFCheckBox", click, [&] { return !p.OnDemandBLFEnabled; }},
        {"PerformConsultXFerRadioButton", click, [&] { return !p.PerformBlindXFerOnDragDrop; }},
        {"ShowAllParkDevicesCheckBox", click, [&] { return !p.AfterParkShowAllParkDevices; }},
        {"AutoMuteNumericKeypressCheckBox", click, [&] { return p.AutoMuteOnNumerics; }},
        {"RecordExternalCallsRadioButton", click, [&] { return p.CallRecording == armExternal; }},
        {"NoTonesCheckBox", click, [&] { return p.NoTones; }},
        {"VoicemailPrefixFilterAlignEdit",
         [](QWidget* w) {
             static_cast<QLineEdit*>(w)->setText(QStringLiteral("*9#"));
             emit static_cast<QLineEdit*>(w)->textEdited(QStringLiteral("*9#"));
         },
         [&] { return p.VoicemailPrefix == QLatin1String("*9#"); }},
        {"FilterSearchEnterRadioButton", click, [&] { return p.EnterStartsSearch && !p.DelaySearch; }},
        {"LikeMatchesCheckBox", click, [&] { return !p.AccuracyLike; }},
    };
    auto form = Open();
    // All rows are changed in one dialog and applied together, so a row added here must not undo
    // or forbid another.
    for (const TOptionCase& row : cases)
        row.Change(Find<QWidget>(*form, row.Control));
    EXPECT_TRUE(form->ApplyButton()->isEnabled());
    form->ApplyBtnClick();
    EXPECT_FALSE(form->ApplyButton()->isEnabled());
    for (const TOptionCase& row : cases)
        EXPECT_TRUE(row.Stored()) << row.Control;
    // A message box would mean that something was refused; its text is printed to show what.
    EXPECT_TRUE(Forms.Dialogs.isEmpty()) << Forms.Dialogs.join('|').toStdString();
    // No row touches the font size, yet the host is told: an apply passes on more than the edited
    // options.
    EXPECT_TRUE(Host.Calls.contains(QStringLiteral("ApplyFontSize(0)")));
    EXPECT_TRUE(Host.Calls.contains(QStringLiteral("SetAutoUnavailableTimer(1)")));
    EXPECT_TRUE(Host.Calls.contains(QStringLiteral("RefreshParkArea(0)")));
}

TEST_F(OperatorSettings, IdleDelayShowsTheNearestChoiceAndStoresIt) {
    G_DBUserPreferences->AutoUnavailable = true;
    // Twenty minutes is not among the choices, so the box shows "5 minutes". Applying stores what
    // is shown, 5 × 60 = 300, though nothing was edited.
    G_DBUserPreferences->AutoUnavailableDelaySeconds = 1200;
    auto form = Open();
    auto* delay = Find<QComboBox>(*form, "AutoUnavailableDelayComboBox");
    EXPECT_EQ(delay->currentText(), QStringLiteral("5 minutes"));
    form->ApplyChanges();
    EXPECT_EQ(G_DBUserPreferences->AutoUnavailableDelaySeconds, 300);
}

// Ticking Auto Dial with the slider at no delay is refused on the new state of the box, and a refusal
// applies nothing of the dialog, not even the steps before it.
TEST_F(OperatorSettings, AutoDialWithNoDelayIsRefusedAndNothingIsApplied) {
    G_DBUserPreferences->AutoDial = false;
    auto form = Open();
    // An unrelated change, made to see that the refusal holds it back too.
    Find<QCheckBox>(*form, "AutoMinimizeCheckBox")->click();
    Find<QCheckBox>(*form, "AutoDialCheckBox")->click();
    auto* slider = Find<QSlider>(*form, "DialDelayBar");
    // The slider runs backwards: its maximum means no delay, and further down 8750 gives 1250 ms,
    // the two adding up to 10000.
    slider->setValue(slider->maximum());
    EXPECT_FALSE(form->ApplyChanges());
    EXPECT_EQ(Forms.Dialogs, QStringList{strCANNOT_HAVE_AUTO_DIAL_DELAY_FOR_ZERO_SECONDS});
    // The refusal brings up the page with the control at fault.
    EXPECT_EQ(form->ActivePage()->Caption(), QStringLiteral("Dialling"));
    EXPECT_FALSE(G_DBUserPreferences->AutoDial);
    EXPECT_FALSE(G_DBUserPreferences->AutoMinimize);
    // An apply that goes through notifies the host, so an empty list shows that the check comes
    // before the first step.
    EXPECT_TRUE(Host.Calls.isEmpty());
    // A delay of a second and a quarter passes and is stored.
    slider->setValue(8750);
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("DialDelayLabel"))->text(),
              QStringLiteral("1.25 Seconds"));
    // The same form is applied again: the refusal left the edits in place, and only the slider had
    // to move.
    EXPECT_TRUE(form->ApplyChanges());
    EXPECT_TRUE(G_DBUserPreferences->AutoDial);
    EXPECT_EQ(G_DBUserPreferences->AutoDialDelay, 1250);
    EXPECT_TRUE(Host.Calls.contains(QStringLiteral("SetAutoDialDelay(1250)")));
}

TEST_F(OperatorSettings, ANoAnswerToTheTimeoutQuestionKeepsThePreviousChoice) {
    G_DBUserPreferences->DirectTransfer = dtmOff; // "All calls"
    auto form = Open();
    // Set before the click, because the question is asked and answered while the click is being
    // handled.
    Forms.Answer = 7; // No
    Find<QRadioButton>(*form, "TimeoutNoCallsRadioButton")->click();
    ASSERT_EQ(Forms.Dialogs.size(), 1);
    EXPECT_TRUE(Forms.Dialogs[0].startsWith(strNO_CALLS_WILL_TIMEOUT));
    // The click had already moved the selection, so the answer No has to move it back.
    EXPECT_TRUE(Find<QRadioButton>(*form, "TimeoutAllCallsRadioButton")->isChecked());
    Forms.Answer = 6; // Yes
    Find<QRadioButton>(*form, "TimeoutIntCallsRadioButton")->click();
    form->ApplyChanges();
    // The store names the other side of the choice: letting all calls time out is dtmOff, letting
    // internal calls time out is dtmExternal.
    EXPECT_EQ(G_DBUserPreferences->DirectTransfer, dtmExternal);
}

TEST_F(OperatorSettings, AndSearchingMovesTheKeyPressChoiceToTheDelayAndBack) {
    Host.Facts.DownloadType = QStringLiteral("DIRECT");
    Host.Facts.ANDSearchAvailable = true;
    G_DBUserPreferences->UseANDSearching = false;
    // With neither Enter nor a delay starting the search, the key press choice is the one left, as
    // the assertion below confirms.
    G_DBUserPreferences->EnterStartsSearch = G_DBUserPreferences->DelaySearch = false;
    auto form = Open();
    auto* keyPress = Find<QRadioButton>(*form, "KeypressSearchRadioButton");
    ASSERT_TRUE(keyPress->isChecked());
    auto* andBox = Find<QCheckBox>(*form, "AndSearchingCheckBox");
    andBox->click();
    // The key press choice cannot be used with AND searching, so the selection moves to the delay
    // before that button is greyed.
    EXPECT_TRUE(Find<QRadioButton>(*form, "DelaySearchRadioButton")->isChecked());
    EXPECT_FALSE(keyPress->isEnabled());
    andBox->click();
    // Turning AND searching off restores the earlier selection and does not merely enable the
    // button again.
    EXPECT_TRUE(keyPress->isChecked());
}

// "Retain existing directory search" goes to the directory preferences, and is greyed without them.
TEST_F(OperatorSettings, RetainSearchReachesTheDirectoryPreferences) {
    {
        auto form = Open();
        EXPECT_FALSE(Find<QCheckBox>(*form, "RetainSearchCheckBox")->isEnabled());
    }
    Host.DirectoryPreferences = true;
    auto form = Open();
    auto* retain = Find<QCheckBox>(*form, "RetainSearchCheckBox");
    EXPECT_TRUE(retain->isChecked());
    EXPECT_TRUE(form->ApplyChanges());
    // The box comes up ticked because the host reports Keep as true, so applying it untouched must
    // not send a 0.
    EXPECT_FALSE(Host.Calls.contains(QStringLiteral("SetKeepSearchResults(0)")));
    retain->click();
    EXPECT_TRUE(form->ApplyChanges());
    EXPECT_TRUE(Host.Calls.contains(QStringLiteral("SetKeepSearchResults(0)")));
}

TEST_F(OperatorSettings, SecurityAndLoggingAreWrittenToTheCurrentUserSettings) {
    // The Security page remains without a login, so its switches must be stored in that state too.
    Host.Facts.LoggedIn = false;
    QelStartupCfg->UseExistingLoginName = true;
    QelStartupCfg->UserName = QStringLiteral("alice");
    auto form = Open();
    Find<QCheckBox>(*form, "RememberLoginNameCheckBox")->click();
    Find<QCheckBox>(*form, "ShowLoginWindowCheckBox")->click();
    // Read after the click and before the apply, so the comparison below also shows that the click
    // alone writes nothing.
    const bool showLogin = QelStartupCfg->ShowLoginWindowOnStartup;
    EXPECT_TRUE(form->ApplyChanges());
    EXPECT_FALSE(QelStartupCfg->UseExistingLoginName);
    // Switching the remembering off erases the stored name as well, not just the flag.
    EXPECT_TRUE(QelStartupCfg->UserName.isEmpty());
    EXPECT_NE(QelStartupCfg->ShowLoginWindowOnStartup, showLogin);
}

// The logging switches are offered only while the trace log runs, and written only then.
TEST_F(OperatorSettings, LoggingSwitchesAreWrittenWhileThePageIsOffered) {
    // The logging flag belongs to the whole program, so its value is kept and restored at the end.
    const bool wasLogging = G_LoggingOn;
    G_LoggingOn = false;
    QelStartupCfg->FullLoggingOn = true;
    {
        auto form = Open();
        EXPECT_FALSE(Captions(*form).contains(QStringLiteral("Logging")));
        // The box exists although its page is not listed, so it can still be clicked; the apply
        // must pass over it and leave the stored true alone.
        Find<QCheckBox>(*form, "ServerCommsLoggingCheckBox")->click();
        EXPECT_TRUE(form->ApplyChanges());
        EXPECT_TRUE(QelStartupCfg->FullLoggingOn);
    }
    G_LoggingOn = true;
    auto form = Open();
    EXPECT_TRUE(Captions(*form).contains(QStringLiteral("Logging")));
    // The "Database" switch belongs to the direct download type only.
    EXPECT_TRUE(Find<QCheckBox>(*form, "DBLoggingCheckBox")->isHidden());
    Find<QCheckBox>(*form, "ServerCommsLoggingCheckBox")->click();
    EXPECT_TRUE(form->ApplyChanges());
    // The same click as before now reaches the store, the listed page being the difference.
    EXPECT_FALSE(QelStartupCfg->FullLoggingOn);
    EXPECT_TRUE(Host.Calls.contains(QStringLiteral("LoggingChanged")));
    QelStartupCfg->SetFullLoggingOn(false);
    G_LoggingOn = wasLogging;
}

// "Enable Status" is offered while presence could be available, whatever the operator's own choice, and
// some presence source has a driver; hidden, the trace log says why.
TEST_F(OperatorSettings, AHiddenPresenceSwitchLogsWhy) {
    struct TCase {
        const char* Name;
        // The last flag goes into PresenceAvailableOverride. PresenceAvailable stays true from
        // SetUp in each row, so it cannot be what hides the box.
        bool CanViewContacts, AllSourcesDisabled, ValidDriver, AvailableRegardless;
        const char* Reason; // nullptr: offered
    };
    // Each hidden row has one cause to report. In the last one directories, sources and driver are
    // in order and just the availability is missing, which the log calls "Unknown".
    const TCase cases[] = {
        {"offered", true, false, true, true, nullptr},
        {"no directories", false, false, true, false,
         "User doesn't have permission to use Internal Directories"},
        {"all sources off", true, true, true, false,
         "All Presence engines are disabled in the local config file"},
        {"no driver", true, false, false, true, "No valid presence driver configuration found"},
        {"otherwise", true, false, true, false, "Unknown"},
    };
    // Declared before the log, so the directory is removed after the log object is gone.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    testsupport::TraceLogCapture log;
    // A fatal failure inside a helper ends only the helper; this macro carries it over and stops
    // the test.
    ASSERT_NO_FATAL_FAILURE(log.Open(root.path()));
    const QString prefix = QStringLiteral("\"TOperatorSettingsForm.SetPresenceVisibleStates\",\"Presence "
                                          "options unavailable for this reason: ");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Host.Facts.CanViewContacts = c.CanViewContacts;
        Host.Facts.AllPresenceSourcesDisabled = c.AllSourcesDisabled;
        Host.Facts.ValidPresenceDriver = c.ValidDriver;
        Host.Facts.PresenceAvailableOverride = c.AvailableRegardless;
        // The log keeps growing from row to row, so only lines after this count belong to the form
        // about to be opened.
        const qsizetype before = log.Lines().size();
        auto form = Open();
        auto* box = Find<QCheckBox>(*form, "EnablePresenceCheckBox");
        ASSERT_NE(box, nullptr);
        // The container around the box is hidden, not the box itself, so the parent is asked.
        EXPECT_EQ(box->parentWidget()->isHidden(), c.Reason != nullptr);
        QStringList reasons;
        // What follows the prefix is the reason and its closing quote, which chopped(1) takes off.
        for (const QString& line : log.Lines().mid(before))
            if (line.contains(prefix)) reasons << line.section(prefix, 1).chopped(1);
        // Comparing whole lists also catches a reason logged twice, or one logged while the switch
        // is offered.
        EXPECT_EQ(reasons, c.Reason ? QStringList{QLatin1String(c.Reason)} : QStringList{});
    }
    log.Close();
}

TEST_F(OperatorSettings, OkWithNothingEditedClosesAndCancelWritesNothing) {
    auto form = Open();
    // Cleared after Open, so a change made while loading does not count and the check below
    // concerns the OK button alone.
    G_DBUserPreferences->Modified = false;
    form->OkBtnClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(G_DBUserPreferences->Modified);
    auto again = Open();
    Find<QCheckBox>(*again, "AutoMinimizeCheckBox")->click();
    again->CancelBtnClick();
    EXPECT_FALSE(G_DBUserPreferences->AutoMinimize);
}

TEST_F(OperatorSettings, CtrlTabWrapsAroundTheListedPages) {
    auto form = Open();
    const auto pages = form->ListedPages();
    // Starting on the last page makes a single key press wrap round to the first.
    form->ShowPage(pages.back());
    QTest::keyClick(form.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->ActivePage(), pages.front());
    // Qt reports Tab with Shift as Key_Backtab, so that key is sent together with both modifiers.
    QTest::keyClick(form.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->ActivePage(), pages.back());
}

TEST_F(OperatorSettings, PicturesOfEveryPage) {
    // These facts bring in further pages and controls, so that the pictures include them.
    Host.Facts.DownloadType = QStringLiteral("DIRECT");
    Host.Facts.ANDSearchAvailable = Host.Facts.PhoneticSearchAvailable = true;
    Host.Facts.AlternatesAvailable = true;
    Qelcfg->AllowColumnNameChange = true;
    // Declared ahead of the form and so destroyed after it; list items in the form point to
    // display columns.
    TDisplayColumnCatalogue catalogue;
    auto form = Open();
    form->resize(form->sizeHint());
    for (TSettingsPage* page : form->ListedPages()) {
        form->ShowPage(page);
        SaveScreen(*form, QStringLiteral("settings-") + page->objectName());
    }
}

// Renamed headers are checked row by row before anything is applied: the default text of another
// column and a text used twice are refused, focusing the row concerned; a good name is applied.
TEST_F(OperatorSettings, FieldHeadersRefuseDefaultAndRepeatedTexts) {
    TDisplayColumnCatalogue catalogue;
    Qelcfg->AllowColumnNameChange = true;
    auto form = Open();
    auto* grid = Find<QTableWidget>(*form, "ColHdrsStringGrid");
    // -1 marks a header that was not found. The assertions after the loop stop the test before it
    // could be used as a row.
    int first = -1, company = -1; // the first-name and department rows
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (grid->item(row, 0)->text() == strFIRST_NAME_TEXT) first = row;
        if (grid->item(row, 0)->text() == strDEPARTMENT_TEXT) company = row;
    }
    ASSERT_GE(first, 0);
    ASSERT_GE(company, 0);
    struct TRename {
        QString FirstName, Company, Message;
        // The row expected to be current after the refusal, or -2 where either row of the pair
        // will do.
        int FocusedRow;
    };
    // The first case takes the default text of another column. The second repeats a text, since
    // "Given" and " given " are equal without blanks and case. The third is blank, which is
    // refused with a message of its own.
    const TRename cases[] = {
        {strLAST_NAME_TEXT, strDEPARTMENT_TEXT,
         strYOU_CANT_USE_DEF_FIELD_HEADER_TEXT + '\r' + strENTER_ANOTHER_FIELD_HEADER_DISPLAY_TEXT, first},
        {QStringLiteral("Given"), QStringLiteral(" given "),
         strFIELD_HEADER_DISPLAY_MUST_BE_UNIQUE + '\r' + strENTER_DISPLAY_TEXT_NOT_IN_USE, -2},
        {QStringLiteral("  "), strDEPARTMENT_TEXT, strSPECIFY_FIELD_HDR_DISPLAY_NAME, first},
    };
    for (const TRename& rename : cases) {
        Forms.Dialogs.clear();
        // Column 0 holds the default text that identifies the row, column 1 the header to be
        // shown.
        grid->item(first, 1)->setText(rename.FirstName);
        grid->item(company, 1)->setText(rename.Company);
        EXPECT_FALSE(form->ApplyChanges()) << rename.FirstName.toStdString();
        EXPECT_EQ(Forms.Dialogs, QStringList{rename.Message});
        EXPECT_EQ(form->ActivePage()->Caption(), QStringLiteral("Field Headers"));
        // The repeated text focuses the other row of the pair.
        if (rename.FocusedRow != -2)
            EXPECT_EQ(grid->currentRow(), rename.FocusedRow);
        else
            EXPECT_TRUE(grid->currentRow() == first || grid->currentRow() == company);
        // The column keeps its caption after a refusal, so no part of the renaming got through.
        EXPECT_EQ(G_FieldColumns->FindColumn(strFIRST_NAME_TEXT)->DisplayCaption, strFIRST_NAME_TEXT);
    }
    grid->item(first, 1)->setText(QStringLiteral("Given Name"));
    // A column may carry its own default text; that text is refused only for another column.
    grid->item(company, 1)->setText(strDEPARTMENT_TEXT);
    // Cleared here so that the true expected below can only come from this apply.
    G_DBUserPreferences->Modified = false;
    EXPECT_TRUE(form->ApplyChanges());
    EXPECT_EQ(G_FieldColumns->FindColumn(strFIRST_NAME_TEXT)->DisplayCaption, QStringLiteral("Given Name"));
    EXPECT_TRUE(G_DBUserPreferences->Modified);
    // The columns are shared by the whole program, so the caption is put back for other tests.
    G_FieldColumns->FindColumn(strFIRST_NAME_TEXT)->DisplayCaption = strFIRST_NAME_TEXT;
}

// A number header renamed on Field Headers shows in both number-priority lists once the page is left;
// moving the renamed type to the top stores the order by the types themselves, not by the shown texts.
TEST_F(OperatorSettings, RenamedNumberHeadersShowInThePriorityListsAndKeepTheirTypes) {
    TDisplayColumnCatalogue catalogue;
    Qelcfg->AllowColumnNameChange = true;
    auto form = Open();
    auto* grid = Find<QTableWidget>(*form, "ColHdrsStringGrid");
    int mobile = -1;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->item(row, 0)->text() == strMOBILE_TEXT) mobile = row;
    ASSERT_GE(mobile, 0);
    // The new text is passed on when the page is left, so the page has to be current before the
    // edit and another one shown after it.
    form->ShowPage(form->Page(QStringLiteral("Field Headers")));
    grid->item(mobile, 1)->setText(QStringLiteral("Cell Phone"));
    form->ShowPage(form->Page(QStringLiteral("General")));
    const auto texts = [](const QListWidget* list) {
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        return shown;
    };
    for (const char* name : {"IntPriorityListBox", "ExtPriorityListBox"}) {
        SCOPED_TRACE(name);
        auto* list = Find<QListWidget>(*form, name);
        EXPECT_TRUE(texts(list).contains(QStringLiteral("Cell Phone")))
            << texts(list).join(',').toStdString();
        // The old text must be gone as well, or the number would be listed under two names.
        EXPECT_FALSE(texts(list).contains(strMOBILE_TEXT));
    }
    auto* internal = Find<QListWidget>(*form, "IntPriorityListBox");
    auto* up = Find<QToolButton>(*form, "IntPriorityListBoxUpButton");
    internal->setCurrentRow(int(texts(internal).indexOf(QStringLiteral("Cell Phone"))));
    // The loop ends because the current row moves up with the item at each click.
    while (internal->currentRow() > 0)
        up->click();
    EXPECT_TRUE(form->ApplyChanges());
    // The mobile number (type 3) comes first; every type is still there once.
    const auto& stored = G_DBUserPreferences->InternalNumberPriority;
    EXPECT_EQ(stored[0], 3);
    // A set drops repeats, so equal sizes mean that no type was stored twice.
    EXPECT_EQ(std::set<int>(stored.begin(), stored.end()).size(), stored.size());
    G_NumberColumns->FindColumn(strMOBILE_TEXT)->DisplayCaption = strMOBILE_TEXT;
}

// The alternate numbers' first line: at least one item and one text column; the second line holds at
// most half the checked text columns, and "Add" stops offering more.
TEST_F(OperatorSettings, AlternateLinesAreCheckedAndStored) {
    TDisplayColumnCatalogue catalogue;
    Host.Facts.AlternatesAvailable = true;
    auto form = Open();
    auto* first = Find<QListWidget>(*form, "AltFirstLineCheckListBox");
    auto* second = Find<QListWidget>(*form, "AltSecondLineListBox");
    auto* add = Find<QPushButton>(*form, "AltAddButton");
    // The steps below tick four columns and try to add up to three others, which takes at least
    // seven items.
    ASSERT_GT(first->count(), 6);
    // Empties the second line, ticks the first columns that have a field name, up to the number
    // given, and unticks the rest. The same condition sets the tick and advances the counter, so
    // with 4 the ticking ends at the fourth such column.
    auto checkOnly = [&](int texts) {
        second->clear();
        int checked = 0;
        for (int i = 0; i < first->count(); ++i) {
            const bool text = !static_cast<TDisplayColumn*>(first->item(i)->data(Qt::UserRole).value<void*>())
                                   ->FieldName.isEmpty();
            first->item(i)->setCheckState(text && checked < texts ? Qt::Checked : Qt::Unchecked);
            checked += text && checked < texts;
        }
    };
    Forms.Dialogs.clear();
    checkOnly(0);
    EXPECT_FALSE(form->ApplyChanges());
    // value(0) gives an empty text if no message came, so the check fails cleanly instead of
    // reading past the end.
    EXPECT_EQ(Forms.Dialogs.value(0), strMUST_DISPLAY_ATLEAST_ONE_ITEM);

    // Four text columns: two second-line items, and no third. "Add" acts from the focused first line.
    checkOnly(4);
    form->ShowPage(form->Page(QStringLiteral("Alternate Numbers")));
    form->show();
    form->activateWindow();
    // Keyboard focus needs an active window, and without the focus in the first line "Add" would
    // not act.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    int added = 0;
    for (int i = 0; i < first->count() && added < 3; ++i) {
        // A ticked item is already on the first line, so the loop offers the unticked ones.
        if (first->item(i)->checkState() == Qt::Checked) continue;
        first->setFocus();
        first->setCurrentRow(i);
        // With four text columns the limit is 4 / 2 = 2, so the button is expected to go off after
        // the second item and end the loop before a third.
        if (!add->isEnabled()) break;
        add->click();
        ++added;
    }
    EXPECT_EQ(second->count(), 2);
    Forms.Dialogs.clear();
    G_DBUserPreferences->Modified = false;
    EXPECT_TRUE(form->ApplyChanges()) << Forms.Dialogs.join('|').toStdString();
    EXPECT_EQ(G_DBUserPreferences->AlternateNumbersColumns->FirstLine().Count(), 4);
    EXPECT_EQ(G_DBUserPreferences->AlternateNumbersColumns->SecondLine().Count(), 2);
    EXPECT_TRUE(G_DBUserPreferences->Modified);

    // "Type", "Number", "Last Name" and "First Name" are four text columns though two have no field of
    // their own: the two second-line items pass, and a picture adds no room.
    for (int i = 0; i < first->count(); ++i) {
        const QString caption =
            static_cast<TDisplayColumn*>(first->item(i)->data(Qt::UserRole).value<void*>())->Caption;
        first->item(i)->setCheckState(QStringList({strPHONE_TYPE_TEXT, strNUMBER_TEXT, strLAST_NAME_TEXT,
                                                   strFIRST_NAME_TEXT, strICON_INFORMATION_TEXT})
                                              .contains(caption)
                                          ? Qt::Checked
                                          : Qt::Unchecked);
    }
    // Both items are still there, so the next apply tests the limit again with another set of
    // ticks.
    ASSERT_EQ(second->count(), 2);
    Forms.Dialogs.clear();
    EXPECT_TRUE(form->ApplyChanges()) << Forms.Dialogs.join('|').toStdString();
    // Four texts and one picture: the picture counts as an item of the line but not towards the
    // half.
    EXPECT_EQ(G_DBUserPreferences->AlternateNumbersColumns->FirstLine().Count(), 5);
}

// A secondary sort chosen from a row's pick list is linked and stored as "Column=Secondary".
TEST_F(OperatorSettings, SecondarySortChosenFromThePickListIsStored) {
    TDisplayColumnCatalogue catalogue;
    auto form = Open();
    auto* grid = Find<TCtrlGrid>(*form, "SecondarySortGrid");
    ASSERT_GT(grid->rowCount(), 2);
    // Cell takes the column first and setCurrentCell the row, so Cell(1, 0) and setCurrentCell(0,
    // 1) mean the same cell: the secondary sort of the first row.
    const QString sortColumn = grid->Cell(0, 0);
    const QString before = grid->Cell(1, 0);
    grid->setCurrentCell(0, 1);
    grid->DropDown();
    ASSERT_TRUE(grid->PickListDropped());
    // The row's own column is not offered.
    QStringList offered;
    for (int i = 0; i < grid->PickList()->count(); ++i)
        offered << grid->PickList()->item(i)->text();
    EXPECT_FALSE(offered.contains(sortColumn));
    int choice = 0;
    // Looks for an entry that differs from the present one, since choosing the same text again
    // would be no change for Apply to react to.
    while (offered[choice] == before)
        ++choice;
    grid->PickList()->setCurrentRow(choice);
    // Closing with true takes the chosen entry over into the cell.
    grid->CloseUp(true);
    EXPECT_EQ(grid->Cell(1, 0), offered[choice]);
    EXPECT_TRUE(form->ApplyButton()->isEnabled());
    EXPECT_TRUE(form->ApplyChanges());
    ASSERT_FALSE(G_DBUserPreferences->SecondarySort.isEmpty());
    EXPECT_TRUE(G_DBUserPreferences->SecondarySort.join(',').contains('='));
    // The sort links are global and survive the form, so the defaults are set up again for later
    // tests.
    G_SecondarySortList->SetupDefaultSecondarySorts();
}

} // namespace
