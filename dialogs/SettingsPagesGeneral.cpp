// The General, Display and Presence pages of the settings dialog.

#include "dialogs/OperatorSettingsForm.h"
#include "dialogs/SettingsPageLists.h"

#include "core/Colors.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "core/gui/QtColors.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Builds three pages of the settings dialog and moves their values between widgets and stored
// preferences. Each page's constructor creates its widgets, so Fill and Apply can use the widget
// pointers without null checks. Fill loads the widgets from Prefs() and hides groups the session
// does not offer. Apply is called with one save step at a time and writes just the settings of
// that step, sometimes asking Form.Host() to refresh the display afterwards. Operator edits reach
// the form through Form.Changed(), while values that have no widget of their own, such as the
// chosen font colour, wait in page fields until their step comes.
constexpr TColor kWindowTextColour = static_cast<TColor>(0xFF000008);
// A marker for the system button colour and not an RGB value. The swatch list recognises it by
// comparison and shows the palette's button colour instead, while the marker itself is what gets
// stored.
constexpr TColor kBtnFaceColour = static_cast<TColor>(0xFF00000F);

// One row of the unavailable-colour combo. The combo is filled in table order, so a row number is
// also an index into the table; Fill and Apply both depend on this.
struct TColourPatch {
    const char* Identifier;
    // Compared with the stored preference in Fill to find the row, and written back unchanged by
    // Apply.
    TColor Colour;
};

// The unavailable colours, in the combo's order.
constexpr TColourPatch kColourPatches[] = {
    {"clYellow", clYellow},   {"clLime", clLime},     {"clAqua", clAqua},
    {"clFuchsia", clFuchsia}, {"clBlue", clBlue},     {"clRed", clRed},
    {"clNavy", clNavy},       {"clTeal", clTeal},     {"clGreen", clGreen},
    {"clPurple", clPurple},   {"clMaroon", clMaroon}, {"clOlive", clOlive},
    {"clGray", clGray},       {"clSilver", clSilver}, {"clBtnFace", kBtnFaceColour},
    {"clBlack", clBlack}};

// The idle delays of the auto-unavailable combo, in seconds; any other stored value shows the first.
struct TIdleDelay {
    // A pointer, so the text is read when the combo is built. Copying the string here would read
    // it during static initialisation, when a string defined in another source file might not be
    // constructed yet.
    const QString* Text;
    // Kept as the combo item's data and matched exactly: a stored 900 selects the third row, while
    // 1000 matches none.
    int32_t Seconds;
};
const TIdleDelay kIdleDelays[] = {{&strFIVE_MINUTES_TEXT, 300},
                                  {&strTEN_MINUTES_TEXT, 600},
                                  {&strFIFTEEN_MINUTES_TEXT, 900},
                                  {&strTHIRTY_MINUTES_TEXT, 1800},
                                  {&strONE_HOUR_TEXT, 3600}};

// The unavailable colours drawn as swatches.
class TColourSwatchDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole item without calling the base class, so neither text nor selection highlight
    // appears. The mouse-over state is shown by the borders alone.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Paired with the restore at the end, so the pens set here do not leak into the painting
        // of the next item.
        painter->save();
        // Qt::UserRole already holds the colour's identifier, so the colour itself sits in the
        // role after it. The constructor of the Display page must fill the same role.
        const QColor colour = index.data(Qt::UserRole + 1).value<QColor>();
        const QRect swatch = option.rect.adjusted(3, 3, -3, -3);
        const bool hot = option.state & QStyle::State_MouseOver;
        painter->fillRect(option.rect, option.palette.base());
        // An item without a valid colour is painted like a button, so the row never shows as a
        // hole in the list.
        painter->fillRect(swatch, colour.isValid() ? colour : option.palette.button().color());
        painter->setPen(hot ? QColor(0xFF, 0x8C, 0x00) : QColor(Qt::lightGray));
        // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
        // height. Taking one off each keeps the border inside the filled swatch.
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));
        if (hot) {
            painter->setPen(QColor(0xFF, 0xE4, 0xB5));
            // A second, paler border one pixel further in, which makes the hovered swatch stand
            // out even when its colour is close to the outer border.
            painter->drawRect(swatch.adjusted(1, 1, -2, -2));
        }
        painter->restore();
    }
    // The items have no text to measure, so the size is fixed. In a row 28 pixels high the swatch
    // is 22 high after the margin of three on either side.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {80, 28}; }
};

// Shared by the number-priority lists of the General page.
QWidget* PriorityGroup(TSettingsPage* page, QGroupBox* group, QListWidget*& list, const char* name,
                       const std::function<void()>& moved) {
    auto* row = new QHBoxLayout;
    // The list is handed back through the reference parameter. It has to exist before MoveButtons
    // is called, since the buttons act on it.
    list = new QListWidget(group);
    list->setObjectName(QLatin1String(name));
    // Dragging reorders the rows inside this list; rows cannot be dragged to or from the other
    // priority list.
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setMaximumHeight(120);
    row->addWidget(list, 1);
    row->addLayout(settingspages::MoveButtons(page, list, moved));
    // The cast is unchecked, so the group passed in must already have a QVBoxLayout as its layout.
    static_cast<QVBoxLayout*>(group->layout())->addLayout(row);
    return list;
}

// Saves its settings over four separate steps. The two priority lists are the exception to plain
// writing: they are stored only after a move has been recorded in FPriorityChanged.
class TGeneralPage final : public TSettingsPage {
public:
    explicit TGeneralPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "GeneralTabSheet", QStringLiteral("General"), 83) {
        FAutoUnavailableGroup = AddGroup(QStringLiteral(" Auto Unavailable "));
        FAutoUnavailable =
            AddCheck(GroupLayout(FAutoUnavailableGroup), "AutoUnavailableCheckBox",
                     QStringLiteral("Make me \"unavailable\" when my computer has been idle for "
                                    "this time period:"));
        FDelay = new QComboBox(FAutoUnavailableGroup);
        FDelay->setObjectName(QStringLiteral("AutoUnavailableDelayComboBox"));
        // The seconds travel as item data, so Fill and Apply work with the delay itself and do not
        // depend on the wording or the row number.
        for (const TIdleDelay& delay : kIdleDelays)
            FDelay->addItem(*delay.Text, delay.Seconds);
        GroupLayout(FAutoUnavailableGroup)->addWidget(FDelay);
        // The activated signal comes only from the operator's own choice, so selecting a row in
        // Fill does not mark the form as changed.
        connect(FDelay, &QComboBox::activated, this, [this] { Form.Changed(); });
        // Runs only when the box really changes state. Fill therefore sets the combo's enabled
        // state itself as well.
        connect(FAutoUnavailable, &QCheckBox::toggled, this,
                [this](bool on) { FDelay->setEnabled(on && CanChange()); });

        QGroupBox* popup = AddGroup(QString(), "PopupGroupBox");
        FPopupQueued = AddCheck(GroupLayout(popup), "PopupOnQueuedCallsCheckBox",
                                QStringLiteral("Queued calls are waiting to be answered"));
        FPopupMine =
            AddCheck(GroupLayout(popup), "PopupOnMyCallsCheckBox", QStringLiteral("My local device rings"));
        FAutoMinimize =
            AddCheck(GroupLayout(popup), "AutoMinimizeCheckBox", QStringLiteral("Minimize when not in use"));

        QGroupBox* sms = AddGroup(QStringLiteral(" SMS Display Name/Number "));
        auto* smsRow = new QHBoxLayout;
        smsRow->addWidget(new QLabel(QStringLiteral("Display Name/Number:"), sms));
        FSMSName = new QLineEdit(sms);
        FSMSName->setObjectName(QStringLiteral("SMSDisplayNameEdit"));
        FSMSName->setMaxLength(13);
        smsRow->addWidget(FSMSName, 1);
        GroupLayout(sms)->addLayout(smsRow);
        // Only typing and other user edits arrive here, not setText. Lowering the limit also
        // truncates text that is already longer, so the length of the name can shrink in this
        // handler.
        connect(FSMSName, &QLineEdit::textEdited, this, [this](const QString& text) {
            // Eleven characters once the name holds a digit, thirteen otherwise.
            FSMSName->setMaxLength(settingspages::SMSNameMaxLength(text));
            Form.Changed();
        });

        FIntGroup = AddGroup(QStringLiteral(" Internal Contacts Number Priority "));
        // FIntPriority is assigned inside the call. The callback records the move, which is what
        // later allows the list to be saved.
        PriorityGroup(this, FIntGroup, FIntPriority, "IntPriorityListBox", [this] { PriorityMoved(); });
        FExtGroup = AddGroup(QStringLiteral(" External Contacts Number Priority "));
        PriorityGroup(this, FExtGroup, FExtPriority, "ExtPriorityListBox", [this] { PriorityMoved(); });

        FAutoHoldGroup = AddGroup(QStringLiteral(" Auto Hold On Answer "));
        FAutoHold = new QComboBox(FAutoHoldGroup);
        FAutoHold->setObjectName(QStringLiteral("AutoHoldComboBox"));
        // The enum value is stored as item data; Fill looks it up with findData and Apply casts it
        // back, so the order of the rows is free to change.
        FAutoHold->addItem(strHOLD_MY_ACTIVE_CALL, int(ahoHold));
        FAutoHold->addItem(strPARK_MY_ACTIVE_CALL, int(ahoPark));
        GroupLayout(FAutoHoldGroup)->addWidget(FAutoHold);
        connect(FAutoHold, &QComboBox::activated, this, [this] { Form.Changed(); });
    }

    bool Listed() const override { return Session().LoggedIn; }

    void Fill() override {
        TDBUserPreferences& prefs = Prefs();
        FAutoUnavailableGroup->setVisible(Session().AutoUnavailableEnabled);
        FAutoUnavailable->setChecked(prefs.AutoUnavailable);
        // The first row is the fallback, so the loop starts at the second. A stored 300 matches
        // nothing in the loop and correctly stays on the first row.
        FDelay->setCurrentIndex(0);
        for (int i = 1; i < FDelay->count(); ++i)
            if (FDelay->itemData(i).toInt() == prefs.AutoUnavailableDelaySeconds) FDelay->setCurrentIndex(i);
        // Set directly because the toggled handler stays silent when the box already had the
        // stored state, for example on a second fill after the right to change settings was
        // altered.
        FDelay->setEnabled(prefs.AutoUnavailable && CanChange());
        FPopupQueued->setChecked(prefs.PopupOnQueuedCalls);
        FPopupMine->setChecked(prefs.PopupOnMyCalls);
        FAutoMinimize->setChecked(prefs.AutoMinimize);
        // The limit is raised before the text is set. If an earlier name with a digit had left it
        // at 11, a new name of 13 letters would lose its last two. The limit that suits the new
        // name follows afterwards.
        FSMSName->setMaxLength(13);
        FSMSName->setText(prefs.SMSDisplayName);
        FSMSName->setMaxLength(settingspages::SMSNameMaxLength(prefs.SMSDisplayName));
        FIntGroup->setVisible(Session().CanViewContacts);
        FExtGroup->setVisible(Session().CanViewContacts);
        settingspages::FillPriorityList(FIntPriority, prefs.InternalNumberPriority.data(), 7);
        settingspages::FillPriorityList(FExtPriority, prefs.ExternalNumberPriority.data(), 6);
        FAutoHoldGroup->setVisible(Session().CallParkFeature);
        // findData gives -1 for a value that is not listed, and the first row, hold, is then
        // shown.
        const int hold = FAutoHold->findData(int(prefs.AutoHoldOption));
        FAutoHold->setCurrentIndex(hold < 0 ? 0 : hold);
        // The lists now match the preferences, so a save without a further move leaves the stored
        // priorities alone.
        FPriorityChanged = false;
    }

    void Apply(TSettingsStep step) override {
        TDBUserPreferences& prefs = Prefs();
        if (step == ssGeneral) {
            // The delay is written only while the switch is on. Turning the switch off keeps the
            // stored delay, which comes back when the switch is turned on again.
            if (FAutoUnavailable->isChecked()) prefs.SetIntValue(0, FDelay->currentData().toInt());
            prefs.SetBoolValue(3, FAutoUnavailable->isChecked());
            // Reads the preference after the writes above, so it must stay below them for the
            // timer to follow the new choice.
            Form.Host().SetAutoUnavailableTimer(prefs.AutoUnavailable);
            // Without the feature the group is hidden, and the stored option is left as it was.
            if (Session().CallParkFeature)
                prefs.SetAutoHoldOption(false,
                                        static_cast<TAutoHoldOption>(FAutoHold->currentData().toInt()));
        } else if (step == ssTransfersAndSearch) {
            prefs.SetStrValue(0, FSMSName->text());
        } else if (step == ssAlternatesAndPriorities && FPriorityChanged) {
            // A move in either list saves both, since they share one flag.
            prefs.UpdateIntNumberPriority(settingspages::PriorityCaptions(FIntPriority));
            prefs.UpdateExtNumberPriority(settingspages::PriorityCaptions(FExtPriority));
            FPriorityChanged = false;
            // Comes after both priority lists are stored, so the directory is refreshed with the
            // new order.
            Form.Host().RefreshDirectory();
        } else if (step == ssPopupsAndMute) {
            // The first argument selects the stored setting, not a position on the page; these
            // numbers must agree with SetBoolValue.
            prefs.SetBoolValue(0, FPopupQueued->isChecked());
            prefs.SetBoolValue(1, FPopupMine->isChecked());
            prefs.SetBoolValue(2, FAutoMinimize->isChecked());
        }
    }

private:
    // Passed to both lists as their move callback. The flag decides whether the priorities are
    // written, while Form.Changed() tells the form that there is something to save.
    void PriorityMoved() {
        FPriorityChanged = true;
        Form.Changed();
    }

    QGroupBox* FAutoUnavailableGroup;
    QCheckBox* FAutoUnavailable;
    QComboBox* FDelay;
    QCheckBox* FPopupQueued;
    QCheckBox* FPopupMine;
    QCheckBox* FAutoMinimize;
    QLineEdit* FSMSName;
    QGroupBox* FIntGroup;
    QGroupBox* FExtGroup;
    QListWidget* FIntPriority = nullptr;
    QListWidget* FExtPriority = nullptr;
    QGroupBox* FAutoHoldGroup;
    QComboBox* FAutoHold;
    // True from the first move until the next fill or save of the priorities.
    bool FPriorityChanged = false;
};

// Spreads its settings over several save steps, and most changes that affect the main window are
// followed by a call to the host. The font colour and the custom colours are held in fields,
// because the small frame and the colour dialog cannot serve as the source for saving.
class TDisplayPage final : public TSettingsPage {
public:
    explicit TDisplayPage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "DisplayTabSheet", QStringLiteral("Display"), 69) {
        QGroupBox* colour = AddGroup(QString(), "SelectedSectionGroupBox");
        auto* colourRow = new QHBoxLayout;
        FChangeColour = new QCheckBox(QStringLiteral("Change font Colour"), colour);
        FChangeColour->setObjectName(QStringLiteral("ChangeFontColourCheckBox"));
        connect(FChangeColour, &QCheckBox::toggled, this, [this](bool on) {
            // The button is created further down, after this connection. That works because the
            // member is read when the handler runs, and nothing toggles the box before the
            // constructor has finished with it.
            FColourButton->setEnabled(on && CanChange());
            // Skipped during a fill, which sets the shape itself. On a click, switching on shows
            // the stored colour, so a colour picked in the dialog but not yet saved is replaced
            // when the box is switched off and on again.
            if (!Form.Filling()) SetShapeColour(on ? Prefs().SelectedSectionColour : kWindowTextColour);
            Form.Changed();
        });
        FShape = new QFrame(colour);
        FShape->setObjectName(QStringLiteral("FontColourShape"));
        FShape->setFixedSize(24, 18);
        FShape->setFrameShape(QFrame::Box);
        // Makes the frame paint its palette's window colour; without it the colour set by
        // SetShapeColour would not reliably show.
        FShape->setAutoFillBackground(true);
        FColourButton = new QPushButton(QStringLiteral("Co&lour"), colour);
        FColourButton->setObjectName(QStringLiteral("ColourButton"));
        connect(FColourButton, &QPushButton::clicked, this, [this] { ChooseColour(); });
        colourRow->addWidget(FChangeColour);
        colourRow->addWidget(FShape);
        colourRow->addWidget(FColourButton);
        colourRow->addStretch(1);
        GroupLayout(colour)->addLayout(colourRow);

        QGroupBox* info = AddGroup(QString(), "CallInformationGroupBox");
        FRoutingTag =
            AddCheck(GroupLayout(info), "ShowRoutingTagCheckBox", QStringLiteral("Show Routing Tag"));
        FRevertedReasons = AddCheck(GroupLayout(info), "ShowRevertedReasonsCheckBox",
                                    QStringLiteral("Show Timeout Conditions"));
        FDragImage =
            AddCheck(GroupLayout(info), "DisplayDragImageCheckBox", QStringLiteral("Display a drag image"));

        FMakingCallsGroup = AddGroup(QStringLiteral(" When making calls "));
        FPresencePrompt = AddCheck(GroupLayout(FMakingCallsGroup), "PresenceStatusPromptCheckBox",
                                   QStringLiteral("Prompt if Presence Status is set"));
        FWhenSelectedGroup = AddGroup(QStringLiteral(" When a call is selected "));
        FCallFilter = AddCheck(GroupLayout(FWhenSelectedGroup), "CallFilterBusyLampCheckBox",
                               QStringLiteral("Display Busy Lamp Devices Relating To Call"));
        FRelatedPark = AddCheck(GroupLayout(FWhenSelectedGroup), "DisplayRelatingParkDevicesCheckBox",
                                QStringLiteral("Display Park Devices Relating To Call"));

        QGroupBox* font = AddGroup(QStringLiteral(" Font Size "));
        FFontSize = new QComboBox(font);
        FFontSize->setObjectName(QStringLiteral("FontSizeComboBox"));
        // The row number is cast to TFontSizeStyle in Apply and taken from the startup
        // configuration in Fill, so these texts must stay in the order of that enum.
        for (const QString* text :
             {&strDEFAULT_FONT_SIZE, &strMEDIUM_FONT_SIZE, &strLARGE_FONT_SIZE, &strEXTRALARGE_FONT_SIZE})
            FFontSize->addItem(*text);
        GroupLayout(font)->addWidget(FFontSize);
        connect(FFontSize, &QComboBox::activated, this, [this] { Form.Changed(); });

        FNotesGroup = AddGroup(QStringLiteral(" Enhanced Coloured Notes "));
        FColouredNotes = AddCheck(GroupLayout(FNotesGroup), "UseNotesColourCheckBox",
                                  QStringLiteral("Highlight entire row with notes colour"));
        FQueuesGroup = AddGroup(QStringLiteral(" Queues order "));
        FSortQueues = AddCheck(GroupLayout(FQueuesGroup), "SortQueuesCheckBox",
                               QStringLiteral("Sort queues alphabetically"));
        FResilienceGroup = AddGroup(QStringLiteral(" Resilience "));
        FPromptSwitch = AddCheck(GroupLayout(FResilienceGroup), "PromptToSwitchServersCheckBox",
                                 QStringLiteral("Prompt when switching servers"));

        FUnavailableGroup = AddGroup(QStringLiteral(" Unavailable Colour "));
        FUnavailable = new QComboBox(FUnavailableGroup);
        FUnavailable->setObjectName(QStringLiteral("UnavailableColourComboBox"));
        // The delegate draws the drop-down list only. The closed combo gets its colour from the
        // style sheet in ShowUnavailableSwatch.
        FUnavailable->setItemDelegate(new TColourSwatchDelegate(FUnavailable));
        for (const TColourPatch& patch : kColourPatches) {
            FUnavailable->addItem(QString(), QString::fromLatin1(patch.Identifier));
            // The button-face marker is resolved from the palette here, so the list shows a real
            // colour while the table keeps the marker for saving.
            FUnavailable->setItemData(FUnavailable->count() - 1,
                                      patch.Colour == kBtnFaceColour ? palette().button().color()
                                                                     : TColorToQColor(patch.Colour),
                                      Qt::UserRole + 1);
        }
        FUnavailable->setMinimumWidth(100);
        GroupLayout(FUnavailableGroup)->addWidget(FUnavailable);
        // Connected after the items are added, because adding the first one already changes the
        // current index. Unlike activated, this signal also follows changes made by code, which
        // keeps the swatch in step during a fill.
        connect(FUnavailable, &QComboBox::currentIndexChanged, this, [this] {
            ShowUnavailableSwatch();
            Form.Changed();
        });
    }

    bool Listed() const override { return Session().LoggedIn; }

    void Fill() override {
        TDBUserPreferences& prefs = Prefs();
        FChangeColour->setChecked(prefs.ChangeSelectedSectionColour);
        // Done outside the toggled handler, which leaves the shape alone during a fill and does
        // not run at all when the box keeps its state.
        SetShapeColour(prefs.ChangeSelectedSectionColour ? prefs.SelectedSectionColour : kWindowTextColour);
        FColourButton->setEnabled(prefs.ChangeSelectedSectionColour && CanChange());
        FRoutingTag->setChecked(prefs.ShowCallRoutingTag);
        FRevertedReasons->setChecked(prefs.ShowRevertedReason);
        FPresencePrompt->setChecked(prefs.GetPresenceStatusPrompt());
        FMakingCallsGroup->setVisible(Session().PresenceAvailable);
        FDragImage->setChecked(prefs.DisplayDragImage);
        // The session's on-demand call filter is never available: its box stays hidden.
        FCallFilter->setChecked(prefs.GetToggleCallFilter());
        FCallFilter->setVisible(false);
        FRelatedPark->setChecked(prefs.GetDisplayCallRelatedParkDevices());
        FRelatedPark->setVisible(settingspages::CallParkPageListed(Session()));
        // The call filter box is hidden, so the group is worth showing only with the park box.
        // isHidden gives the box's own setting; isVisible would be false whenever the page itself
        // is not on screen.
        FWhenSelectedGroup->setVisible(!FRelatedPark->isHidden());
        // A missing startup configuration gives the default size, and an out-of-range value moves
        // to the nearest end: 7 selects row 3.
        FFontSize->setCurrentIndex(QelStartupCfg ? std::clamp<int>(QelStartupCfg->FontSize, 0, 3) : 0);
        FNotesGroup->setVisible(Session().ContactStatusAvailable);
        FColouredNotes->setChecked(prefs.ColouredNotes);
        FQueuesGroup->setVisible(Session().QueueListFeature);
        FSortQueues->setChecked(prefs.SortQueuesAlphabetically);
        FResilienceGroup->setVisible(Session().HasSubscribers);
        FPromptSwitch->setChecked(prefs.PromptToSwitchServers);
        FUnavailableGroup->setVisible(Session().UnavailableColourRight);
        // A stored colour that is not in the table leaves this first row selected.
        FUnavailable->setCurrentIndex(0);
        for (int i = 0; i < int(std::size(kColourPatches)); ++i)
            if (kColourPatches[i].Colour == prefs.UnavailableColour) FUnavailable->setCurrentIndex(i);
        // Needed when the selected row did not change, since currentIndexChanged is then not
        // emitted and the combo would have no swatch after the first fill.
        ShowUnavailableSwatch();
    }

    void Apply(TSettingsStep step) override {
        TDBUserPreferences& prefs = Prefs();
        switch (step) {
        case ssFontSize:
            // A combo without a selection reports -1, which the clamp turns into the first size
            // before the cast.
            Form.Host().ApplyFontSize(
                static_cast<TFontSizeStyle>(std::clamp(FFontSize->currentIndex(), 0, 3)));
            break;
        case ssGeneral: {
            const int row = FUnavailable->currentIndex();
            // The row check keeps -1 from being used as a table index. Comparing with the stored
            // colour spares the host an update when nothing changed.
            if (row >= 0 && kColourPatches[row].Colour != prefs.UnavailableColour) {
                prefs.SetColour(TDBUserPreferences::cpasUnavailable, kColourPatches[row].Colour);
                Form.Host().UpdateUnavailableColour();
            }
            break;
        }
        case ssQueueOrder:
            // A hidden group means the session has no queue list feature, and the stored order is
            // then left alone.
            if (!FQueuesGroup->isHidden() && FSortQueues->isChecked() != prefs.SortQueuesAlphabetically) {
                prefs.SetBoolValue(4, FSortQueues->isChecked());
                Form.Host().SetQueuesSorted(FSortQueues->isChecked());
                // Only switching the sorting off asks for the logout notice; switching it on does
                // not.
                if (!FSortQueues->isChecked()) Form.SetLogoutNoticeDue();
            }
            break;
        case ssDisplay:
            prefs.SetBoolValue(5, FChangeColour->isChecked());
            // With the box off, FShapeColour is kWindowTextColour, so that value replaces the
            // colour stored before.
            prefs.SetColour(TDBUserPreferences::cpasSelectedSelection, FShapeColour);
            // The field is empty until the colour dialog has been accepted, and an empty value
            // must not overwrite the stored custom colours. The stored list is joined with commas
            // to compare it in the same form.
            if (!FCustomColours.isEmpty() && FCustomColours != prefs.CustomColours.join(QLatin1Char(',')))
                prefs.SetCustomColours(FCustomColours);
            prefs.SetBoolValue(6, FRoutingTag->isChecked());
            prefs.SetBoolValue(7, FRevertedReasons->isChecked());
            prefs.SetBoolValue(10, FPresencePrompt->isChecked());
            prefs.SetBoolValue(11, FDragImage->isChecked());
            prefs.SetBoolValue(12, FPromptSwitch->isChecked());
            // The comparison has to come before the write. The directory is refreshed only for a
            // real change, as the notes colour affects how its rows are drawn.
            if (FColouredNotes->isChecked() != prefs.ColouredNotes) {
                prefs.SetBoolValue(45, FColouredNotes->isChecked());
                Form.Host().RefreshDirectory();
            }
            break;
        case ssPopupsAndMute:
            // No preference of this page belongs to this step; it only has the host refresh the
            // call lists.
            Form.Host().RefreshCallLists();
            break;
        case ssRelatedDevices:
            // The box is hidden, so this writes back the value that Fill loaded.
            prefs.SetBoolValue(8, FCallFilter->isChecked());
            // The choice is saved only if the session has call parking, the display is not limited
            // to call-related devices anyway, and the box differs from the preference.
            if (Session().CallParkFeature && !settingspages::OnlyCallRelatedParkDevices() &&
                FRelatedPark->isChecked() != prefs.GetDisplayCallRelatedParkDevices()) {
                prefs.SetBoolValue(9, FRelatedPark->isChecked());
                Form.Host().ProcessCallParkDisplay(FRelatedPark->isChecked());
            }
            break;
        default:
            break;
        }
    }

private:
    // Keeps the exact TColor for saving and shows its QColor in the frame. A colour that does not
    // convert to a valid QColor appears in the palette's text colour, while the stored value stays
    // as given.
    void SetShapeColour(TColor colour) {
        FShapeColour = colour;
        QPalette palette = FShape->palette();
        const QColor shown = TColorToQColor(colour);
        palette.setColor(QPalette::Window, shown.isValid() ? shown : palette.color(QPalette::WindowText));
        FShape->setPalette(palette);
    }
    // The colour dialog's custom colours "ColorA" to "ColorP", as name=value pairs whose values are the
    // colours in lower-case hexadecimal of at least six digits.
    static QString CustomColourName(int index) { return QStringLiteral("Color%1").arg(QChar('A' + index)); }
    // The dialog offers the operator's custom colours: those chosen since the page was filled, else the
    // stored ones.
    void OfferCustomColours() {
        // The field holds the pairs as one comma-separated string, and the preferences hold them
        // as a list; both become a list here.
        const QStringList pairs = FCustomColours.isEmpty() ? QStringList(Prefs().CustomColours)
                                                           : FCustomColours.split(QLatin1Char(','));
        for (int i = 0; i < QColorDialog::customCount(); ++i) {
            // The equals sign is part of the prefix, so only the complete name matches. Index 1
            // looks for "ColorB=".
            const QString prefix = CustomColourName(i) + QLatin1Char('=');
            for (const QString& pair : pairs) {
                if (!pair.startsWith(prefix, Qt::CaseInsensitive)) continue;
                bool valid = false;
                // Reads the rest of the pair as hexadecimal with red in the lowest byte:
                // "ColorB=0000ff" gives 255, which is pure red.
                const uint value = pair.mid(prefix.size()).trimmed().toUInt(&valid, 16);
                const QColor colour = valid ? TColorToQColor(static_cast<TColor>(value)) : QColor();
                // A value that cannot be read leaves the dialog's slot as it is. The first pair
                // with the right name ends the search, even if its value was unusable.
                if (colour.isValid()) QColorDialog::setCustomColor(i, colour);
                break;
            }
        }
    }
    // The custom colours belong to QColorDialog as a whole, not to one dialog object, so they are
    // offered before the dialog is created and read back after it closes. Nothing is stored in the
    // preferences until the display step.
    void ChooseColour() {
        OfferCustomColours();
        // Opens on the stored colour, even when a different one has been picked since the last
        // save.
        QColorDialog dialog(TColorToQColor(Prefs().SelectedSectionColour), this);
        // Cancelling returns before either pending field is touched, so the shape and the custom
        // colours stay as they were.
        if (dialog.exec() != QDialog::Accepted) return;
        const QColor chosen = dialog.selectedColor();
        // Packs the colour with red lowest and blue highest. Red 255, green 140, blue 0 becomes
        // 255 + 140 * 256 = 36095, or 8cff in hexadecimal.
        SetShapeColour(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
        QStringList custom;
        for (int i = 0; i < QColorDialog::customCount(); ++i) {
            const QColor c = QColorDialog::customColor(i);
            // Uses the same byte order as the shape colour and is padded to six digits, so 36095
            // in the first slot is written as "ColorA=008cff".
            const uint value = uint(c.red() | (c.green() << 8) | (c.blue() << 16));
            custom << CustomColourName(i) + QLatin1Char('=') +
                          QStringLiteral("%1").arg(value, 6, 16, QLatin1Char('0'));
        }
        FCustomColours = custom.join(QLatin1Char(','));
        Form.Changed();
    }
    // Colours the closed combo through a style sheet built from the selected item's colour, such
    // as "#0000ff" for blue. An invalid colour clears the sheet, which returns the combo to its
    // normal look.
    void ShowUnavailableSwatch() {
        const QColor colour = FUnavailable->currentData(Qt::UserRole + 1).value<QColor>();
        FUnavailable->setStyleSheet(colour.isValid()
                                        ? QStringLiteral("QComboBox { background: %1; }").arg(colour.name())
                                        : QString());
    }

    QCheckBox* FChangeColour;
    QFrame* FShape;
    QPushButton* FColourButton;
    // The colour the next display step will store. It is kept apart from the frame's palette
    // because a system colour marker cannot be recovered from the QColor shown.
    TColor FShapeColour = kWindowTextColour;
    // Comma-separated pairs from the last accepted colour dialog, or empty if none has been
    // accepted.
    QString FCustomColours;
    QCheckBox* FRoutingTag;
    QCheckBox* FRevertedReasons;
    QGroupBox* FMakingCallsGroup;
    QCheckBox* FPresencePrompt;
    QCheckBox* FDragImage;
    QGroupBox* FWhenSelectedGroup;
    QCheckBox* FCallFilter;
    QCheckBox* FRelatedPark;
    QComboBox* FFontSize;
    QGroupBox* FNotesGroup;
    QCheckBox* FColouredNotes;
    QGroupBox* FQueuesGroup;
    QCheckBox* FSortQueues;
    QGroupBox* FResilienceGroup;
    QCheckBox* FPromptSwitch;
    QGroupBox* FUnavailableGroup;
    QComboBox* FUnavailable;
};

// Keeps both switches for a single save step and writes each one only if it differs from the
// preference.
class TPresencePage final : public TSettingsPage {
public:
    explicit TPresencePage(TOperatorSettingsForm& form)
        : TSettingsPage(form, "PresenceTabSheet", QStringLiteral("Presence"), 49) {
        QGroupBox* blf = AddGroup(QString(), "BLFGroupBox");
        FBLF =
            AddCheck(GroupLayout(blf), "EnableBLFCheckBox", QStringLiteral("Enable Busy Lamp Field Status"));
        FContactGroup = AddGroup(QStringLiteral(" Contact"));
        FPresence =
            AddCheck(GroupLayout(FContactGroup), "EnablePresenceCheckBox", QStringLiteral("Enable Status"));
        connect(FPresence, &QCheckBox::toggled, this, [this](bool on) {
            // Fill also toggles the box when it loads the preference. The check limits
            // PresenceSwitchChanged to changes made by the operator.
            if (!Form.Filling()) settingspages::PresenceSwitchChanged(Form, on);
        });
    }

    bool Listed() const override { return Session().LoggedIn; }

    void Fill() override {
        FBLF->setChecked(Prefs().OnDemandBLFEnabled);
        FPresence->setChecked(Prefs().PresenceEnabled);
        // Both conditions must hold for the presence switch to be offered; if either fails, the
        // log records one reason.
        const bool shown = Session().PresenceAvailableOverride && Session().ValidPresenceDriver;
        FContactGroup->setVisible(shown);
        if (!shown && G_LoggingOn) {
            // The first matching reason is the one logged, so a missing directory permission hides
            // the fact that the driver is also invalid. "Unknown" remains when presence is
            // unavailable although none of the three causes applies.
            const QString reason =
                !Session().CanViewContacts
                    ? QStringLiteral("User doesn't have permission to use Internal Directories")
                : Session().AllPresenceSourcesDisabled
                    ? QStringLiteral("All Presence engines are disabled in the local config file")
                : !Session().ValidPresenceDriver
                    ? QStringLiteral("No valid presence driver configuration found")
                    : QStringLiteral("Unknown");
            GP_WriteTraceLog(
                QStringLiteral("\"TOperatorSettingsForm.SetPresenceVisibleStates\",\"Presence options "
                               "unavailable for this reason: %1\"")
                    .arg(reason));
        }
    }

    void Apply(TSettingsStep step) override {
        if (step != ssPresence) return;
        TDBUserPreferences& prefs = Prefs();
        if (FBLF->isChecked() != prefs.OnDemandBLFEnabled) prefs.SetBoolValue(40, FBLF->isChecked());
        // A hidden group keeps the stored presence setting, whatever state its box is in. isHidden
        // is used because the page may be off screen while the settings are saved.
        if (!FContactGroup->isHidden() && FPresence->isChecked() != prefs.PresenceEnabled) {
            if (G_LoggingOn)
                GP_WriteTraceLog(
                    FPresence->isChecked()
                        ? QStringLiteral(
                              "\"TOperatorSettingsForm.ApplyChanges\",\"Presence activated by the user\"")
                        : QStringLiteral(
                              "\"TOperatorSettingsForm.ApplyChanges\",\"Presence deactivated by the user\""));
            prefs.SetBoolValue(52, FPresence->isChecked());
            // Follows the write, so the directory is rebuilt with the new presence setting.
            Form.Host().RefreshDirectory();
        }
    }

private:
    QCheckBox* FBLF;
    QGroupBox* FContactGroup;
    QCheckBox* FPresence;
};

} // namespace

namespace settingspages {

// Appends to the pages already in the vector and fixes the relative order of these three. Creating
// a page builds its widgets but does not load any values; that is left to Fill.
void AddGeneralPages(TOperatorSettingsForm& form, std::vector<TSettingsPage*>& pages) {
    pages.push_back(new TGeneralPage(form));
    pages.push_back(new TDisplayPage(form));
    pages.push_back(new TPresencePage(form));
}

} // namespace settingspages
