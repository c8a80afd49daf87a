// The call-handling pages of the settings dialog: Dialling, Call Transfers, Call Park, Mute, Call
// Recording, Tones, Queued Calls and Advanced (the transfer timeout and the pre-defined field content).

#include "dialogs/OperatorSettingsForm.h"
#include "dialogs/SettingsPageLists.h"

#include "core/Colors.h"
#include "core/StringConstants.h"
#include "core/gui/CtrlGrid.h"
#include "core/gui/QtColors.h"
#include "session/model/QCallColour.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelXMLConfig.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Edits the auto dial switch, its delay and the voicemail prefix. The slider runs backwards: its
// position is 10000 minus the delay in milliseconds, so the far right means no delay, and FDelayMS
// holds the value that is checked and stored. Fill copies the preferences into the controls,
// Validate rejects a zero delay with auto dial on, and Apply writes at two separate steps and
// passes the stored delay to the host at a third.
class TDiallingPage final : public TSettingsPage {
public:
    explicit TDiallingPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "DiallingTabSheet", QStringLiteral("Dialling"), 15) {
        QGroupBox* dial = AddGroup(QString(), "AutoDialGroupBox");
        FAutoDial = AddCheck(GroupLayout(dial), "AutoDialCheckBox", QStringLiteral("Auto Dial"));
        auto* row = new QHBoxLayout;
        FSlider = new QSlider(Qt::Horizontal, dial);
        FSlider->setObjectName(QStringLiteral("DialDelayBar"));
        // Covers delays from 0 to 10 seconds; a key step of 250 moves the delay by a quarter of a
        // second.
        FSlider->setRange(0, 10000);
        FSlider->setSingleStep(250);
        FSlider->setPageStep(500);
        FSlider->setTickInterval(1000);
        FSlider->setTickPosition(QSlider::TicksBelow);
        FLabel = new QLabel(dial);
        FLabel->setObjectName(QStringLiteral("DialDelayLabel"));
        FLabel->setMinimumWidth(FLabel->fontMetrics().horizontalAdvance(QStringLiteral("10.25 Seconds")));
        row->addWidget(FSlider, 1);
        row->addWidget(FLabel);
        GroupLayout(dial)->addLayout(row);
        // Turns the position back into a delay: position 8000 gives 2000 ms, shown as 2 seconds.
        connect(FSlider, &QSlider::valueChanged, this, [this](int position) {
            FDelayMS = 10000 - position;
            FLabel->setText(settingspages::SecondsText(FDelayMS / 1000.0));
            Form.Changed();
        });
        // The slider can be moved only while auto dial is on and the operator may change settings.
        connect(FAutoDial, &QCheckBox::toggled, this,
                [this](bool on) { FSlider->setEnabled(on && CanChange()); });

        QGroupBox* voicemail = AddGroup(QString(), "VoicemailGroupBox");
        auto* vmRow = new QHBoxLayout;
        vmRow->addWidget(new QLabel(QStringLiteral("Voicemail prefix:"), voicemail));
        FPrefix = new QLineEdit(voicemail);
        FPrefix->setObjectName(QStringLiteral("VoicemailPrefixFilterAlignEdit"));
        FPrefix->setMaxLength(20);
        // Typing is limited to digits, # and *, up to 20 of them; an empty prefix is accepted as
        // well.
        FPrefix->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9#*]{0,20}")), FPrefix));
        vmRow->addWidget(FPrefix, 1);
        GroupLayout(voicemail)->addLayout(vmRow);
        // textEdited is sent for typing but not for setText, so Fill does not report a change
        // here.
        connect(FPrefix, &QLineEdit::textEdited, this, [this] { Form.Changed(); });
    }

    bool Listed() const override { return Session().LoggedIn; }

    void Fill() override {
        FDelayMS = Prefs().AutoDialDelay;
        FAutoDial->setChecked(Prefs().AutoDial);
        FSlider->setEnabled(Prefs().AutoDial && CanChange());
        FSlider->setValue(10000 - FDelayMS);
        // Read again because setValue runs the handler above, which derives FDelayMS from a
        // position limited to the slider's range. A stored 12000 would ask for position -2000, get
        // 0 and come back as 10000; this line restores 12000.
        FDelayMS = Prefs().AutoDialDelay;
        // Set directly as well, because a slider already at the right position sends no signal and
        // the label would keep its old text.
        FLabel->setText(settingspages::SecondsText(FDelayMS / 1000.0));
        FPrefix->setText(Prefs().VoicemailPrefix);
    }

    bool Validate(TSettingsStep step) override {
        // The new state of the box is checked: auto dial may never go on with no delay.
        if (step == ssAutoDialCheck && FAutoDial->isChecked() && FDelayMS == 0)
            return Form.Refuse(this, FSlider, strCANNOT_HAVE_AUTO_DIAL_DELAY_FOR_ZERO_SECONDS);
        return true;
    }

    // The numbers passed to the setters select the stored preference and must match the
    // preferences class. At ssTones the delay is read from the preferences and not from the
    // slider, so the host gets the new value only if ssDialling has been applied before.
    void Apply(TSettingsStep step) override {
        TDBUserPreferences& prefs = Prefs();
        if (step == ssDialling) {
            prefs.SetBoolValue(13, FAutoDial->isChecked());
            prefs.SetIntValue(2, FDelayMS);
        } else if (step == ssTones) {
            // After the Tones step: the application timer takes the delay.
            if (prefs.AutoDial && prefs.AutoDialDelay != 0) Form.Host().SetAutoDialDelay(prefs.AutoDialDelay);
        } else if (step == ssTransfersAndSearch) {
            prefs.SetStrValue(1, FPrefix->text());
        }
    }

private:
    QCheckBox* FAutoDial;
    QSlider* FSlider;
    QLabel* FLabel;
    QLineEdit* FPrefix;
    // Holds until the first Fill replaces it with the stored delay.
    int32_t FDelayMS = 2000;
};

// Chooses between consultation and blind transfer for drag and drop, and whether to camp on
// automatically in two separate situations. The two camp-on groups can be hidden, but their boxes
// stay filled and are written along with the rest.
class TTransfersPage final : public TSettingsPage {
public:
    explicit TTransfersPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "CallTransfersTabSheet", QStringLiteral("Call Transfers"), 348) {
        QGroupBox* drag = AddGroup(QString(), "DragDropGroupBox");
        FConsult = new QRadioButton(QStringLiteral("Perform consultation transfer"), drag);
        FConsult->setObjectName(QStringLiteral("PerformConsultXFerRadioButton"));
        FBlind = new QRadioButton(QStringLiteral("Perform blind transfer"), drag);
        FBlind->setObjectName(QStringLiteral("PerformBlindXFerRadioButton"));
        GroupLayout(drag)->addWidget(FConsult);
        GroupLayout(drag)->addWidget(FBlind);
        // The two radio buttons share a parent and exclude each other, so a switch either way
        // toggles this one and a single connection is enough.
        connect(FBlind, &QRadioButton::toggled, this, [this] { Form.Changed(); });
        FBlindGroup = AddGroup(QStringLiteral(" When Blind Transferring "));
        FCampon = AddCheck(GroupLayout(FBlindGroup), "AutoCamponCheckBox",
                           QStringLiteral("Automatically Campon if busy"));
        FReEstGroup = AddGroup(QStringLiteral(" When Re-establishing a Call "));
        FCamponReEst = AddCheck(GroupLayout(FReEstGroup), "AutoCamponReEstCheckBox",
                                QStringLiteral("Automatically Campon if busy"));
    }

    bool Listed() const override { return Session().LoggedIn; }

    void Fill() override {
        (Prefs().PerformBlindXFerOnDragDrop ? FBlind : FConsult)->setChecked(true);
        // Filled even when the groups are hidden below, since Apply writes both boxes regardless;
        // unfilled boxes would overwrite the stored choices.
        FCampon->setChecked(Prefs().AutoCampon);
        FCamponReEst->setChecked(Prefs().AutoCamponReEstablish);
        // Camp-on matters only while transferred calls come back.
        const bool reverts = Prefs().DirectTransfer != dtmAll;
        FBlindGroup->setVisible(reverts);
        FReEstGroup->setVisible(reverts);
    }

    void Apply(TSettingsStep step) override {
        if (step != ssTransfersAndSearch) return;
        Prefs().SetBoolValue(14, FBlind->isChecked());
        Prefs().SetBoolValue(16, FCampon->isChecked());
        Prefs().SetBoolValue(15, FCamponReEst->isChecked());
    }

private:
    QRadioButton* FConsult;
    QRadioButton* FBlind;
    QGroupBox* FBlindGroup;
    QGroupBox* FReEstGroup;
    QCheckBox* FCampon;
    QCheckBox* FCamponReEst;
};

// Edits the personal park options and the look of the park view, then has the host refresh the
// park area. The one-key option is handled apart from the others, because the refresh must know
// whether it changed.
class TCallParkPage final : public TSettingsPage {
public:
    explicit TCallParkPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "CallParkTabSheet", QStringLiteral("Call Park"), 336) {
        FPersonalGroup = AddGroup(QStringLiteral(" Personal Call Park "));
        FAutoCall = AddCheck(GroupLayout(FPersonalGroup), "AutoCallPersonalParkCheckBox",
                             QStringLiteral("Automatically make a call to the park for destination"));
        FOneKey = AddCheck(GroupLayout(FPersonalGroup), "OneKeyPersonalParkCheckBox",
                           QStringLiteral("One key personal call park"));
        QGroupBox* view = AddGroup(QString(), "ParkViewGroupBox");
        FShowAll = AddCheck(GroupLayout(view), "ShowAllParkDevicesCheckBox",
                            QStringLiteral("Show all park devices"));
        FSingleColumn =
            AddCheck(GroupLayout(view), "SingleColumnCallParkCheckBox", QStringLiteral("Single column"));
    }

    bool Listed() const override { return settingspages::CallParkPageListed(Session()); }

    void Fill() override {
        // Hides the personal options where they are not available; their boxes still get the
        // stored values, as Apply writes them either way.
        FPersonalGroup->setVisible(Session().PersonalCallParkAvailable);
        FAutoCall->setChecked(Prefs().AutoCallAfterPersonalPark);
        FOneKey->setChecked(Prefs().GetOneKeyPersonalCallPark());
        FShowAll->setChecked(Prefs().AfterParkShowAllParkDevices);
        FSingleColumn->setChecked(Prefs().SingleColumnCallPark);
    }

    void Apply(TSettingsStep step) override {
        // The page's availability is asked again here, so a page that is not listed neither writes
        // its boxes nor causes a refresh.
        if (step != ssCallPark || !Listed()) return;
        TDBUserPreferences& prefs = Prefs();
        // Compared before anything is written; after SetBoolValue the stored value would match the
        // box and the change could not be seen.
        const bool swap = FOneKey->isChecked() != prefs.GetOneKeyPersonalCallPark();
        if (swap) prefs.SetBoolValue(30, FOneKey->isChecked());
        prefs.SetBoolValue(29, FAutoCall->isChecked());
        prefs.SetBoolValue(28, FShowAll->isChecked());
        prefs.SetBoolValue(31, FSingleColumn->isChecked());
        // Comes last, so that the host redraws with all four options already stored.
        Form.Host().RefreshParkArea(swap);
    }

private:
    QGroupBox* FPersonalGroup;
    QCheckBox* FAutoCall;
    QCheckBox* FOneKey;
    QCheckBox* FShowAll;
    QCheckBox* FSingleColumn;
};

// Three independent switches for muting automatically. The two that concern the directory and
// searching are hidden from operators who cannot view contacts.
class TMutePage final : public TSettingsPage {
public:
    explicit TMutePage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "MuteTabSheet", QStringLiteral("Mute"), 355) {
        QGroupBox* group = AddGroup(QString(), "AutoMuteGroupBox");
        FNumeric = AddCheck(GroupLayout(group), "AutoMuteNumericKeypressCheckBox",
                            QStringLiteral("Pressing numeric keys to dial numbers"));
        FDirectory = AddCheck(GroupLayout(group), "AutoMuteDirectoryCheckBox",
                              QStringLiteral("Changing or selecting Directory screens"));
        FSearch =
            AddCheck(GroupLayout(group), "AutoMuteSearchCheckBox", QStringLiteral("Performing a search"));
    }

    bool Listed() const override { return Session().LoggedIn; }

    void Fill() override {
        FNumeric->setChecked(Prefs().AutoMuteOnNumerics);
        FDirectory->setChecked(Prefs().AutoMuteOnDirectory);
        FSearch->setChecked(Prefs().AutoMuteOnSearch);
        // Hiding does not change the checks, so Apply gives the hidden options back the values
        // that Fill loaded.
        FDirectory->setVisible(Session().CanViewContacts);
        FSearch->setVisible(Session().CanViewContacts);
    }

    void Apply(TSettingsStep step) override {
        if (step != ssPopupsAndMute) return;
        // The preference numbers do not follow the order of the boxes: 18, 19 and 17 go with
        // numeric keys, directory and search.
        Prefs().SetBoolValue(18, FNumeric->isChecked());
        Prefs().SetBoolValue(19, FDirectory->isChecked());
        Prefs().SetBoolValue(17, FSearch->isChecked());
    }

private:
    QCheckBox* FNumeric;
    QCheckBox* FDirectory;
    QCheckBox* FSearch;
};

// One choice out of three, kept as a number. The place of a button in FRadios is the stored mode,
// which Fill relies on when it uses the mode as an index.
class TRecordingPage final : public TSettingsPage {
public:
    explicit TRecordingPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "CallRecordingTabSheet", QStringLiteral("Call Recording"), 48) {
        FGroup = AddGroup(QStringLiteral(" Auto Record "));
        // names and captions run in step with FRadios; changing the order of one means changing
        // all three and the mapping in Apply.
        const char* names[] = {"RecordAllCallsRadioButton", "RecordInternalCallsRadioButton",
                               "RecordExternalCallsRadioButton"};
        const QString captions[] = {QStringLiteral("All calls"), QStringLiteral("Internal calls"),
                                    QStringLiteral("External calls")};
        for (int i = 0; i < 3; ++i) {
            FRadios[i] = new QRadioButton(captions[i], FGroup);
            FRadios[i]->setObjectName(QLatin1String(names[i]));
            GroupLayout(FGroup)->addWidget(FRadios[i]);
            // A switch toggles two buttons, so the form hears of it twice, which does no more than
            // report the same change again.
            connect(FRadios[i], &QRadioButton::toggled, this, [this] { Form.Changed(); });
        }
    }

    bool Listed() const override { return Session().LoggedIn; }

    void Fill() override {
        int32_t mode = Prefs().CallRecording;
        // The test also protects the index below: a mode outside the three known ones would reach
        // past the end of FRadios.
        if (mode < armAll || mode > armExternal) {
            // An unknown mode is put right at once, whatever the dialog's end.
            Prefs().SetIntValue(3, armAll);
            mode = armAll;
        }
        FRadios[mode]->setChecked(true);
        // Disables the choice while auto recording is off, yet the button for the stored mode
        // stays checked, and Apply writes that same mode back.
        FGroup->setEnabled(Session().AutoVoiceRecordOn);
    }

    void Apply(TSettingsStep step) override {
        if (step != ssTransfersAndSearch) return;
        // Buttons 1 and 2 are tested by name of their mode, and everything else falls to all
        // calls.
        Prefs().SetIntValue(3, FRadios[1]->isChecked()   ? armInternal
                               : FRadios[2]->isChecked() ? armExternal
                                                         : armAll);
    }

private:
    QGroupBox* FGroup;
    QRadioButton* FRadios[3] = {};
};

// Holds the switch for no tones at all and two alike sound blocks, one for queued and one for
// timed out calls. MakeSound builds a block and ties it to its changed flag, FillSound loads it,
// and Validate and Apply look at a file name only when browsing is allowed, the block is checked
// and its flag is up. A path that was merely displayed is therefore neither checked nor stored.
class TTonesPage final : public TSettingsPage {
public:
    explicit TTonesPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "TonesTabSheet", QStringLiteral("Tones"), 160) {
        QGroupBox* none = AddGroup(QString(), "NoTonesGroupBox");
        FNoTones = AddCheck(GroupLayout(none), "NoTonesCheckBox", QStringLiteral("Do not play any tones"));
        FQueued = MakeSound(QStringLiteral(" Queued Calls "), "RingCheckBox", "WaveFileEdit", FQueuedChanged);
        FReverted = MakeSound(QStringLiteral(" Timed Out Calls "), "RevertedRingCheckBox",
                              "RevertedWaveFileEdit", FRevertedChanged);
    }

    bool Listed() const override { return Session().LoggedIn; }

    void Fill() override {
        TDBUserPreferences& prefs = Prefs();
        FNoTones->setChecked(prefs.NoTones);
        // Must be known before FillSound runs, which picks the caption and shows or hides the file
        // row by it. Without a configuration object browsing is off and the folder is empty.
        FBrowse = Qelcfg && Qelcfg->AllowBrowseForWaveFile;
        const QString folder = Qelcfg ? Qelcfg->WaveLocation : QString();
        FillSound(FQueued, prefs.QueuedRingOn, prefs.QueuedWaveFile, folder, QStringLiteral("Ring.wav"));
        FillSound(FReverted, prefs.RevertedRingOn, prefs.RevertedWaveFile, folder,
                  QStringLiteral("Reverted.wav"));
        // Cleared after both blocks are filled, so whatever the loading did to the controls, the
        // page starts with no file marked as changed.
        FQueuedChanged = FRevertedChanged = false;
    }

    bool Validate(TSettingsStep step) override {
        if (step != ssTones || !FBrowse) return true;
        // An untouched path is let through even if its file has since gone, so an old setting does
        // not stop the operator from saving something else. Ticking the box raises the flag too,
        // and then the shown path is tested.
        if (FQueued.Box->isChecked() && FQueuedChanged && !ValidateWaveFile(FQueued.Edit)) return false;
        if (FReverted.Box->isChecked() && FRevertedChanged && !ValidateWaveFile(FReverted.Edit)) return false;
        return true;
    }

    void Apply(TSettingsStep step) override {
        if (step != ssTones) return;
        TDBUserPreferences& prefs = Prefs();
        prefs.SetBoolValue(22, FNoTones->isChecked());
        prefs.SetBoolValue(20, FQueued.Box->isChecked());
        // With the box off, the stored path is left alone and the flag stays up, so a path typed
        // before the box was cleared is still written if the box is ticked again and applied.
        if (FBrowse && FQueued.Box->isChecked() && FQueuedChanged) {
            prefs.SetStrValue(2, FQueued.Edit->text().trimmed());
            FQueuedChanged = false;
        }
        prefs.SetBoolValue(21, FReverted.Box->isChecked());
        if (FBrowse && FReverted.Box->isChecked() && FRevertedChanged) {
            prefs.SetStrValue(3, FReverted.Edit->text().trimmed());
            FRevertedChanged = false;
        }
    }

private:
    struct TSound {
        QGroupBox* Group = nullptr;
        QCheckBox* Box = nullptr;
        QWidget* Panel = nullptr;
        QLineEdit* Edit = nullptr;
        QPushButton* Browse = nullptr;
    };

    // changed refers to a member of the page, so the handlers may keep the reference after this
    // method has returned. They hold the widget pointers by value, because sound itself is a local
    // that is handed back as a copy.
    TSound MakeSound(const QString& caption, const char* boxName, const char* editName, bool& changed) {
        TSound sound;
        sound.Group = AddGroup(caption);
        sound.Box = AddCheck(GroupLayout(sound.Group), boxName, strPLAY_A_RING_TONE);
        sound.Panel = new QWidget(sound.Group);
        auto* row = new QHBoxLayout(sound.Panel);
        row->setContentsMargins(0, 0, 0, 0);
        sound.Edit = new QLineEdit(sound.Panel);
        sound.Edit->setObjectName(QLatin1String(editName));
        // The width is taken from the font, one dot more than the text plus 12 pixels, so the
        // button stays small at any font size.
        sound.Browse = new QPushButton(QStringLiteral("..."), sound.Panel);
        sound.Browse->setFixedWidth(sound.Browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) +
                                    12);
        row->addWidget(sound.Edit, 1);
        row->addWidget(sound.Browse);
        GroupLayout(sound.Group)->addWidget(sound.Panel);
        QLineEdit* edit = sound.Edit;
        QPushButton* browse = sound.Browse;
        connect(sound.Box, &QCheckBox::toggled, this, [this, edit, browse, &changed](bool on) {
            edit->setEnabled(on && CanChange());
            browse->setEnabled(on && CanChange());
            // Ticking or clearing the box counts as a change to the file as well, except while the
            // form is loading.
            if (!Form.Filling()) changed = true;
        });
        connect(edit, &QLineEdit::textEdited, this, [this, &changed] {
            changed = true;
            Form.Changed();
        });
        connect(browse, &QPushButton::clicked, this,
                [this, edit, &changed] { BrowseWaveFile(edit, changed); });
        return sound;
    }

    // Shows the stored path if that file exists, otherwise the standard file in the configured
    // folder. With folder C:/Sounds and Ring.wav the result is C:/Sounds/Ring.wav; a folder that
    // already ends in a slash gets no second one, and an empty folder leaves the bare name
    // Ring.wav.
    void FillSound(TSound& sound, bool on, const QString& stored, const QString& folder,
                   const QString& standard) {
        sound.Box->setChecked(on);
        sound.Box->setText(FBrowse ? strPLAY_FOLLOWING_WAVE_FILE : strPLAY_A_RING_TONE);
        sound.Panel->setVisible(FBrowse);
        const QString shown =
            !stored.isEmpty() && QFileInfo::exists(stored)
                ? stored
                : (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder
                                                                         : folder + QLatin1Char('/')) +
                      standard;
        sound.Edit->setText(shown);
        // Puts the cursor at the end, so the file name is in view when the path is longer than the
        // field.
        sound.Edit->setCursorPosition(shown.size());
        // Set here too, because toggled is not sent when the box already had the right state.
        sound.Edit->setEnabled(on && CanChange());
        sound.Browse->setEnabled(on && CanChange());
    }

    void BrowseWaveFile(QLineEdit* edit, bool& changed) {
        const QFileInfo current(edit->text().trimmed());
        // A bare name such as Ring.wav has the path ".", which would mean the current working
        // directory; the dialog then starts in the application's folder, as it does when the
        // folder no longer exists.
        const QString folder =
            current.dir().exists() && !current.path().isEmpty() && current.path() != QLatin1String(".")
                ? current.path()
                : QCoreApplication::applicationDirPath();
        QFileDialog dialog(this, strSELECT_WAVE_FILE, folder);
        dialog.setDefaultSuffix(QStringLiteral("wav"));
        dialog.selectFile(current.fileName());
        dialog.setNameFilters({QStringLiteral("Wave files (*.wav)"), QStringLiteral("Mp3 files (*.mp3)")});
        // Leaving the dialog without a file keeps the old path and marks nothing.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        edit->setText(dialog.selectedFiles().first());
        edit->setFocus();
        edit->setCursorPosition(edit->text().size());
        // setText does not send textEdited, so the flag and the form's change have to be set by
        // hand.
        changed = true;
        Form.Changed();
    }

    // Tests run from the cheapest to the one that touches the disk, and the first failure gives
    // the message. The text is trimmed exactly as Apply trims it, so the path checked is the path
    // stored.
    bool ValidateWaveFile(QLineEdit* edit) {
        const QString path = edit->text().trimmed();
        if (path.isEmpty()) return Form.Refuse(this, edit, strMUST_SPECIFY_WAVE_FILE);
        // The suffix is what follows the last dot and case does not matter: tone.Mp3 passes,
        // tone.wav.txt is refused.
        const QString extension = QFileInfo(path).suffix().toUpper();
        if (extension != QLatin1String("WAV") && extension != QLatin1String("MP3"))
            return Form.Refuse(this, edit, strNOT_SPECIFIED_A_WAVE_FILE);
        // isFile also turns down a folder that happens to be called something.wav.
        if (!QFileInfo(path).isFile()) return Form.Refuse(this, edit, strWAVE_FILE_DOES_NOT_EXIST);
        return true;
    }

    QCheckBox* FNoTones;
    TSound FQueued;
    TSound FReverted;
    bool FBrowse = false;
    bool FQueuedChanged = false;
    bool FRevertedChanged = false;
};

// Edits the colour of each queue and the automatic connection of two kinds of calls. Colour edits
// are made in SecondColour of each queue's colour object, while Colour() keeps the value in force
// until Apply moves the edit over; Closing sets the two equal again. The connection options work
// with sliders counted in half seconds. The two halves are applied at different steps.
class TQueuedCallsPage final : public TSettingsPage {
public:
    explicit TQueuedCallsPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "QueuedCallsTabSheet", QStringLiteral("Queued Calls"), 91) {
        FColoursGroup = AddGroup(QStringLiteral(" Queue Call Colours "));
        FGrid = new TCtrlGrid(FColoursGroup);
        FGrid->setObjectName(QStringLiteral("QueueCallColoursGrid"));
        FGrid->SetColCount(3);
        FGrid->Column(0).Heading = QStringLiteral("Queue Name");
        FGrid->Column(1).Heading = QStringLiteral("Show Indicator");
        FGrid->Column(1).ButtonStyle = gcsCheckbox;
        FGrid->Column(2).Heading = QStringLiteral("Colour");
        FGrid->Column(2).ReadOnly = true;
        FGrid->Column(2).ButtonStyle = gcsEllipsis;
        // Called after the headings, styles and read-only flag have been set on the columns.
        FGrid->ColumnsChanged();
        FGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        FGrid->setMinimumHeight(120);
        FGrid->OnEditButtonClick = [this](int32_t col, int32_t row) { GridButton(col, row); };
        FGrid->OnGetCellDrawInfo = [this](int32_t col, int32_t row, TCtrlGridDrawInfo& info) {
            // Paints the colour cell from SecondColour, so a choice can be seen before it is
            // applied. Rows beyond the queues are left alone.
            if (col != 2 || row >= int32_t(FQueues.size())) return;
            const QColor colour = TColorToQColor(FQueues[row].Colour->SecondColour);
            // A value that does not turn into a valid colour leaves the cell with its normal
            // background.
            if (colour.isValid()) info.BrushColor = colour;
        };
        GroupLayout(FColoursGroup)->addWidget(FGrid);
        FRestore = new QPushButton(QStringLiteral("&Restore Defaults"), FColoursGroup);
        FRestore->setObjectName(QStringLiteral("RestoreQueueColoursButton"));
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(FRestore);
        GroupLayout(FColoursGroup)->addLayout(row);
        connect(FRestore, &QPushButton::clicked, this, [this] { RestoreDefaults(); });

        QGroupBox* connectGroup = AddGroup(QStringLiteral(" Auto Connect "), "AutoConnectGroupBox");
        FForced = MakeOption(connectGroup, "AutoConnectForcedDeliveryCallsCheckBox",
                             QStringLiteral("Forced delivery calls"), "ForcedDeliveryQCallsDelayCheckBox",
                             "ForcedDeliveryQCallsDelayTrackBar");
        FQueued = MakeOption(connectGroup, "AutoConnectQueuedCallsCheckBox", QStringLiteral("Queued calls"),
                             "StandardQCallsDelayCheckBox", "StandardQCallsDelayTrackBar");
    }

    bool Listed() const override { return Session().LoggedIn; }

    void Fill() override {
        // Hidden for this role, and Validate and Apply then skip the colours by looking at the
        // same state.
        FColoursGroup->setVisible(!Session().VIOCRole);
        FQueues = Form.Host().Queues();
        if (Prefs().SortQueuesAlphabetically)
            std::stable_sort(FQueues.begin(), FQueues.end(),
                             [](const TSettingsQueue& a, const TSettingsQueue& b) {
                                 return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
                             });
        FGrid->SetRowCount(int32_t(FQueues.size()));
        for (int32_t row = 0; row < int32_t(FQueues.size()); ++row) {
            FGrid->SetCell(0, row, FQueues[row].Name);
            // Starts each edit from the colour in force, dropping whatever an earlier edit left in
            // SecondColour.
            FQueues[row].Colour->SecondColour = FQueues[row].Colour->Colour();
            // A queue without a colour is stored as clNone, so the indicator's check is derived
            // from the colour and not kept separately.
            FGrid->Column(1).SetChecked(row, FQueues[row].Colour->Colour() != clNone);
        }
        FGrid->setEnabled(!FQueues.empty());
        FollowRestore();
        TDBUserPreferences::TDBAutoConnectSettings& settings = *Prefs().AutoConnectSettings;
        FillOption(FForced, settings.ForcedDeliveryCalls);
        FillOption(FQueued, settings.QueuedCalls);
        FColoursChanged = false;
    }

    bool Validate(TSettingsStep step) override {
        // isHidden tells whether the group itself was hidden. isVisible would also be false while
        // another page is in front, and the colours would then go unchecked.
        if (step != ssQueueColours || FColoursGroup->isHidden()) return true;
        for (int32_t row = 0; row < int32_t(FQueues.size()); ++row)
            if (FGrid->Column(1).GetChecked(row) && FQueues[row].Colour->SecondColour == clNone) {
                // Moves to the colour cell of the first such row, where the ellipsis button opens
                // the choice.
                FGrid->setCurrentCell(row, 2);
                return Form.Refuse(this, FGrid, strMUST_SPECIFY_QUEUE_COLOR_ERROR);
            }
        return true;
    }

    void Apply(TSettingsStep step) override {
        if (step == ssDialling) {
            TDBUserPreferences::TDBAutoConnectSettings& settings = *Prefs().AutoConnectSettings;
            ApplyOption(FForced, settings.ForcedDeliveryCalls);
            ApplyOption(FQueued, settings.QueuedCalls);
        } else if (step == ssQueueColours && FColoursChanged && !FColoursGroup->isHidden()) {
            QStringList pairs;
            for (int32_t row = 0; row < int32_t(FQueues.size()); ++row) {
                TQCallColour& colour = *FQueues[row].Colour;
                // An unchecked row is stored as clNone whatever SecondColour holds, which is how
                // the white left by RestoreDefaults ends up as no colour.
                colour.SetColour(FGrid->Column(1).GetChecked(row) ? colour.SecondColour : clNone);
                // Just the queues with a colour are listed, as name=number: a queue Sales with
                // colour 255 gives Sales=255.
                if (colour.Colour() != clNone)
                    pairs << FQueues[row].Name + QLatin1Char('=') + QString::number(colour.Colour());
            }
            // Replaces the whole stored list, so a queue switched off disappears from it.
            Prefs().QueueColours = pairs;
            FColoursChanged = false;
            // The lists are refreshed after every colour object has its new value.
            Form.Host().RefreshCallLists();
        }
    }

    // Discards colour edits that were not applied. After an Apply, checked rows already have equal
    // values and are not altered by this.
    void Closing() override {
        for (TSettingsQueue& queue : FQueues)
            queue.Colour->SecondColour = queue.Colour->Colour();
    }

private:
    struct TOption {
        QCheckBox* Box = nullptr;
        QCheckBox* Delay = nullptr;
        QSlider* Slider = nullptr;
        QLabel* Label = nullptr;
    };

    // Builds the call type's box and, indented below it, the delay box with slider and label. The
    // handlers take copies of the pointers, since option is a local and is returned by value.
    TOption MakeOption(QGroupBox* group, const char* boxName, const QString& caption, const char* delayName,
                       const char* sliderName) {
        TOption option;
        option.Box = AddCheck(GroupLayout(group), boxName, caption);
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        option.Delay = new QCheckBox(QStringLiteral("Delay"), group);
        option.Delay->setObjectName(QLatin1String(delayName));
        option.Slider = new QSlider(Qt::Horizontal, group);
        option.Slider->setObjectName(QLatin1String(sliderName));
        // The slider counts half seconds, so the smallest delay that can be set is 0.5 seconds; no
        // delay at all is expressed by clearing the Delay box.
        option.Slider->setMinimum(1);
        option.Slider->setTickInterval(2);
        option.Slider->setTickPosition(QSlider::TicksBelow);
        option.Label = new QLabel(group);
        option.Label->setMinimumWidth(
            option.Label->fontMetrics().horizontalAdvance(QStringLiteral("30.5 Seconds")));
        row->addWidget(option.Delay);
        row->addWidget(option.Slider, 1);
        row->addWidget(option.Label);
        GroupLayout(group)->addLayout(row);
        QCheckBox* box = option.Box;
        QCheckBox* delay = option.Delay;
        QSlider* slider = option.Slider;
        QLabel* label = option.Label;
        // The delay box depends on the call box, and the slider on both: it is enabled when the
        // delay box is enabled and checked. The delay box is settled first, because the second
        // line reads its new state.
        auto follow = [this, box, delay, slider] {
            delay->setEnabled(box->isChecked() && CanChange());
            slider->setEnabled(delay->isEnabled() && delay->isChecked());
        };
        connect(box, &QCheckBox::toggled, this, follow);
        connect(delay, &QCheckBox::toggled, this, [this, follow] {
            follow();
            Form.Changed();
        });
        connect(slider, &QSlider::valueChanged, this, [this, label](int position) {
            // Position 5 is shown as 2.5 seconds.
            label->setText(settingspages::SecondsText(position / 2.0));
            Form.Changed();
        });
        return option;
    }

    void FillOption(TOption& option, TDBUserPreferences::TDBAutoConnectOption& stored) {
        // The maximum comes first, as setValue would otherwise be limited by the old one. A limit
        // of 30000 ms gives 60 positions, and one below 500 ms would give 0, so at least 1 is kept
        // to stay level with the minimum.
        option.Slider->setMaximum(std::max(1, Session().MaxAutoConnectDelayMS * 2 / 1000));
        option.Box->setChecked(stored.Enabled());
        option.Delay->setChecked(stored.Delay.Enabled());
        option.Delay->setEnabled(stored.Enabled() && CanChange());
        // The enabled states are set outright, because the boxes send toggled only when their
        // state really changes.
        option.Slider->setEnabled(option.Delay->isEnabled() && stored.Delay.Enabled());
        // Milliseconds become half seconds, rounded down: 2500 gives position 5.
        option.Slider->setValue(stored.Delay.DelayMS() * 2 / 1000);
        // Reads the slider back instead of the stored delay, so the label shows the position after
        // any limiting.
        option.Label->setText(settingspages::SecondsText(option.Slider->value() / 2.0));
    }

    static void ApplyOption(const TOption& option, TDBUserPreferences::TDBAutoConnectOption& stored) {
        if (option.Box->isChecked() != stored.Enabled()) stored.SetEnabled(option.Box->isChecked());
        // Multiplied before dividing so that odd positions keep their half: 5 gives 2500 ms, where
        // 5 / 2 first would give 2000.
        const int32_t delayMS = option.Slider->value() * 1000 / 2;
        // Both parts of the delay are written when either differs, and an unchanged option makes
        // no call to the setters.
        if (option.Delay->isChecked() != stored.Delay.Enabled() || delayMS != stored.Delay.DelayMS()) {
            stored.Delay.SetEnabled(option.Delay->isChecked());
            stored.Delay.SetDelay(delayMS);
        }
    }

    // Handles the indicator box in column 1 and the colour button in column 2. Both work on
    // SecondColour, leaving the colour in force alone.
    void GridButton(int32_t col, int32_t row) {
        if (row < 0 || row >= int32_t(FQueues.size())) return;
        TQCallColour& colour = *FQueues[row].Colour;
        if (col == 1) {
            // Ticking takes back the colour in force. If that is clNone the queue still lacks a
            // colour, and Validate will refuse it until one is chosen.
            colour.SecondColour = FGrid->Column(1).GetChecked(row) ? colour.Colour() : clNone;
        } else if (col == 2) {
            QColorDialog dialog(TColorToQColor(colour.Colour()), this);
            // Cancelling leaves before the changed flag is raised below.
            if (dialog.exec() != QDialog::Accepted) return;
            const QColor chosen = dialog.selectedColor();
            // Packs the colour with red in the lowest byte, then green, then blue: red 255, green
            // 128, blue 0 gives 255 + 32768 = 33023.
            colour.SecondColour = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
            FGrid->setCurrentCell(row, 1);
            // Choosing a colour implies showing it, so the indicator is ticked along with it.
            FGrid->Column(1).SetChecked(row, true);
        }
        FColoursChanged = true;
        Form.Changed();
        FollowRestore();
    }

    // Takes every queue's indicator away. White serves as the look of the cells in the meantime;
    // because the rows are unchecked, Apply stores clNone for them.
    void RestoreDefaults() {
        const TColor background = clWhite;
        for (int32_t row = 0; row < int32_t(FQueues.size()); ++row) {
            FQueues[row].Colour->SecondColour = background;
            FGrid->Column(1).SetChecked(row, false);
        }
        FRestore->setEnabled(false);
        // SecondColour is not part of the grid's own cell data, so the grid is asked to repaint.
        FGrid->viewport()->update();
        FColoursChanged = true;
        Form.Changed();
    }

    // Restoring makes sense while at least one indicator is on, and needs the right to change
    // settings.
    void FollowRestore() {
        bool any = false;
        for (int32_t row = 0; row < int32_t(FQueues.size()); ++row)
            any = any || FGrid->Column(1).GetChecked(row);
        FRestore->setEnabled(any && CanChange());
    }

    QGroupBox* FColoursGroup;
    TCtrlGrid* FGrid;
    QPushButton* FRestore;
    TOption FForced;
    TOption FQueued;
    // In grid row order, which the handlers, Validate and Apply use to get from a row to its
    // queue.
    std::vector<TSettingsQueue> FQueues;
    bool FColoursChanged = false;
};

// Edits which transferred calls time out and which fields offer pre-defined content. The timeout
// is kept in FMode, apart from the buttons, so that a choice the operator takes back can be
// undone. The field list puts the stored fields first and checked, and is written back as a whole
// if it was changed.
class TAdvancedPage final : public TSettingsPage {
public:
    explicit TAdvancedPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "AdvancedTabSheet", QStringLiteral("Advanced"), 36) {
        QGroupBox* timeout = AddGroup(QStringLiteral(" Transfer Timeout "), "TransferTimeoutGroupBox");
        // Both arrays are indexed by the stored value and not by the order on screen.
        const char* names[] = {"TimeoutNoCallsRadioButton", "TimeoutAllCallsRadioButton",
                               "TimeoutExtCallsRadioButton", "TimeoutIntCallsRadioButton"};
        const QString captions[] = {QStringLiteral("No calls"), QStringLiteral("All calls"),
                                    QStringLiteral("External calls"), QStringLiteral("Internal calls")};
        // Shown in the order All, External, Internal, No; the Tag is the stored value.
        for (int tag : {1, 2, 3, 0}) {
            FRadios[tag] = new QRadioButton(captions[tag], timeout);
            FRadios[tag]->setObjectName(QLatin1String(names[tag]));
            GroupLayout(timeout)->addWidget(FRadios[tag]);
            // clicked leaves out checks set by code, so neither Fill nor the return to the old
            // button in TimeoutClicked raises the question again.
            connect(FRadios[tag], &QRadioButton::clicked, this, [this, tag] { TimeoutClicked(tag); });
        }

        QGroupBox* predefined = AddGroup(QStringLiteral(" Pre-defined Field Content "), "PredefinedGroupBox");
        FPredefined = new QListWidget(predefined);
        FPredefined->setObjectName(QStringLiteral("PreDefinedFieldCheckListBox"));
        FPredefined->setMaximumHeight(110);
        GroupLayout(predefined)->addWidget(FPredefined);
        auto* row = new QHBoxLayout;
        FSelectAll = new QCheckBox(QStringLiteral("Select all"), predefined);
        FSelectAll->setObjectName(QStringLiteral("SelectAllCheckBox"));
        FUnselectAll = new QCheckBox(QStringLiteral("Unselect all"), predefined);
        FUnselectAll->setObjectName(QStringLiteral("UnselectAllCheckBox"));
        row->addWidget(FSelectAll);
        row->addWidget(FUnselectAll);
        row->addStretch(1);
        GroupLayout(predefined)->addLayout(row);
        // FSettingBoxes is up while code sets checks, which saves a report and a recount for each
        // row and keeps loading from counting as an edit.
        connect(FPredefined, &QListWidget::itemChanged, this, [this] {
            if (FSettingBoxes) return;
            FPredefinedChanged = true;
            Form.Changed();
            SetupSelectUnselectCheckBoxes();
        });
        connect(FSelectAll, &QCheckBox::clicked, this, [this](bool on) { SelectAll(on); });
        connect(FUnselectAll, &QCheckBox::clicked, this, [this] { SelectAll(false); });
    }

    bool Listed() const override { return Session().LoggedIn; }

    void Fill() override {
        // FMode is used as an index into four buttons, so a stored value outside 0 to 3 is pulled
        // to the nearer end: 9 becomes 3.
        FMode = std::clamp<int>(Prefs().DirectTransfer, 0, 3);
        FRadios[FMode]->setChecked(true);
        FSettingBoxes = true;
        FPredefined->clear();
        QList<TDisplayColumn*> columns;
        if (G_FieldColumns)
            for (int i = 0; i < G_FieldColumns->Count(); ++i) {
                TDisplayColumn* column = G_FieldColumns->Columns(i);
                if (column && column->IsDisplayField() && column->IsPreDefinedField()) columns << column;
            }
        // Sorted by caption first; the stored fields are then pulled to the front. With A, B, C, D
        // and D, B stored, the list becomes D, B, A, C with the first two checked.
        std::sort(columns.begin(), columns.end(), [](TDisplayColumn* a, TDisplayColumn* b) {
            return a->DisplayCaption.localeAwareCompare(b->DisplayCaption) < 0;
        });
        const TNotifyChangeList* stored = Prefs().PreDefinedContentFields.get();
        int placed = 0;
        for (int i = 0; stored && i < stored->Count(); ++i) {
            auto* column = static_cast<TDisplayColumn*>(stored->Items(i));
            const int at = columns.indexOf(column);
            // A stored field that is not on offer has the index -1 and is passed over.
            if (at >= 0) columns.move(at, placed++);
        }
        for (int i = 0; i < columns.size(); ++i) {
            auto* item = new QListWidgetItem(columns[i]->DisplayCaption, FPredefined);
            // The item carries the bare column pointer, which Apply turns back into the same type.
            // It does not own the column, so the column must live as long as the list shows it.
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(columns[i])));
            item->setCheckState(i < placed ? Qt::Checked : Qt::Unchecked);
        }
        FSettingBoxes = false;
        SetupSelectUnselectCheckBoxes();
        // Reset last, so that the page starts unchanged after loading.
        FPredefinedChanged = false;
    }

    void Apply(TSettingsStep step) override {
        if (step == ssGeneral) {
            // FMode holds the last choice that was confirmed or needed no confirmation.
            Prefs().SetDirectTransfer(static_cast<TDirectTransferMode>(FMode));
        } else if (step == ssPredefinedFields && FPredefinedChanged) {
            QList<TDisplayColumn*> checked;
            for (int i = 0; i < FPredefined->count(); ++i)
                if (FPredefined->item(i)->checkState() == Qt::Checked)
                    checked << static_cast<TDisplayColumn*>(
                        FPredefined->item(i)->data(Qt::UserRole).value<void*>());
            // The list is emptied and rebuilt in the order of the rows, between a BeginUpdate and
            // the EndUpdate that must follow it.
            TNotifyChangeList& stored = *Prefs().PreDefinedContentFields;
            stored.BeginUpdate();
            stored.Clear();
            for (TDisplayColumn* column : checked)
                stored.Add(column);
            stored.EndUpdate();
            FPredefinedChanged = false;
        }
    }

private:
    // All calls (1) is accepted without a question, as is a click on the button already in force;
    // the other choices must be confirmed. With FMode at 1, a click on No calls (0) asks first,
    // and a refusal checks button 1 again while FMode stays at 1.
    void TimeoutClicked(int tag) {
        if (tag != 1 && tag != FMode) {
            const QString& text = tag == 3   ? strINTERNAL_CALL_WILL_TIMEOUT
                                  : tag == 2 ? strEXTERNAL_CALL_WILL_TIMEOUT
                                             : strNO_CALLS_WILL_TIMEOUT;
            if (!Form.Confirm(text + QStringLiteral("\n\n") + strSURE_TO_CONTINUE)) {
                FRadios[FMode]->setChecked(true);
                return;
            }
        }
        FMode = tag;
        // Compared with the stored preference, so going back to the original choice reports no
        // further change.
        if (FMode != Prefs().DirectTransfer) Form.Changed();
    }

    // Brings both boxes in line with the list. Of 4 fields, 4 checked tick and disable Select all,
    // 0 checked do the same to Unselect all, and anything between leaves both clear and enabled.
    // An empty list counts as nothing checked, not as all.
    void SetupSelectUnselectCheckBoxes() {
        int checked = 0;
        for (int i = 0; i < FPredefined->count(); ++i)
            checked += FPredefined->item(i)->checkState() == Qt::Checked;
        const bool all = FPredefined->count() > 0 && checked == FPredefined->count();
        FSelectAll->setEnabled(!all && CanChange());
        FSelectAll->setChecked(all);
        FUnselectAll->setEnabled(checked > 0 && CanChange());
        FUnselectAll->setChecked(checked == 0);
    }

    // Sets all rows under the guard and then reports once, instead of once for each row.
    void SelectAll(bool on) {
        FSettingBoxes = true;
        for (int i = 0; i < FPredefined->count(); ++i)
            FPredefined->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        FSettingBoxes = false;
        FPredefinedChanged = true;
        Form.Changed();
        SetupSelectUnselectCheckBoxes();
        QCheckBox* other = on ? FUnselectAll : FSelectAll;
        // The box just clicked has usually been disabled by the recount, so the focus moves to its
        // counterpart if that one can take it.
        if (other->isEnabled()) other->setFocus();
    }

    QRadioButton* FRadios[4] = {};
    // The accepted timeout choice: a stored value from 0 to 3 that also names its button in
    // FRadios.
    int FMode = 1;
    QListWidget* FPredefined;
    QCheckBox* FSelectAll;
    QCheckBox* FUnselectAll;
    bool FSettingBoxes = false;
    bool FPredefinedChanged = false;
};

} // namespace

namespace settingspages {

// Creates the pages and appends them in this order after whatever the vector already holds. The
// constructors only build controls and connections; the preferences are read later, in each page's
// Fill.
void AddCallPages(TOperatorSettingsForm& form, std::vector<TSettingsPage*>& pages) {
    pages.push_back(new TDiallingPage(form));
    pages.push_back(new TTransfersPage(form));
    pages.push_back(new TCallParkPage(form));
    pages.push_back(new TMutePage(form));
    pages.push_back(new TRecordingPage(form));
    pages.push_back(new TTonesPage(form));
    pages.push_back(new TQueuedCallsPage(form));
    pages.push_back(new TAdvancedPage(form));
}

} // namespace settingspages
