// The Filter Search, Security, Server Details and Logging pages of the settings dialog.

#include "dialogs/OperatorSettingsForm.h"
#include "dialogs/SettingsPageLists.h"

#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "core/gui/LabelStyleEdit.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The current-user switches by their index in the settings' Boolean table.
constexpr int kHostCTIServiceLoggingIndex = 3;
constexpr int kUseExistingLoginNameIndex = 6;
constexpr int kSSOUserIndex = 7;
constexpr int kShowLoginWindowIndex = 8;
// Unlike the numbers above, this one selects a text setting and is passed to SetStrValue.
constexpr int kUserNameIndex = 1;

// Puts the whole message in double quotes as one log field. Quotes inside the text are not
// escaped, so callers should pass text without them.
void WriteUserSwitchLine(const QString& text) {
    GP_WriteTraceLog(QLatin1Char('"') + text + QLatin1Char('"'));
}

// The three search modes are mutually exclusive on screen but are stored as two switches, one for
// Enter and one for the delay. Searching after every key press is the case where both are off.
class TFilterSearchPage final : public TSettingsPage {
public:
    explicit TFilterSearchPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "FilterSearchTabSheet", QStringLiteral("Filter Search"), 357) {
        QGroupBox* filter = AddGroup(QString(), "FilterSearchGroupBox");
        FKeyPress = new QRadioButton(QStringLiteral("Search after every key press"), filter);
        FKeyPress->setObjectName(QStringLiteral("KeypressSearchRadioButton"));
        FEnter = new QRadioButton(QStringLiteral("Press Enter to perform search"), filter);
        FEnter->setObjectName(QStringLiteral("FilterSearchEnterRadioButton"));
        FDelay = new QRadioButton(QStringLiteral("Search after a delay"), filter);
        FDelay->setObjectName(QStringLiteral("DelaySearchRadioButton"));
        // The three buttons share one parent, which makes Qt treat them as exclusive: checking one
        // unchecks the others.
        for (QRadioButton* radio : {FKeyPress, FEnter, FDelay}) {
            GroupLayout(filter)->addWidget(radio);
            connect(radio, &QRadioButton::toggled, this, [this] {
                // A change of mode toggles two buttons, so the handler reads FDelay instead of its
                // own button's state. FDelayGroup is created after these connections, which works
                // because no button is toggled before it exists.
                FDelayGroup->setEnabled(FDelay->isChecked() && CanChange());
                Form.Changed();
            });
        }
        FDelayGroup = new QGroupBox(QStringLiteral(" Search Delay "), filter);
        auto* delayRow = new QHBoxLayout(FDelayGroup);
        FDelaySlider = new QSlider(Qt::Horizontal, FDelayGroup);
        FDelaySlider->setObjectName(QStringLiteral("AutoSearchTimeTrackBar"));
        // Milliseconds, the unit in which the delay is stored. Fill clamps to the same range.
        FDelaySlider->setRange(1000, 5000);
        FDelaySlider->setSingleStep(500);
        FDelaySlider->setPageStep(1000);
        FDelaySlider->setTickInterval(1000);
        FDelaySlider->setTickPosition(QSlider::TicksBelow);
        FDelayLabel = new QLabel(FDelayGroup);
        // Reserves room for a long reading, so the slider does not change width as the text beside
        // it grows and shrinks.
        FDelayLabel->setMinimumWidth(
            FDelayLabel->fontMetrics().horizontalAdvance(QStringLiteral("4.5 Seconds")));
        delayRow->addWidget(FDelaySlider, 1);
        delayRow->addWidget(FDelayLabel);
        GroupLayout(filter)->addWidget(FDelayGroup);
        connect(FDelaySlider, &QSlider::valueChanged, this, [this](int ms) {
            // Dividing by 1000.0 keeps the fraction: 1500 becomes 1.5, where an integer division
            // would show 1.
            FDelayLabel->setText(settingspages::SecondsText(ms / 1000.0));
            Form.Changed();
        });

        FAndGroup = AddGroup(QStringLiteral(" AND Searching "));
        FAnd = AddCheck(GroupLayout(FAndGroup), "AndSearchingCheckBox",
                        QStringLiteral("I want to use AND searching"));
        FClear = AddCheck(GroupLayout(FAndGroup), "ClearOnSearchCheckBox",
                          QStringLiteral("Clear remaining search fields when typing"));
        connect(FAnd, &QCheckBox::toggled, this, [this](bool on) { AndToggled(on); });

        FPhoneticGroup = AddGroup(QStringLiteral(" When Searching Names "));
        FPhonetic = AddCheck(GroupLayout(FPhoneticGroup), "PhoneticSearchCheckBox",
                             QStringLiteral("Use phonetic searching"));
        // Holds the slider together with its level labels, so both are enabled or greyed out by a
        // single call.
        FAccuracyGroup = new QWidget(FPhoneticGroup);
        auto* accuracy = new QVBoxLayout(FAccuracyGroup);
        accuracy->setContentsMargins(20, 0, 0, 0);
        FAccuracy = new QSlider(Qt::Horizontal, FAccuracyGroup);
        FAccuracy->setObjectName(QStringLiteral("MatchAccuracyTrackBar"));
        // The slider's positions are the TPhoneticAccuracy values themselves; Apply casts the
        // position straight back to the enum.
        FAccuracy->setRange(paLow, paHigh);
        FAccuracy->setPageStep(1);
        FAccuracy->setTickPosition(QSlider::TicksBelow);
        accuracy->addWidget(FAccuracy);
        // The three levels under the slider's three stops.
        auto* levels = new QHBoxLayout;
        levels->addWidget(new QLabel(QStringLiteral("Low (Default)"), FAccuracyGroup));
        levels->addStretch(1);
        levels->addWidget(new QLabel(QStringLiteral("Medium"), FAccuracyGroup));
        levels->addStretch(1);
        levels->addWidget(new QLabel(QStringLiteral("High"), FAccuracyGroup));
        accuracy->addLayout(levels);
        GroupLayout(FPhoneticGroup)->addWidget(FAccuracyGroup);
        // Placed beside the accuracy widget and not inside it, so switching phonetic searching off
        // does not grey it out.
        FLike = AddCheck(GroupLayout(FPhoneticGroup), "LikeMatchesCheckBox",
                         QStringLiteral("Include similar matches at the end of the search"));
        connect(FAccuracy, &QSlider::valueChanged, this, [this] { Form.Changed(); });
        connect(FPhonetic, &QCheckBox::toggled, this,
                [this](bool on) { FAccuracyGroup->setEnabled(on && CanChange()); });

        QGroupBox* retain = AddGroup(QString(), "RetainSearchGroupBox");
        FRetain = AddCheck(GroupLayout(retain), "RetainSearchCheckBox",
                           QStringLiteral("Retain existing directory search "));
        // The clicked signal is not sent when code sets the box, so loading the value in Fill does
        // not count as a change.
        connect(FRetain, &QCheckBox::clicked, this, [this] { FRetainChanged = true; });

        FLateralGroup = AddGroup(QStringLiteral(" Lateral Search "));
        // Left empty here, because its entries depend on the directory columns and are rebuilt on
        // each fill.
        FLateral = new QComboBox(FLateralGroup);
        FLateral->setObjectName(QStringLiteral("LateralSearchComboBox"));
        GroupLayout(FLateralGroup)->addWidget(FLateral);
        connect(FLateral, &QComboBox::activated, this, [this] { Form.Changed(); });
    }

    bool Listed() const override { return Session().LoggedIn && Session().CanViewContacts; }

    void Fill() override {
        TDBUserPreferences& prefs = Prefs();
        // This download type hides both the AND searching and the phonetic groups, whatever the
        // session says about their availability.
        const bool native = Session().DownloadType == QLatin1String("NATIVE");
        FAndGroup->setVisible(Session().ANDSearchAvailable && Session().LoggedIn && !native);
        FPhoneticGroup->setVisible(Session().LoggedIn && !native && Session().PhoneticSearchAvailable);
        FLateralGroup->setVisible(Session().LateralSearchAvailable);
        // May run AndToggled, which can change the search mode. The mode is therefore loaded
        // further down, where the stored choice has the last word.
        FAnd->setChecked(prefs.GetUseANDSearching());
        FClear->setChecked(prefs.ClearOnANDsearching);
        FClear->setEnabled(FAnd->isChecked() && CanChange());
        FPhonetic->setChecked(prefs.GetPhoneticSearch());
        FAccuracyGroup->setEnabled(FPhonetic->isChecked() && CanChange());
        FLike->setChecked(prefs.AccuracyLike);
        FAccuracy->setValue(prefs.PhoneticAccuracyLevel);
        // Starts from the mode that has no switch of its own, then lets the stored switches
        // override it. If both were set, the delay would win because it is checked last.
        FKeyPress->setChecked(true);
        if (prefs.EnterStartsSearch) FEnter->setChecked(true);
        if (prefs.DelaySearch) FDelay->setChecked(true);
        // Brings a stored value into the slider's range: 500 becomes 1000 and 9000 becomes 5000.
        FDelaySlider->setValue(std::clamp(prefs.DelayMS, 1000, 5000));
        // Written directly because the slider sends no signal when its value stays the same, which
        // would leave the label empty on a first fill with 1000.
        FDelayLabel->setText(settingspages::SecondsText(FDelaySlider->value() / 1000.0));
        FDelayGroup->setEnabled(FDelay->isChecked() && CanChange());
        // AND searching cannot be combined with a search on every key press, so that mode is
        // closed while the box is on.
        FKeyPress->setEnabled(!FAnd->isChecked());
        FRetainChanged = false;
        // The retained search belongs to the host's directory preferences. Without them the box is
        // cleared and disabled, and Apply skips it as well.
        if (Form.Host().HasDirectoryPreferences()) {
            FRetain->setChecked(Form.Host().KeepSearchResults());
        } else {
            FRetain->setChecked(false);
            FRetain->setEnabled(false);
        }
        // The lateral columns: "None" first, then the indexed searchable columns and the number.
        FLateral->clear();
        FLateral->addItem(strNONE_TEXT, QString());
        if (G_FieldColumns)
            for (int i = 0; i < G_FieldColumns->Count(); ++i) {
                const TDisplayColumn* column = G_FieldColumns->Columns(i);
                // A column must be available and have a field name. It must also be indexed,
                // except for the one captioned "Number", which is accepted without an index. The
                // caption is kept as item data for storage, while the operator sees the display
                // caption.
                if (column && column->IsAvailable() && !column->FieldName.isEmpty() &&
                    (column->Indexed || column->Caption == QLatin1String("Number")))
                    FLateral->addItem(column->DisplayCaption, column->Caption);
            }
        // An empty preference and a stored column that is no longer offered both end as -1, which
        // selects the "None" row.
        const int lateral = prefs.LateralSearch.isEmpty() ? -1 : FLateral->findData(prefs.LateralSearch);
        FLateral->setCurrentIndex(lateral < 0 ? 0 : lateral);
    }

    void Apply(TSettingsStep step) override {
        TDBUserPreferences& prefs = Prefs();
        if (step == ssTransfersAndSearch) {
            // Written even if the group is hidden, in which case the box still holds the value
            // loaded by Fill.
            prefs.SetBoolValue(23, FPhonetic->isChecked());
            prefs.SetBoolValue(25, FAnd->isChecked());
            prefs.SetBoolValue(46, FClear->isChecked());
            prefs.SetBoolValue(24, FLike->isChecked());
            prefs.SetPhoneticAccuracyLevel(static_cast<TPhoneticAccuracy>(FAccuracy->value()));
            prefs.SetBoolValue(26, FEnter->isChecked());
            prefs.SetBoolValue(27, FDelay->isChecked());
            prefs.SetIntValue(4, FDelaySlider->value());
            // Uses the mode just written above. The delay mode takes the chosen time, for example
            // 2500, and the key press mode takes the configured one. With Enter selected the
            // current value is left alone.
            if (prefs.DelaySearch)
                prefs.KeyPressSearchDelay = prefs.DelayMS;
            else if (FKeyPress->isChecked() && Qelcfg)
                prefs.KeyPressSearchDelay = Qelcfg->KeyPressSearchDelayMilliseconds;
            // The last argument is true when a search waits for Enter or a delay. The call must
            // follow the writes, since it passes the preferences and not the boxes.
            Form.Host().SetSearchActions(prefs.GetUseANDSearching(), prefs.GetPhoneticSearch(),
                                         prefs.EnterStartsSearch || prefs.DelaySearch);
        } else if (step == ssLateralSearch) {
            // The first row, or no selection at all, is stored as an empty text, which Fill reads
            // as "None".
            prefs.SetStrValue(4,
                              FLateral->currentIndex() <= 0 ? QString() : FLateral->currentData().toString());
        } else if (step == ssDirectoryPrefs && FRetainChanged && Form.Host().HasDirectoryPreferences()) {
            // Reached only after a click on the box, and the flag is then cleared so that a second
            // save does not send the same choice again.
            Form.Host().SetKeepSearchResults(FRetain->isChecked());
            FRetainChanged = false;
        }
    }

private:
    // Keeps the search mode compatible with AND searching. Switching on with key press selected
    // moves the choice to the delay and remembers it; switching off then returns to key press. If
    // Enter or the delay was already selected, the mode is not touched in either direction.
    void AndToggled(bool on) {
        FClear->setEnabled(on && CanChange());
        if (on) {
            FKeyPress->setEnabled(false);
            if (FKeyPress->isChecked()) {
                // Checking this button unchecks the key press button by itself, as the three are
                // exclusive.
                FDelay->setChecked(true);
                FKeyPressRemembered = true;
            }
        } else {
            FKeyPress->setEnabled(CanChange());
            if (FKeyPressRemembered) FKeyPress->setChecked(true);
            // Cleared on each switch-off, so one remembered choice is restored only once.
            FKeyPressRemembered = false;
        }
    }

    QRadioButton* FKeyPress;
    QRadioButton* FEnter;
    QRadioButton* FDelay;
    QGroupBox* FDelayGroup;
    QSlider* FDelaySlider;
    QLabel* FDelayLabel;
    QGroupBox* FAndGroup;
    QCheckBox* FAnd;
    QCheckBox* FClear;
    QGroupBox* FPhoneticGroup;
    QCheckBox* FPhonetic;
    QWidget* FAccuracyGroup;
    QSlider* FAccuracy;
    QCheckBox* FLike;
    QCheckBox* FRetain;
    // Set by a click on the retain box and cleared by Fill or by a completed save.
    bool FRetainChanged = false;
    QGroupBox* FLateralGroup;
    QComboBox* FLateral;
    // True while AND searching has displaced the key press mode.
    bool FKeyPressRemembered = false;
};

// Works on the startup configuration and not on the user's preferences, so it can be filled and
// saved when nobody is logged in.
class TSecurityPage final : public TSettingsPage {
public:
    explicit TSecurityPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "SecurityTabSheet", QStringLiteral("Security"), 0) {
        QGroupBox* group = AddGroup(QString(), "LoginGroupBox");
        FSSO = AddCheck(GroupLayout(group), "SSOCheckBox", QStringLiteral("Use Single Sign On"));
        FRemember = AddCheck(GroupLayout(group), "RememberLoginNameCheckBox",
                             QStringLiteral("Remember My Login Name"));
        FShowLogin = AddCheck(GroupLayout(group), "ShowLoginWindowCheckBox",
                              QStringLiteral("Show Login Window On Startup"));
    }

    bool Listed() const override { return true; }
    bool FollowsRights() const override { return false; }
    bool NeedsPublisher() const override { return false; }

    void Fill() override {
        // Without a startup configuration the boxes keep their present state, and Apply does
        // nothing either.
        if (!QelStartupCfg) return;
        FSSO->setChecked(QelStartupCfg->SSO_User);
        FRemember->setChecked(QelStartupCfg->UseExistingLoginName);
        FShowLogin->setChecked(QelStartupCfg->ShowLoginWindowOnStartup);
    }

    void Apply(TSettingsStep step) override {
        if (step != ssSecurity || !QelStartupCfg) return;
        TQelXMLStartupConfig& cfg = *QelStartupCfg;
        if (FSSO->isChecked() != cfg.SSO_User) cfg.SetBoolValue(kSSOUserIndex, FSSO->isChecked());
        if (FRemember->isChecked() != cfg.UseExistingLoginName) {
            cfg.SetBoolValue(kUseExistingLoginNameIndex, FRemember->isChecked());
            // Switching the option off also erases the name stored so far; otherwise it would
            // remain in the configuration after the operator asked not to have it remembered.
            if (!FRemember->isChecked()) cfg.SetStrValue(kUserNameIndex, QString());
        }
        if (FShowLogin->isChecked() != cfg.ShowLoginWindowOnStartup)
            cfg.SetBoolValue(kShowLoginWindowIndex, FShowLogin->isChecked());
    }

private:
    QCheckBox* FSSO;
    QCheckBox* FRemember;
    QCheckBox* FShowLogin;
};

// Shows the two configured servers and marks the one in use. It has no Apply of its own, since
// nothing on it can be edited.
class TServerDetailsPage final : public TSettingsPage {
public:
    explicit TServerDetailsPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "ServerDetailsTabSheet", QStringLiteral("Server Details"), 97) {
        // MakeServer always hands back the group, but only the subscriber's is needed later, to
        // hide it. The publisher's can stay a local variable.
        QGroupBox* publisher = nullptr;
        FPublisher =
            MakeServer(QStringLiteral(" Publisher "), "PublisherServerEdit", FPublisherState, publisher);
        FSubscriber = MakeServer(QStringLiteral(" Subscriber "), "SubscriberServerEdit", FSubscriberState,
                                 FSubscriberGroup);
    }

    // Built and filled, but never listed.
    bool Listed() const override { return false; }
    bool FollowsRights() const override { return false; }
    bool NeedsPublisher() const override { return false; }

    void Fill() override {
        // Without a configuration both names are empty, and the two servers are shown as not
        // connected.
        const QString publisher = Qelcfg ? Qelcfg->ServerName : QString();
        const QString subscriber = Qelcfg ? Qelcfg->ServerName2 : QString();
        FPublisher->setText(publisher);
        FSubscriber->setText(subscriber);
        FSubscriberGroup->setVisible(Qelcfg && Qelcfg->ShowAlternateServer);
        ShowState(FPublisherState, publisher);
        ShowState(FSubscriberState, subscriber);
    }

private:
    // Returns the name field and hands back the state label and the group through its reference
    // parameters, so one call sets up all the widgets of a server.
    QLineEdit* MakeServer(const QString& caption, const char* name, QLabel*& state, QGroupBox*& group) {
        group = AddGroup(caption);
        auto* row = new QHBoxLayout;
        // Shown like a label, yet the name can be selected and copied.
        auto* edit = new TLabelStyleEdit(group);
        edit->setObjectName(QLatin1String(name));
        state = new QLabel(group);
        row->addWidget(edit, 1);
        row->addWidget(state);
        GroupLayout(group)->addLayout(row);
        return edit;
    }
    void ShowState(QLabel* state, const QString& name) const {
        const QString connected = Session().ConnectedServerName;
        // The connected name must not be blank, or an unconfigured server would match a session
        // without a connection. Case is ignored, so "SRV1" and "srv1" count as the same server.
        const bool active =
            !connected.trimmed().isEmpty() && name.compare(connected, Qt::CaseInsensitive) == 0;
        state->setText(active ? strCONNECTED_TEXT : strNOT_CONNECTED_TEXT);
        state->setStyleSheet(active ? QStringLiteral("color: green;") : QStringLiteral("color: red;"));
    }

    QLineEdit* FPublisher;
    QLineEdit* FSubscriber;
    QLabel* FPublisherState = nullptr;
    QLabel* FSubscriberState = nullptr;
    QGroupBox* FSubscriberGroup = nullptr;
};

// Edits three logging switches of the startup configuration and shows the log file's path for
// reading and copying. Each switch is compared with the configuration before it is written, so the
// log gets a line only for a real change.
class TLoggingPage final : public TSettingsPage {
public:
    explicit TLoggingPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "LoggingTabSheet", QStringLiteral("Logging"), 349) {
        QGroupBox* group = AddGroup(QString(), "LoggingGroupBox");
        FDB = AddCheck(GroupLayout(group), "DBLoggingCheckBox", QStringLiteral("Database"));
        FServer = AddCheck(GroupLayout(group), "ServerCommsLoggingCheckBox",
                           QStringLiteral("Server Communication"));
        FClickToDial =
            AddCheck(GroupLayout(group), "ClickToDialLoggingCheckBox", QStringLiteral("Click-to-dial"));
        GroupLayout(group)->addWidget(new QLabel(QStringLiteral("Log path and filename:"), group));
        FPath = new TLabelStyleEdit(group);
        FPath->setObjectName(QStringLiteral("LogFilePathEdit"));
        GroupLayout(group)->addWidget(FPath);
    }

    // Logging as a whole has to be on already; this page refines what is logged and cannot turn
    // logging on from nothing.
    bool Listed() const override { return Session().LoggedIn && G_LoggingOn; }
    bool FollowsRights() const override { return false; }
    bool NeedsPublisher() const override { return false; }

    void Fill() override {
        // Hides the database switch only. Its value is still loaded below, so Apply finds no
        // difference and leaves it as stored.
        FDB->setVisible(Session().DownloadType != QLatin1String("NATIVE"));
        if (QelStartupCfg) {
            FDB->setChecked(QelStartupCfg->DBLoggingOn);
            FServer->setChecked(QelStartupCfg->FullLoggingOn);
            FClickToDial->setChecked(QelStartupCfg->HostCTIServiceLoggingOn);
        }
        // The session's own trace file name comes first. Failing that, the path is put together
        // from the configured folder and file name, with no separator added between them, and
        // without a configuration it stays empty.
        FPath->setText(!Session().TraceLogFileName.isEmpty() ? Session().TraceLogFileName
                       : Qelcfg ? Qelcfg->GetLoggingFilePath() + Qelcfg->GetControlLogFile()
                                : QString());
    }

    void Apply(TSettingsStep step) override {
        // The logging switches are written only while the page is offered.
        if (step != ssLogging || !QelStartupCfg || !Listed()) return;
        TQelXMLStartupConfig& cfg = *QelStartupCfg;
        if (FDB->isChecked() != cfg.DBLoggingOn) {
            cfg.SetDBLoggingOn(FDB->isChecked());
            // The wording follows the global flag after the setter has run, so the line reports
            // the resulting state and not just the box.
            WriteUserSwitchLine(G_DBLoggingOn ? QStringLiteral("DB logging enabled by the user")
                                              : QStringLiteral("DB logging disabled by the user"));
        }
        if (FClickToDial->isChecked() != cfg.HostCTIServiceLoggingOn) {
            cfg.SetBoolValue(kHostCTIServiceLoggingIndex, FClickToDial->isChecked());
            WriteUserSwitchLine(
                cfg.HostCTIServiceLoggingOn
                    ? QStringLiteral("CTI Host Server / Click-To-Dial logging enabled by the user")
                    : QStringLiteral("CTI Host Server / Click-To-Dial logging disabled by the user"));
        }
        if (FServer->isChecked() != cfg.FullLoggingOn) {
            cfg.SetFullLoggingOn(FServer->isChecked());
            WriteUserSwitchLine(G_FullLoggingOn ? QStringLiteral("Full logging enabled by the user")
                                                : QStringLiteral("Full logging disabled by the user"));
            // The host is told only about a change of full logging; the other two switches are
            // just written and logged.
            Form.Host().LoggingChanged();
        }
    }

private:
    QCheckBox* FDB;
    QCheckBox* FServer;
    QCheckBox* FClickToDial;
    QLineEdit* FPath;
};

} // namespace

namespace settingspages {

// Adds the Server Details page as well, although its Listed returns false, so it exists and can be
// filled like the others.
void AddSystemPages(TOperatorSettingsForm& form, std::vector<TSettingsPage*>& pages) {
    pages.push_back(new TFilterSearchPage(form));
    pages.push_back(new TSecurityPage(form));
    pages.push_back(new TServerDetailsPage(form));
    pages.push_back(new TLoggingPage(form));
}

} // namespace settingspages
