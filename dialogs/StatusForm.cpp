/*
 * Shows one contact or number in a dialog with pages for calls, messages, presence, device
 * features and calendar, and lets the operator act on them. The constructor builds the pages once;
 * SetEnvironment loads a contact and phone row, decides which page buttons appear and may open a
 * CTI subscription that done() closes. The Update methods then bring in later changes, matching
 * them against FResource or FContact before touching widgets. FUpdating mutes handlers while code
 * fills controls, and FLock guards the line, call, message and device updates. Requests leave
 * through callbacks in FEnv, the operator object or the CTI server.
 */
#include "dialogs/StatusForm.h"

#include "core/gui/CalendarViewer.h"
#include "dialogs/CalendarFrame.h"

#include "call_handling/PresenceStartup.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "cti/CTIServer.h"
#include "cti/OnDemandBLF.h"
#include "directory/ContactDisplayServices.h"
#include "directory/PhoneBLF.h"
#include "presence/PresenceStatus.h"
#include "session/calls/ForwardDevice.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/environment/RRGDetails.h"
#include "session/messages/InvokeIDs.h"
#include "session/ui/FormsUI.h"

#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The calls list's rows are the window's call row height once the window has worked it out.
class TStatusCallRowDelegate final : public QStyledItemDelegate {
public:
    // Holds a reference, not a copy: MakeCallsPage creates the delegate before SetEnvironment
    // computes the height, and sizeHint reads the current value at each request. The variable must
    // therefore outlive the delegate.
    TStatusCallRowDelegate(const int32_t& height, QObject* parent)
        : QStyledItemDelegate(parent), FHeight(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Zero means the height has not been worked out yet, so the style's own height stands.
        if (FHeight > 0) size.setHeight(FHeight);
        return size;
    }

private:
    const int32_t& FHeight;
};

// Each page's button caption.
QString StatusPageCaption(TStatusPage page) {
    switch (page) {
    case spCalls:
        return strCALLS_TEXT;
    case spMessages:
        return strMESSAGES_TEXT;
    case spPresence:
        return strPRESENCE_TEXT;
    case spDevice:
        return strDEVICE_FEATURES_TEXT;
    case spCalendar:
        return strCALENDAR_TEXT;
    }
    // A value matched by no case, such as the -1 CurrentPage gives for no selection, gets an empty
    // caption.
    return QString();
}

// The caption of a source's read-only page; empty for the calendar, which has a page of its own.
QString PresenceTabCaption(int32_t driverType) {
    switch (driverType) {
    case dtSkype:
        return strSKYPE_LOCAL_TEXT;
    case dtXMPPonSite:
        return strXMPP_TEXT;
    case dtHalcot:
        return strHALCOT_TEXT;
    case dtUCMA:
        return strSKYPE_REMOTE_TEXT;
    case dtKeldry:
        return strKELDRY_PRESENCE_TEXT;
    default:
        return QString();
    }
}

// The sources with a page of the presence page control, in its order (own status first).
constexpr int32_t kPresenceTabOrder[] = {dtKeldry, dtXMPPonSite, dtSkype, dtHalcot, dtUCMA};

// Item data roles count up from here; plain Qt::UserRole holds the raw forwarding number in
// CallFWDAllListView. This one keeps the TStatusPage value of a page button, so a page is found
// whatever row it stands in.
constexpr int kPageRole = Qt::UserRole + 1;
// The message box's OK button.
constexpr uint16_t kStatusButtonOK = 0x4;
// Holds the CallID of a call row, by which UpdateCall finds the row again and SelectedCall finds
// the call.
constexpr int kCallIdRole = Qt::UserRole + 2;

// The text lands inside one pair of quotes, so a caller that wants further fields writes the
// closing and opening quotes into it, as UpdateDeviceFeatures does. The two-argument arg()
// replaces both places at once, so a percent sign in the text is not taken for a place marker.
void StatusFormTrace(const QString& routine, const QString& text) {
    GP_WriteTraceLog(QStringLiteral("\"TStatusForm.%1\",\"%2\"").arg(routine, text));
}

// The party a call row names: the DDI pair for an outbound call, the CLI pair otherwise.
void CallParty(const TCallDeviceSnapShot& call, QString& number, QString& name) {
    const bool outbound = call.CallType == 2;
    number = outbound ? call.DDI : call.CLI;
    name = outbound ? call.DDIName : call.CLIName;
}

// Holds the message's MessageText, which serves as its identity in UpdateMessage, SelectedMessage
// and FMessageOwners.
constexpr int kMessageRefRole = Qt::UserRole + 3;
// Holds the sort key, so that UpdateMessage can search the rows without asking the listed messages
// for their keys again.
constexpr int kMessageKeyRole = Qt::UserRole + 4;
// Holds Text2, the long text that ShowSelectedMessage puts into the memo.
constexpr int kMessageDetailRole = Qt::UserRole + 5;

// A message row's picture: flagged or not, tied to a call or not.
int32_t StatusMessageImage(const TMessageDeviceSnapShot& message) {
    // A call id of 1 or more counts as tied to a call. Pictures 171 and 172 are for unflagged
    // messages without and with a call, 173 and 174 for flagged ones: a flagged message with call
    // id 5 gets 174.
    const bool call = message.MessageCallID() >= 1;
    if (!message.OrderFlag) return call ? 172 : 171;
    return call ? 174 : 173;
}

} // namespace

// Tries two sources in the order the flag sets and takes the first that is not blank after
// trimming. The directory is passed as a function so that its search is skipped when the reported
// name comes first and is present. With the flag set, " Ann " gives "Ann" without a search; with
// both sources blank the result is the unknown text. An unset function counts as a blank name.
QString GP_StatusCallPartyName(bool callNameFirst, const QString& reported,
                               const std::function<QString()>& directoryName) {
    QString name;
    if (callNameFirst) {
        name = reported.trimmed();
        if (name.isEmpty() && directoryName) name = directoryName().trimmed();
    } else {
        if (directoryName) name = directoryName().trimmed();
        if (name.isEmpty()) name = reported.trimmed();
    }
    return name.isEmpty() ? strUNKNOWN_TEXT : name;
}

// Zero means the page has no help, and callers disable or ignore the Help button for it. The
// source matters on the presence page alone: -1, which ShownPresenceSource returns for the amend
// tab, shares 342 with the own status, while dtHalcot and dtUCMA end at 0.
int32_t GP_StatusPageHelpContext(TStatusPage page, int32_t presenceSource) {
    switch (page) {
    case spCalls:
        return 267;
    case spMessages:
        return 272;
    case spDevice:
        return 16;
    case spPresence:
        if (presenceSource == dtKeldry || presenceSource == -1) return 342;
        if (presenceSource == dtSkype) return 53;
        if (presenceSource == dtXMPPonSite) return 360;
        return 0;
    case spCalendar:
        return 0;
    }
    return 0;
}

// The order of the list becomes the order of the buttons. Device and calls may appear before a
// resource exists, as long as the number may still be subscribed; messages need the resource
// itself. Without a resource but with InternalUnmarkedMaySubscribe and both rights set, the result
// starts with spDevice and spCalls and leaves spMessages out even when paging is available.
QList<TStatusPage> GP_StatusFormPages(const TStatusPageFacts& facts) {
    QList<TStatusPage> pages;
    if (facts.HasResource || facts.InternalUnmarkedMaySubscribe) {
        if (facts.DeviceFeatureRight) pages << spDevice;
        if (facts.DisplayCallStatusRight) pages << spCalls;
    }
    if (facts.HasResource && facts.DisplayCallStatusRight && facts.PagingAvailable && facts.MessagesPage)
        pages << spMessages;
    if (facts.PresenceAvailable && facts.PresenceSourceSubscribable) pages << spPresence;
    if (facts.CalendarPage && facts.CalendarSubscribable) pages << spCalendar;
    return pages;
}

// The pages are built before the signals are connected and before FEnv's pictures are handed to
// the frames, because the Make methods create the widgets and frames used further down.
TStatusForm::TStatusForm(TStatusFormEnvironment environment, QWidget* parent)
    : QDialog(parent), FEnv(std::move(environment)) {
    setObjectName(QStringLiteral("StatusForm"));
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    ButtonsListView = new QListWidget(this);
    ButtonsListView->setObjectName(QStringLiteral("ButtonsListView"));
    ButtonsListView->setFixedWidth(150);
    body->addWidget(ButtonsListView);

    PageGroupBox = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(PageGroupBox);
    // ShowSelectedPage passes the TStatusPage value to setCurrentIndex unchanged, so a page's
    // position in this stack must equal its enum value.
    StatusPageControl = new QStackedWidget(PageGroupBox);
    StatusPageControl->setObjectName(QStringLiteral("StatusPageControl"));
    groupLayout->addWidget(StatusPageControl);
    body->addWidget(PageGroupBox, 1);
    // The stack's pages in TStatusPage order.
    StatusPageControl->addWidget(MakeCallsPage());
    StatusPageControl->addWidget(MakeMessagesPage());
    StatusPageControl->addWidget(MakePresencePage());
    StatusPageControl->addWidget(MakeDevicePage());
    StatusPageControl->addWidget(MakeCalendarPage());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKButton = new QPushButton(QStringLiteral("&OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    buttons->addWidget(OKButton);
    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    // Push buttons in a dialog otherwise become the default when focused, which would let Help
    // take over the Enter key from the button SetDefaultButton chose.
    HelpButton->setAutoDefault(false);
    buttons->addWidget(HelpButton);
    outer->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(HelpButton, &QPushButton::clicked, this,
            [this] { GP_CatchLogContinue("TStatusForm.HelpButtonClick", [&] { HelpClick(); }); });
    // Another presence tab can mean another help context, so the button is judged again. The
    // connection waits until here because adding the first tab already emits currentChanged, at a
    // time when HelpButton does not exist.
    connect(PresencePageControl, &QTabWidget::currentChanged, this, [this] {
        HelpButton->setEnabled(FEnv.Help &&
                               GP_StatusPageHelpContext(CurrentPage(), ShownPresenceSource()) != 0);
    });
    // The frames are indexed by driver type, and types without a tab leave a null entry.
    for (TPresenceStatusROFrame* frame : RemoteFrames)
        if (frame) frame->LargeImages = FEnv.LargeImages;
    PresenceStatusAmendFrame->LargeImages = FEnv.LargeImages;
    CalendarFrame->LargeImages = FEnv.LargeImages;
    CalendarFrame->ViewCalendar = FEnv.ViewCalendar;

    connect(ButtonsListView, &QListWidget::currentRowChanged, this, [this] {
        GP_CatchLogContinue("TStatusForm.ButtonsListViewSelectItem", [&] { ShowSelectedPage(); });
    });
    resize(680, 420);

    // The window takes over both service registrations and remembers the former holders.
    // UpdatePresenceStatus passes presence changes on to FPreviousForms, and the destructor puts
    // both holders back, so they have to outlive this window.
    FPreviousHost = GP_FindService<IBLFStatusWindowHost>();
    GP_RegisterService<IBLFStatusWindowHost>(this);
    FPreviousForms = GP_FindService<IPresenceForms>();
    GP_RegisterService<IPresenceForms>(this);
}

TStatusForm::~TStatusForm() {
    // Whoever registered after the window keeps its registration.
    if (GP_FindService<IBLFStatusWindowHost>() == this)
        GP_RegisterService<IBLFStatusWindowHost>(FPreviousHost);
    if (GP_FindService<IPresenceForms>() == this) GP_RegisterService<IPresenceForms>(FPreviousForms);
}

// Builds the line list above the call list. Selecting a line rebuilds the calls through
// ShowLineCalls, and selecting a call runs SetButtonStates, which turns AnswerAction on or off;
// until then the action is disabled.
QWidget* TStatusForm::MakeCallsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("CallsTabSheet"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Directory Number:"), page));
    LinesListBox = new QListWidget(page);
    LinesListBox->setObjectName(QStringLiteral("LinesListBox"));
    LinesListBox->setMaximumHeight(80);
    layout->addWidget(LinesListBox);
    layout->addWidget(new QLabel(QStringLiteral("Calls:"), page));
    CallsListView = new QTreeWidget(page);
    CallsListView->setObjectName(QStringLiteral("CallsListView"));
    CallsListView->setRootIsDecorated(false);
    CallsListView->setHeaderLabels({QString(), strCLI_TEXT, strDDI_TEXT, strSTATUS_TEXT});
    CallsListView->setItemDelegate(new TStatusCallRowDelegate(FCallRowHeight, CallsListView));
    layout->addWidget(CallsListView, 1);

    AnswerAction = new QAction(QStringLiteral("Answer"), this);
    AnswerAction->setObjectName(QStringLiteral("AnswerAction"));
    AnswerAction->setToolTip(QStringLiteral("Answer Call"));
    AnswerAction->setEnabled(false);
    CallsListView->setContextMenuPolicy(Qt::ActionsContextMenu);
    CallsListView->addAction(AnswerAction);
    connect(AnswerAction, &QAction::triggered, this, [this] { AnswerActionExecute(); });
    // A double click is not held back by a disabled action, so the state has to be asked for here.
    connect(CallsListView, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (AnswerAction->isEnabled()) AnswerActionExecute();
    });
    // While SetEnvironment fills the lists it sets the row itself and then calls ShowLineCalls
    // once; without the FUpdating test the calls would be built twice.
    connect(LinesListBox, &QListWidget::currentRowChanged, this, [this] {
        GP_CatchLogContinue("TStatusForm.LinesListBoxClick", [&] {
            if (!FUpdating) ShowLineCalls();
        });
    });
    connect(CallsListView, &QTreeWidget::currentItemChanged, this, [this] {
        GP_CatchLogContinue("TStatusForm.CallsListViewSelectItem", [&] { SetButtonStates(); });
    });
    return page;
}

QWidget* TStatusForm::MakeMessagesPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("MessagesTabSheet"));
    auto* layout = new QVBoxLayout(page);
    MessagesListBox = new QListWidget(page);
    MessagesListBox->setObjectName(QStringLiteral("MessagesListBox"));
    // Rows stay one line high and long texts are cut with an ellipsis; the memo below shows the
    // details of the selected message.
    MessagesListBox->setWordWrap(false);
    MessagesListBox->setTextElideMode(Qt::ElideRight);
    layout->addWidget(MessagesListBox, 1);
    MessageMemo = new QPlainTextEdit(page);
    MessageMemo->setObjectName(QStringLiteral("MessageMemo"));
    MessageMemo->setReadOnly(true);
    MessageMemo->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(MessageMemo, 1);

    ReclaimMsgAction = new QAction(QStringLiteral("Reclaim"), this);
    ReclaimMsgAction->setObjectName(QStringLiteral("ReclaimMsgAction"));
    ReclaimMsgAction->setToolTip(QStringLiteral("Reclaim Message"));
    ReclaimMsgAction->setEnabled(false);
    MessagesListBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    MessagesListBox->addAction(ReclaimMsgAction);
    connect(ReclaimMsgAction, &QAction::triggered, this, [this] { ReclaimMsgActionExecute(); });
    connect(MessagesListBox, &QListWidget::itemDoubleClicked, this, [this] {
        if (ReclaimMsgAction->isEnabled()) ReclaimMsgActionExecute();
    });
    // Serves selections made by the operator. UpdateMessage blocks this signal while it changes
    // the list and refreshes the memo and buttons itself.
    connect(MessagesListBox, &QListWidget::currentRowChanged, this, [this] {
        GP_CatchLogContinue("TStatusForm.MessagesListBoxClick", [&] {
            ShowSelectedMessage();
            SetButtonStates();
        });
    });
    return page;
}

QWidget* TStatusForm::MakeCalendarPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("CalendarTabSheet"));
    auto* layout = new QVBoxLayout(page);
    CalendarFrame = new TCalendarFrame(page);
    CalendarFrame->setObjectName(QStringLiteral("CalendarFrame"));
    layout->addWidget(CalendarFrame, 1);
    return page;
}

// Builds one tab for each entry of kPresenceTabOrder, and directly after the own status's tab a
// hidden one for amending it. PresenceEditClick and PresenceCancelClick swap these two, so the
// operator sees them as one page.
QWidget* TStatusForm::MakePresencePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PresenceTabSheet"));
    auto* layout = new QVBoxLayout(page);
    PresencePageControl = new QTabWidget(page);
    PresencePageControl->setObjectName(QStringLiteral("PresencePageControl"));
    layout->addWidget(PresencePageControl);

    for (int32_t type : kPresenceTabOrder) {
        auto* tab = new QWidget;
        auto* tabLayout = new QVBoxLayout(tab);
        auto* frame = new TPresenceStatusROFrame(tab);
        tabLayout->addWidget(frame, 1);
        // Indexed by driver type rather than tab position, so that UpdatePresenceStatus can go
        // from a status to its frame directly.
        RemoteFrames[type] = frame;
        FPresenceTabs[type] = tab;
        if (type == dtKeldry) {
            tab->setObjectName(QStringLiteral("PresenceStatusROTabSheet"));
            frame->setObjectName(QStringLiteral("PresenceROFrame"));
            PresenceROFrame = frame;
            auto* row = new QHBoxLayout;
            row->addStretch(1);
            PresenceEditButton = new QPushButton(QStringLiteral("&Edit"), tab);
            PresenceEditButton->setObjectName(QStringLiteral("PresenceEditButton"));
            row->addWidget(PresenceEditButton);
            tabLayout->addLayout(row);
            connect(PresenceEditButton, &QPushButton::clicked, this, [this] {
                GP_CatchLogContinue("TStatusForm.PresenceEditButtonClick", [&] { PresenceEditClick(); });
            });
        }
        PresencePageControl->addTab(tab, PresenceTabCaption(type));
        if (type == dtKeldry) {
            // The amend page stands in for the read-only page while the operator edits.
            FAmendTab = new QWidget;
            FAmendTab->setObjectName(QStringLiteral("PresenceAmendTabSheet"));
            auto* amendLayout = new QVBoxLayout(FAmendTab);
            PresenceStatusAmendFrame = new TPresenceStatusAmendFrame(FAmendTab);
            PresenceStatusAmendFrame->setObjectName(QStringLiteral("PresenceStatusAmendFrame"));
            amendLayout->addWidget(PresenceStatusAmendFrame, 1);
            auto* row = new QHBoxLayout;
            row->addStretch(1);
            PresenceApplyButton = new QPushButton(QStringLiteral("&Apply"), FAmendTab);
            PresenceApplyButton->setObjectName(QStringLiteral("PresenceApplyButton"));
            PresenceCancelButton = new QPushButton(QStringLiteral("&Cancel"), FAmendTab);
            PresenceCancelButton->setObjectName(QStringLiteral("PresenceCancelButton"));
            row->addWidget(PresenceApplyButton);
            row->addWidget(PresenceCancelButton);
            amendLayout->addLayout(row);
            PresencePageControl->addTab(FAmendTab, strKELDRY_PRESENCE_TEXT);
            PresencePageControl->setTabVisible(PresencePageControl->indexOf(FAmendTab), false);
            connect(PresenceApplyButton, &QPushButton::clicked, this, [this] {
                GP_CatchLogContinue("TStatusForm.PresenceApplyButtonClick", [&] { PresenceApplyClick(); });
            });
            connect(PresenceCancelButton, &QPushButton::clicked, this, [this] {
                GP_CatchLogContinue("TStatusForm.PresenceCancelButtonClick", [&] { PresenceCancelClick(); });
            });
        }
    }
    // Any change of the amend frame's entries may be applied.
    const auto changed = [this] {
        // The signals below also fire when code sets a value. PresenceEditClick fills the frame
        // with FUpdating set, so that loading the present status does not enable Apply.
        if (FAmending && !FUpdating) {
            PresenceApplyButton->setEnabled(true);
            SetDefaultButton();
        }
    };
    TPresenceStatusAmendFrame* amend = PresenceStatusAmendFrame;
    connect(amend->PresenceAmendStatusComboBox, &QComboBox::currentIndexChanged, this, changed);
    connect(amend->PresenceAmendExpiryDateDateTimePicker, &QDateEdit::dateChanged, this, changed);
    connect(amend->PresenceAmendExpiryTimeDateTimePicker, &QTimeEdit::timeChanged, this, changed);
    connect(amend->PresenceAmendAlternateNumberFilterAlignEdit, &QLineEdit::textChanged, this, changed);
    connect(amend->PresenceAmendNotesMemo, &QPlainTextEdit::textChanged, this, changed);
    return page;
}

// Builds the page in its read-only state: the label shows Do Not Disturb, while the combo, the
// browse button and Edit, Apply and Cancel are hidden. DeviceEditClick switches to editing and
// LeaveDeviceEdit back; both act on these widgets and do not rebuild them.
QWidget* TStatusForm::MakeDevicePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("DeviceTabSheet"));
    auto* layout = new QVBoxLayout(page);
    auto* deviceBox = new QGroupBox(QStringLiteral("Device Settings "), page);
    auto* deviceLayout = new QHBoxLayout(deviceBox);
    deviceLayout->addWidget(new QLabel(QStringLiteral("Do Not Disturb:"), deviceBox));
    DNDDisabledLabel = new QLabel(deviceBox);
    DNDDisabledLabel->setObjectName(QStringLiteral("DNDDisabledLabel"));
    deviceLayout->addWidget(DNDDisabledLabel, 1);
    DNDCombo = new QComboBox(deviceBox);
    DNDCombo->setObjectName(QStringLiteral("DNDCombo"));
    // The order matters: index 0 is read as on and index 1 as off in DeviceEditClick,
    // DeviceChanged and DeviceApplyClick.
    DNDCombo->addItems({strENABLED_TEXT, strDISABLED_TEXT});
    DNDCombo->setVisible(false);
    deviceLayout->addWidget(DNDCombo, 1);
    layout->addWidget(deviceBox);
    auto* numberBox = new QGroupBox(QStringLiteral("Directory Number Settings "), page);
    auto* numberLayout = new QVBoxLayout(numberBox);
    numberLayout->addWidget(new QLabel(QStringLiteral("Call Forward All:"), numberBox));
    CallFWDAllListView = new QTreeWidget(numberBox);
    CallFWDAllListView->setObjectName(QStringLiteral("CallFWDAllListView"));
    CallFWDAllListView->setRootIsDecorated(false);
    CallFWDAllListView->setHeaderHidden(true);
    // Column 0 holds the directory number and, while editing, a check box. Column 1 shows the
    // destination, with the bare number kept under Qt::UserRole because the visible text may
    // include a name or stand for no forwarding.
    CallFWDAllListView->setColumnCount(2);
    numberLayout->addWidget(CallFWDAllListView, 1);
    auto* destination = new QHBoxLayout;
    DestinationLabel = new QLabel(QStringLiteral("Destination:"), numberBox);
    destination->addWidget(DestinationLabel);
    CallFwdAllFilterAlignEdit = new QLineEdit(numberBox);
    CallFwdAllFilterAlignEdit->setObjectName(QStringLiteral("CallFwdAllFilterAlignEdit"));
    CallFwdAllFilterAlignEdit->setReadOnly(true);
    CallFwdAllFilterAlignEdit->setFrame(false);
    destination->addWidget(CallFwdAllFilterAlignEdit, 1);
    CallFwdAllBrowseButton = new QPushButton(QStringLiteral("..."), numberBox);
    CallFwdAllBrowseButton->setObjectName(QStringLiteral("CallFwdAllBrowseButton"));
    CallFwdAllBrowseButton->setFixedWidth(30);
    destination->addWidget(CallFwdAllBrowseButton);
    numberLayout->addLayout(destination);
    DestinationLabel->setVisible(false);
    CallFwdAllBrowseButton->setVisible(false);
    connect(CallFwdAllBrowseButton, &QPushButton::clicked, this, [this] {
        GP_CatchLogContinue("TStatusForm.CallFwdAllBrowseButtonClick", [&] { ForwardBrowseClick(); });
    });
    layout->addWidget(numberBox, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    DeviceEditButton = new QPushButton(QStringLiteral("&Edit"), page);
    DeviceEditButton->setObjectName(QStringLiteral("DeviceEditButton"));
    DeviceApplyButton = new QPushButton(QStringLiteral("&Apply"), page);
    DeviceApplyButton->setObjectName(QStringLiteral("DeviceApplyButton"));
    DeviceCancelButton = new QPushButton(QStringLiteral("&Cancel"), page);
    DeviceCancelButton->setObjectName(QStringLiteral("DeviceCancelButton"));
    for (QPushButton* button : {DeviceEditButton, DeviceApplyButton, DeviceCancelButton})
        row->addWidget(button);
    layout->addLayout(row);
    DeviceEditButton->setVisible(false);
    DeviceApplyButton->setVisible(false);
    DeviceCancelButton->setVisible(false);
    connect(DeviceEditButton, &QPushButton::clicked, this,
            [this] { GP_CatchLogContinue("TStatusForm.DeviceEditButtonClick", [&] { DeviceEditClick(); }); });
    connect(DeviceCancelButton, &QPushButton::clicked, this, [this] {
        GP_CatchLogContinue("TStatusForm.DeviceCancelButtonClick", [&] { LeaveDeviceEdit(); });
    });
    connect(DeviceApplyButton, &QPushButton::clicked, this, [this] {
        GP_CatchLogContinue("TStatusForm.DeviceApplyButtonClick", [&] { DeviceApplyClick(); });
    });
    // This signal also fires when code sets the index; DeviceChanged returns at once while
    // FUpdating is set or nothing is being edited.
    connect(DNDCombo, &QComboBox::currentIndexChanged, this, [this] { DeviceChanged(); });
    connect(CallFWDAllListView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The edit shows the bare number from the row's data, not the visible text. It can be
        // typed in only while editing and on a checked row.
        CallFwdAllFilterAlignEdit->setText(item ? item->data(1, Qt::UserRole).toString() : QString());
        CallFwdAllFilterAlignEdit->setReadOnly(!FDeviceEditing || !item ||
                                               item->checkState(0) != Qt::Checked);
        ForwardBrowseStates();
    });
    connect(CallFWDAllListView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // itemChanged also fires for changes made by code, and outside editing the check states
        // carry no wish of the operator.
        if (!FDeviceEditing || FUpdating) return;
        // An unchecked row clears its destination; the edit takes a checked row's number.
        if (item->checkState(0) != Qt::Checked) {
            // Writing the cleared destination would emit itemChanged again and re-enter this
            // handler.
            const QSignalBlocker block(CallFWDAllListView);
            item->setData(1, Qt::UserRole, QString());
            item->setText(1, strNONE_TEXT);
        }
        if (item == CallFWDAllListView->currentItem()) {
            CallFwdAllFilterAlignEdit->setText(item->data(1, Qt::UserRole).toString());
            CallFwdAllFilterAlignEdit->setReadOnly(item->checkState(0) != Qt::Checked);
            ForwardBrowseStates();
        }
        DeviceChanged();
    });
    // textEdited comes from typing, not from the setText calls that follow the selection. Typing
    // "200" stores it and checks the row; emptying the edit shows the text for none and unchecks
    // the row. The tree's signals are blocked meanwhile, so the handler above does not make the
    // edit read-only and the operator can go on typing.
    connect(CallFwdAllFilterAlignEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        QTreeWidgetItem* item = CallFWDAllListView->currentItem();
        if (!item || !FDeviceEditing) return;
        {
            const QSignalBlocker block(CallFWDAllListView);
            item->setData(1, Qt::UserRole, text.trimmed());
            item->setText(1, text.trimmed().isEmpty() ? strNONE_TEXT : text.trimmed());
            item->setCheckState(0, text.trimmed().isEmpty() ? Qt::Unchecked : Qt::Checked);
        }
        DeviceChanged();
    });
    return page;
}

// Loads the window for a row, a contact or both. The order counts: the subscription comes first
// because it may set FResource, then the buttons and presence tabs, then the lists filled from
// that resource, and FUpdating is released at the end.
void TStatusForm::SetEnvironment(int32_t page, TCustomContactRepository* contact, TPhoneDisplayObject* row) {
    GP_CatchLogContinue("TStatusForm.SetEnvironment", [&] {
        // UpdateResourceLine, UpdateMessage and UpdateDeviceFeatures lock FLock again on this same
        // thread, so the lock must allow recursive locking.
        std::lock_guard lock(FLock);
        FUpdating = true;
        FResource = row ? row->BLFResource() : nullptr;
        FPhoneRow = row;
        FNumber = row ? row->Number() : QString();
        // An explicit contact goes before the one the row belongs to; with neither, the window
        // shows a number alone.
        FContact = contact ? contact : (row ? row->Row() : nullptr);

        // The number's device is watched on demand while the window is open.
        FDriver.clear();
        FSubscriptionOpened = false;
        bool maySubscribe = false;
        TCTIServer* cti = FEnv.CTIServer ? FEnv.CTIServer() : nullptr;
        // On-demand watching needs the preference, a CTI server and an internal number. For other
        // numbers maySubscribe stays false, and the pages then depend on a resource the row
        // already has.
        if (FEnv.BLFPreference && cti && row && row->GetNumberType() == ntINTNL) {
            maySubscribe = true;
            // A row with BLFEnabled set belongs to a static lamp device and is not subscribed
            // here. The call may clear maySubscribe and may set or drop FResource.
            if (!row->BLFEnabled && !GP_IsBLFBlocked(*row)) OpenOnDemandSubscription(*cti, maySubscribe);
        }

        TStatusPageFacts facts;
        // Has to be read after OpenOnDemandSubscription, which can find a resource the row did not
        // have.
        facts.HasResource = FResource != nullptr;
        facts.InternalUnmarkedMaySubscribe =
            row && row->GetNumberType() == ntINTNL && !row->BLFEnabled && maySubscribe;
        facts.DeviceFeatureRight = FEnv.DeviceFeatureRight;
        facts.DisplayCallStatusRight = FEnv.DisplayCallStatusRight;
        facts.PagingAvailable = FEnv.PagingAvailable;
        facts.PresenceAvailable = FEnv.PresenceAvailable;
        facts.MessagesPage = true;
        facts.CalendarPage = true;
        // A single source that can be subscribed is enough for the Presence button; the calendar
        // is counted apart because it has its own button.
        for (int32_t type = 0; type < kDriverTypeCount; ++type) {
            TCustomPresenceStatus* status = ContactStatus(type);
            if (!status || !status->CanSubscribe()) continue;
            if (type == dtCalendar)
                facts.CalendarSubscribable = true;
            else
                facts.PresenceSourceSubscribable = true;
        }
        ButtonsListView->clear();
        for (TStatusPage shown : GP_StatusFormPages(facts))
            AddPageButton(shown);

        // The presence pages: the own status's first, each other source's while it can be subscribed.
        for (int32_t type : kPresenceTabOrder) {
            TCustomPresenceStatus* status = ContactStatus(type);
            const bool visible = type == dtKeldry ? GP_Service<IOwnPresenceSource>().IsAllowed()
                                                  : status && status->CanSubscribe();
            // Remembered so that UpdatePresenceStatus can tell a change from a repeat and
            // PresenceCancelClick can restore the own tab as it was.
            FPresencePageVisible[type] = visible;
            PresencePageControl->setTabVisible(PresencePageControl->indexOf(FPresenceTabs[type]), visible);
        }
        // An edit left from an earlier load is dropped: the amend tab is hidden and the own tab
        // selected where it may be shown.
        FAmending = false;
        PresencePageControl->setTabVisible(PresencePageControl->indexOf(FAmendTab), false);
        if (FPresencePageVisible[dtKeldry]) PresencePageControl->setCurrentWidget(FPresenceTabs[dtKeldry]);
        // The operator's own number may be amended without the presence right.
        const bool own =
            (FResource && !FEnv.OperatorDeviceRID.isEmpty() && FResource->RID == FEnv.OperatorDeviceRID) ||
            ((!FResource || FResource->RID != FEnv.OperatorDeviceRID) && !FNumber.isEmpty() &&
             FNumber == FEnv.OperatorExtension);
        // The number is the operator's own when the resource's RID matches or, failing that, when
        // the number equals the operator's extension. With no resource, number 204 and operator
        // extension 204, Edit is shown even without PresenceRight.
        PresenceEditButton->setVisible(FEnv.PresenceRight || own);
        // Visible and enabled are separate questions: the button can be shown but greyed out while
        // the own source is not enabled.
        PresenceEditButton->setEnabled(GP_Service<IOwnPresenceSource>().IsEnabled());

        setWindowTitle(FContact ? FContact->FullName() + QStringLiteral(" (") + FNumber + QLatin1Char(')')
                                : FNumber);

        // A page that is not offered, or a number that is no page, falls back to the first button.
        SelectPage(TStatusPage(page));
        if (ButtonsListView->currentRow() < 0 && ButtonsListView->count() > 0)
            ButtonsListView->setCurrentRow(0);
        // Called directly because currentRowChanged is not emitted when the row stays the same,
        // and the group box title and Help button must be set in that case too.
        ShowSelectedPage();

        // A call row is as high as the font, or the state picture at the configured size and a margin when
        // that is higher.
        CallsListView->setIconSize(QSize(FEnv.ImageSize, FEnv.ImageSize));
        // With a font height of 15 and pictures of size 16 the rows become max(15, 16 + 4) = 20
        // high. The delegate reads this member, so it must be set before the rows are laid out.
        FCallRowHeight = std::max(QFontMetrics(font()).height(), FEnv.ImageSize + 4);
        // FLines runs parallel to LinesListBox: row n of the list is FLines[n]. Both are emptied
        // and refilled together.
        FLines.clear();
        LinesListBox->clear();
        CallsListView->clear();
        CallFWDAllListView->clear();
        MessagesListBox->clear();
        MessageMemo->clear();
        FMessageOwners.clear();
        if (FResource) {
            for (int32_t index = 0; index < FResource->DeviceCount(); ++index)
                UpdateResourceLine(FResource->Device(index));
            // The row's handler is muted by FUpdating, so ShowLineCalls is called explicitly
            // below.
            if (LinesListBox->count() > 0) LinesListBox->setCurrentRow(0);
            ShowLineCalls();
            // UpdateMessage selects the first message it lists, and a later one may sort above it,
            // so the selection is set to row 0 again after the loop.
            for (int32_t index = 0; index < FResource->PageMessageCount(); ++index)
                UpdateMessage(FResource, FResource->PageMessageAt(index));
            // The window opens on the first message.
            if (MessagesListBox->count() > 0) MessagesListBox->setCurrentRow(0);
        } else {
            SetButtonStates();
        }
        // Does nothing without a resource. With a matching one it also runs LeaveDeviceEdit, so a
        // reloaded device page starts read-only.
        UpdateDeviceFeatures(FResource);
        RefreshSnapShotCount();
        if (FContact) RefreshAllPresence();
        CalendarFrame->CalendarViewer->update();
        FUpdating = false;
        // Buttons were shown, hidden and enabled above, so the button for the Enter key is chosen
        // once more at the end.
        SetDefaultButton();
    });
}

// Prefers the status the display services already watch for the contact and falls back to the
// contact's own presence. Returns nullptr without a contact, for a driver type out of range, or
// when the stored status is not a TCustomPresenceStatus. UpdatePresenceStatus relies on getting
// the same object back to recognise a current status.
TCustomPresenceStatus* TStatusForm::ContactStatus(int32_t driverType) const {
    if (!FContact || driverType < 0 || driverType >= kDriverTypeCount) return nullptr;
    if (TCustomPresenceStatus* watched =
            GP_Service<IContactDisplayServices>().WatchedStatus(FContact->ContactRef, driverType))
        return watched;
    IContactPresence* presence = FContact->Presence();
    return presence ? dynamic_cast<TCustomPresenceStatus*>(presence->Status(driverType)) : nullptr;
}

// Appends at the end, so SetEnvironment must add the pages in display order; InsertPresenceButton
// exists for a page that arrives later and belongs further up.
void TStatusForm::AddPageButton(TStatusPage page) {
    auto* item = new QListWidgetItem(StatusPageCaption(page));
    item->setData(kPageRole, int(page));
    item->setSizeHint(QSize(0, 25));
    ButtonsListView->addItem(item);
}

// The position in the returned list equals the button's row, which SelectPage and RemovePageButton
// use to turn a page into a row.
QList<TStatusPage> TStatusForm::Pages() const {
    QList<TStatusPage> pages;
    for (int row = 0; row < ButtonsListView->count(); ++row)
        pages << TStatusPage(ButtonsListView->item(row)->data(kPageRole).toInt());
    return pages;
}

// No selection is returned as -1 cast to the enum, so callers compare it with a named page or test
// it as an int before using it as an index.
TStatusPage TStatusForm::CurrentPage() const {
    const QListWidgetItem* item = ButtonsListView->currentItem();
    return item ? TStatusPage(item->data(kPageRole).toInt()) : TStatusPage(-1);
}

void TStatusForm::SelectPage(TStatusPage page) {
    const int row = int(Pages().indexOf(page));
    // Falls back to the first button when the page is absent and clears the selection when there
    // are no buttons.
    ButtonsListView->setCurrentRow(row >= 0 ? row : (ButtonsListView->count() > 0 ? 0 : -1));
}

void TStatusForm::ShowSelectedPage() {
    const TStatusPage page = CurrentPage();
    const bool shown = int(page) >= 0;
    // Without a selected button there is no valid stack index, so the whole group box is hidden
    // and the rest skipped.
    PageGroupBox->setVisible(shown);
    if (!shown) return;
    StatusPageControl->setCurrentIndex(int(page));
    PageGroupBox->setTitle(QLatin1Char(' ') + StatusPageCaption(page) + QLatin1Char(' '));
    HelpButton->setEnabled(FEnv.Help && GP_StatusPageHelpContext(page, ShownPresenceSource()) != 0);
    SetDefaultButton();
}

// Returns the driver type of the front tab, or -1 for the amend tab, which belongs to no entry of
// FPresenceTabs. A missing or unknown tab counts as the own status.
int32_t TStatusForm::ShownPresenceSource() const {
    const QWidget* shown = PresencePageControl->currentWidget();
    if (shown && shown == FAmendTab) return -1;
    for (int32_t type = 0; type < kDriverTypeCount; ++type)
        if (FPresenceTabs[type] && FPresenceTabs[type] == shown) return type;
    return dtKeldry;
}

void TStatusForm::HelpClick() {
    const int32_t context = GP_StatusPageHelpContext(CurrentPage(), ShownPresenceSource());
    if (context != 0 && FEnv.Help) FEnv.Help(context);
}

// Does nothing when the page has no button, so callers need not check first.
void TStatusForm::RemovePageButton(TStatusPage page) {
    const int row = int(Pages().indexOf(page));
    if (row < 0) return;
    const bool selected = ButtonsListView->currentRow() == row;
    {
        // Taking the current item moves Qt's selection and would switch the page midway. takeItem
        // hands the item over to the caller, hence the delete. With Device, Calls and Presence
        // listed and Presence selected in row 2, two buttons remain and min(2, 1) selects Calls.
        const QSignalBlocker block(ButtonsListView);
        delete ButtonsListView->takeItem(row);
    }
    // The selection goes to the button now at its place, or the last.
    if (selected && ButtonsListView->count() > 0)
        ButtonsListView->setCurrentRow(std::min(row, ButtonsListView->count() - 1));
    // Called in any case, since Qt may already have moved to the right row while signals were
    // blocked and setCurrentRow then reports no change.
    ShowSelectedPage();
}

// Puts the button behind the last of device, calls and messages and so ahead of the calendar. With
// Device, Calls and Calendar listed, at ends as 2. A button that is already there is left alone.
void TStatusForm::InsertPresenceButton() {
    if (Pages().contains(spPresence)) return;
    int at = 0;
    const QList<TStatusPage> pages = Pages();
    for (int row = 0; row < pages.size(); ++row)
        if (pages[row] == spDevice || pages[row] == spCalls || pages[row] == spMessages) at = row + 1;
    auto* item = new QListWidgetItem(StatusPageCaption(spPresence));
    item->setData(kPageRole, int(spPresence));
    item->setSizeHint(QSize(0, 25));
    const QSignalBlocker block(ButtonsListView);
    ButtonsListView->insertItem(at, item);
}

// ---- lines and calls ----

void TStatusForm::UpdateResourceLine(TCustomBLFDevice* device) {
    if (!device) return;
    GP_CatchLogContinue("TStatusForm.UpdateResourceLine", [&] {
        std::lock_guard lock(FLock);
        // A line is listed while its device has active levels. FLines and LinesListBox must gain
        // and lose the entry together, since SelectedLineDevice uses the list's row as the index
        // into FLines.
        int line = int(FLines.indexOf(device));
        if (device->HasActiveLevels()) {
            if (line < 0) {
                FLines << device;
                const QSignalBlocker block(LinesListBox);
                LinesListBox->addItem(device->DeviceDN());
                line = int(FLines.size()) - 1;
            }
        } else if (line >= 0) {
            // Read before the item is taken, because the removal moves the current row.
            const bool selected = LinesListBox->currentRow() == line;
            FLines.removeAt(line);
            {
                const QSignalBlocker block(LinesListBox);
                delete LinesListBox->takeItem(line);
            }
            // The calls on show belonged to the line that has just gone.
            if (selected) CallsListView->clear();
            line = -1;
        }
        // The first line is selected when there is no selection, with signals blocked so that the
        // calls are not built twice: the loop below adds them if this device is the selected line.
        if (LinesListBox->currentRow() < 0 && LinesListBox->count() > 0) {
            const QSignalBlocker block(LinesListBox);
            LinesListBox->setCurrentRow(0);
        }
        // The call list shows one line at a time, so the device's calls are added only when it is
        // the selected one.
        if (line >= 0 && line == LinesListBox->currentRow())
            for (const auto& [id, call] : device->Calls())
                UpdateCall(call.get());
        // Unlike the calls, the forwarding list has a row for each active line, whichever is
        // selected.
        UpdateLineForwardInfo(device);
    });
}

TCustomBLFDevice* TStatusForm::SelectedLineDevice() const {
    const int line = LinesListBox->currentRow();
    // The range check covers moments when the list has no current row or holds a row that FLines
    // does not.
    return line >= 0 && line < FLines.size() ? FLines[line] : nullptr;
}

void TStatusForm::ShowLineCalls() {
    // Rebuilt from nothing because the rows carry bare call ids, which mean something only
    // together with the selected device.
    CallsListView->clear();
    if (TCustomBLFDevice* device = SelectedLineDevice())
        for (const auto& [id, call] : device->Calls())
            UpdateCall(call.get());
    SetButtonStates();
}

// Adds, refreshes or removes the row of one call. Calls of another line than the selected one are
// ignored and appear when ShowLineCalls runs for their line.
void TStatusForm::UpdateCall(TCallDeviceSnapShot* call) {
    if (!call) return;
    GP_CatchLogContinue("TStatusForm.UpdateCall", [&] {
        std::lock_guard lock(FLock);
        TCustomBLFDevice* device = SelectedLineDevice();
        if (!FResource || !device || device->DDID() != call->DDID) return;
        // Saved and put back rather than set to false, because SetEnvironment calls this with
        // FUpdating already set and still needs it afterwards.
        const bool updating = FUpdating;
        FUpdating = true;
        QTreeWidgetItem* item = nullptr;
        for (int row = 0; row < CallsListView->topLevelItemCount(); ++row)
            if (CallsListView->topLevelItem(row)->data(0, kCallIdRole).toInt() == call->CallID)
                item = CallsListView->topLevelItem(row);
        // A call on hook is over and loses its row; in another state it gets one or has its row
        // refreshed.
        if (call->State == dcsOnHook) {
            if (item) {
                const int row = CallsListView->indexOfTopLevelItem(item);
                const bool selected = CallsListView->currentItem() == item;
                delete item;
                // The selection goes to the row now in the deleted one's place, or to the last:
                // removing row 2 of 3 leaves 2 rows, and min(2, 1) selects row 1.
                const int count = CallsListView->topLevelItemCount();
                if (selected && count > 0)
                    CallsListView->setCurrentItem(CallsListView->topLevelItem(std::min(row, count - 1)));
            }
        } else {
            if (!item) {
                item = new QTreeWidgetItem(CallsListView);
                item->setData(0, kCallIdRole, call->CallID);
            }
            QString number, name;
            CallParty(*call, number, name);
            const auto directoryName = [&number]() -> QString {
                // GP_StatusCallPartyName runs this only when it needs the directory. The captured
                // number is a local that lives until the row is filled, so the function must not
                // be kept beyond that.
                if (!G_ContactNoSearchList || number.trimmed().isEmpty()) return QString();
                const TPhoneDisplayObject* phone = G_ContactNoSearchList->FindPhoneByNumber(number);
                return phone && phone->Row() ? phone->Row()->FullName() : QString();
            };
            item->setText(0, GP_StatusCallPartyName(CallNameFirst(), name, directoryName));
            // A conference controller's call shows the device's own number as its CLI, in black on teal.
            const bool controller = call->Cause == 17;
            item->setText(1, controller ? device->DeviceDN() : call->CLI);
            item->setText(2, call->DDI);
            for (int column : {1, 2}) {
                // An empty QVariant removes the colour again. Rows are reused, so without it a
                // call that stops being a controller's would stay teal.
                item->setData(column, Qt::BackgroundRole,
                              controller ? QVariant(QColor(Qt::darkCyan)) : QVariant());
                item->setData(column, Qt::ForegroundRole,
                              controller ? QVariant(QColor(Qt::black)) : QVariant());
            }
            // A RID holding the text NULL counts as unset, as does a window without a phone row.
            // The state text and the picture are both chosen with this flag, so they agree.
            const bool ridSet = FPhoneRow && FPhoneRow->RID() != QLatin1String("NULL");
            item->setText(3, call->GetStateText(ridSet));
            item->setIcon(0, FEnv.StatePicture ? QIcon(FEnv.StatePicture(call->GetStateImageIndex(ridSet)))
                                               : QIcon());
            // The party's name is shown whole.
            CallsListView->resizeColumnToContents(0);
            if (!CallsListView->currentItem()) CallsListView->setCurrentItem(CallsListView->topLevelItem(0));
        }
        FUpdating = updating;
        // A call appeared, changed or went, so the count in the Calls caption and the Answer
        // action may have to change as well.
        RefreshSnapShotCount();
    });
}

// Decides whether the name reported with the call or the directory's comes first. The contact's
// group is taken directly, then through its RRGRef, then by the operator's priority. Without a
// contact, group or configuration the answer is false and the directory's name is tried first.
bool TStatusForm::CallNameFirst() const {
    if (!FContact) return false;
    TRRGDetails* group = FContact->RRG();
    if (!group && !FContact->RRGRef().isEmpty()) group = GP_GetRRGDetails(FContact->RRGRef());
    // A contact without a group of its own follows the operator's group by priority.
    if (!group) group = GP_GetPriorityBasedRRG();
    return group && group->Configuration && group->Configuration->CallNameFirst();
}

// The row stores just the call id, and the call is looked up in the selected device at each use,
// so the tree holds no pointer to a call that may be gone.
TCallDeviceSnapShot* TStatusForm::SelectedCall() const {
    TCustomBLFDevice* device = SelectedLineDevice();
    const QTreeWidgetItem* item = CallsListView->currentItem();
    return device && item ? device->Call(item->data(0, kCallIdRole).toInt()) : nullptr;
}

// The captions are built anew from the plain text, so repeated refreshes do not stack up numbers:
// 2 calls give the caption followed by " (2)", none gives the caption alone. Calls are counted by
// the resource, messages by the rows on show.
void TStatusForm::RefreshSnapShotCount() {
    const int32_t calls = FResource ? FResource->GetCallCount() : 0;
    for (int row = 0; row < ButtonsListView->count(); ++row) {
        QListWidgetItem* item = ButtonsListView->item(row);
        const auto counted = [](const QString& caption, int32_t count) {
            return count > 0 ? caption + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')')
                             : caption;
        };
        if (item->data(kPageRole).toInt() == spCalls) item->setText(counted(strCALLS_TEXT, calls));
        if (item->data(kPageRole).toInt() == spMessages)
            item->setText(counted(strMESSAGES_TEXT, MessagesListBox->count()));
    }
    // The callers have just changed calls or messages, so what can be answered or reclaimed is
    // judged again here.
    SetButtonStates();
}

void TStatusForm::SetButtonStates() {
    const TCallDeviceSnapShot* call = SelectedCall();
    // A call can be answered only while it rings in and the operator has no call of his own.
    // NoCurrentCalls has to be set in FEnv, because it is called whenever a call is selected.
    AnswerAction->setEnabled(call && FEnv.NoCurrentCalls() && call->State == dcsRingingIn);
    const TMessageDeviceSnapShot* message = SelectedMessage();
    ReclaimMsgAction->setEnabled(message && message->CanReclaim());
}

// ---- messages ----

TMessageDeviceSnapShot* TStatusForm::SelectedMessage() const {
    const QListWidgetItem* item = MessagesListBox->currentItem();
    if (!item) return nullptr;
    const QString reference = item->data(kMessageRefRole).toString();
    // The owner is looked up by reference because a window without FResource lists messages of
    // different resources. A row whose owner is not recorded gives nullptr.
    TCustomBLFResource* owner = FMessageOwners.value(reference);
    return owner ? owner->PageMessage(reference) : nullptr;
}

void TStatusForm::UpdateMessage(TCustomBLFResource* resource, TMessageDeviceSnapShot* message) {
    if (!resource || !message) return;
    GP_CatchLogContinue("TStatusForm.UpdateMessage", [&] {
        std::lock_guard lock(FLock);
        // Once the window has a resource, messages of others are ignored; before that each one is
        // listed and its owner remembered.
        if (FResource && resource != FResource) return;
        // MessageText is used as the message's key and is what Reclaim receives; the list shows
        // Text1 and the memo Text2.
        const QString reference = message->MessageText;
        QListWidgetItem* listed = nullptr;
        for (int row = 0; row < MessagesListBox->count() && !listed; ++row)
            if (MessagesListBox->item(row)->data(kMessageRefRole).toString() == reference)
                listed = MessagesListBox->item(row);
        // The list is changed in several steps below; the memo and the buttons are refreshed once
        // at the end instead of at each step.
        const QSignalBlocker block(MessagesListBox);
        // State 1 takes the message out of the list. One that was not listed is then simply
        // ignored.
        if (message->MessageState == 1) {
            if (listed) {
                const int row = MessagesListBox->row(listed);
                const bool selected = MessagesListBox->currentItem() == listed;
                delete MessagesListBox->takeItem(row);
                FMessageOwners.remove(reference);
                if (selected && MessagesListBox->count() > 0)
                    MessagesListBox->setCurrentRow(std::min(row, MessagesListBox->count() - 1));
            }
        } else {
            QString key;
            message->GetSortKey(key);
            if (!listed) {
                // After every listed message whose key sorts before or equal to the new one.
                int low = 0, high = MessagesListBox->count();
                // Relies on the rows being ordered by their stored keys. For keys A, C, C, E and a
                // new C, middle 2 holds C and low becomes 3, then middle 3 holds E and high
                // becomes 3, so the new row goes in at 3, after its equals.
                while (low < high) {
                    const int middle = (low + high) / 2;
                    if (MessagesListBox->item(middle)->data(kMessageKeyRole).toString() <= key)
                        low = middle + 1;
                    else
                        high = middle;
                }
                listed = new QListWidgetItem;
                listed->setData(kMessageRefRole, reference);
                MessagesListBox->insertItem(low, listed);
                FMessageOwners.insert(reference, resource);
            }
            listed->setData(kMessageKeyRole, key);
            // Line breaks become spaces so that the row stays on one line.
            listed->setText(QString(message->Text1).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            listed->setData(kMessageDetailRole, message->Text2);
            if (FEnv.SmallImage) listed->setIcon(QIcon(FEnv.SmallImage(StatusMessageImage(*message))));
        }
        // With an entry in the list there is a selected one, so the memo does not stay empty
        // beside a filled list.
        if (!MessagesListBox->currentItem() && MessagesListBox->count() > 0)
            MessagesListBox->setCurrentRow(0);
        // The handler that would do this is blocked here, so the memo is brought up to date
        // directly.
        ShowSelectedMessage();
        RefreshSnapShotCount();
    });
}

void TStatusForm::ShowSelectedMessage() {
    const QListWidgetItem* item = MessagesListBox->currentItem();
    MessageMemo->setPlainText(item ? item->data(kMessageDetailRole).toString() : QString());
}

void TStatusForm::ReclaimMsgActionExecute() {
    GP_CatchLogContinue("TStatusForm.ReclaimMsgActionExecute", [&] {
        std::lock_guard lock(FLock);
        StatusFormTrace(QStringLiteral("ReclaimMsgActionExecute"), QStringLiteral("GP_RetractPageMessage"));
        // Looked up again at the moment of use, since the message may have been withdrawn after
        // the action was enabled.
        const TMessageDeviceSnapShot* message = SelectedMessage();
        if (!message) return;
        if (FEnv.Reclaim) FEnv.Reclaim(message->MessageText);
        // Closing goes through done(), which also ends the on-demand subscription.
        accept();
    });
}

void TStatusForm::AnswerActionExecute() {
    GP_CatchLogContinue("TStatusForm.AnswerActionExecute", [&] {
        std::lock_guard lock(FLock);
        StatusFormTrace(QStringLiteral("AnswerActionExecute"), QStringLiteral("GP_GroupPickUpCall"));
        TCallDeviceSnapShot* call = SelectedCall();
        // The state is tested again because the call can stop ringing between enabling the action
        // and running it; the window then stays open.
        if (!call || call->State != dcsRingingIn || !SelectedLineDevice()) return;
        if (FEnv.PickUp) FEnv.PickUp(call);
        accept();
    });
}

// ---- device features ----

void TStatusForm::UpdateDeviceFeatures(TCustomBLFResource* resource) {
    if (!resource) return;
    GP_CatchLogContinue("TStatusForm.UpdateDeviceFeatures", [&] {
        std::lock_guard lock(FLock);
        if (!FPhoneRow) {
            StatusFormTrace(QStringLiteral("UpdateDeviceFeatures"), QStringLiteral("No Display Object!"));
            return;
        }
        auto* device = dynamic_cast<TCustomBLFDevice*>(resource);
        // One match is enough, and the order decides which reason appears in the trace. An empty
        // reason means the resource belongs to some other number, and the update is ignored.
        QString reason;
        if (resource == FResource)
            reason = QStringLiteral("Match on status");
        else if (resource->IsOnDemand() && device && !FPhoneRow->RID().isEmpty() &&
                 resource->RID == FPhoneRow->RID())
            reason = QStringLiteral("Match on RID");
        else if (!FPhoneRow->NumberRef().isEmpty() && resource->HasTag(FPhoneRow->NumberRef()))
            reason = QStringLiteral("Match on TAG:") + FPhoneRow->NumberRef();
        else if (device && device->DeviceDN() == FNumber)
            reason = QStringLiteral("Match on Extension:") + device->DeviceDN();
        else if (device && FResource && device->Owner() == FResource)
            reason = QStringLiteral("Match on device resource");
        if (reason.isEmpty()) return;
        // A static lamp device belongs to a number marked for it; any other object to a number that is not.
        const bool staticDevice = dynamic_cast<TBLFDevice*>(resource) != nullptr;
        if (staticDevice != FPhoneRow->BLFEnabled) return;
        StatusFormTrace(QStringLiteral("UpdateDeviceFeatures"),
                        QStringLiteral("Matched\",\"%1\",\"RID:%2\",\"DDID:%3")
                            .arg(reason, resource->RID, resource->DDID()));
        if (device) {
            // Opened before the number was subscribed: the device the row now points at is the window's.
            if (!FResource) FResource = device;
            // A single device brings in its own line alone; the branch below replaces the window's
            // resource and goes through its devices.
            UpdateResourceLine(device);
        } else {
            // FResource must change first, because UpdateCall needs it to be set and the later
            // calls compare against it.
            FResource = resource;
            for (int32_t index = 0; index < resource->DeviceCount(); ++index)
                UpdateResourceLine(resource->Device(index));
            // A picker open for the old resource's forward is of no use any more.
            if (G_AlternatePickerForm && G_AlternatePickerForm->isVisible()) G_AlternatePickerForm->reject();
        }
        if (resource->IsOnDemand() || staticDevice)
            DNDDisabledLabel->setText(resource->DoNotDisturb() ? strENABLED_TEXT : strDISABLED_TEXT);
        // An update for this number ends editing. This is how a successful Apply, which leaves the
        // panel locked, finishes: the new state arrives and the page returns to read-only.
        LeaveDeviceEdit();
    });
}

// Answers which object Do Not Disturb and forwarding are changed on, nullptr when they cannot be
// changed. LeaveDeviceEdit shows the Edit button by it, and DeviceEditClick, DeviceChanged,
// SetFWDFailure and DeviceApplyClick stop on nullptr.
TCustomBLFResource* TStatusForm::EditableDevice() const {
    if (!FPhoneRow || !FResource) return nullptr;
    // A marked number is handled as a static lamp device; when FResource is of another type the
    // cast gives nullptr and nothing can be edited.
    if (FPhoneRow->BLFEnabled) return dynamic_cast<TBLFDevice*>(FResource);
    // Watched through the CTI server link: the resource, or the device of a stand-in resource.
    if (!FResource->IsOnDemand() || !FEnv.CTIServer || !FEnv.CTIServer()) return nullptr;
    if (const auto* resource = dynamic_cast<const TOnDemandBLFResource*>(FResource);
        resource && resource->IsDummy())
        return FResource->DeviceCount() > 0 ? FResource->Device(0) : nullptr;
    return FResource;
}

// Finds or requests the CTI server's watch for FPhoneRow, which must not be null. It may set or
// drop FResource, sets FDriver for later requests, and clears maySubscribe when the driver offers
// no way to monitor the number.
void TStatusForm::OpenOnDemandSubscription(TCTIServer& cti, bool& maySubscribe) {
    TPhoneDisplayObject& row = *FPhoneRow;
    // The contact's resource group, else the operator's by priority, as the directory's lamps take it.
    IContactDisplayServices& groups = GP_Service<IContactDisplayServices>();
    TRRGDetails* group = FContact ? FContact->RRG() : nullptr;
    if (!group && FContact && !FContact->RRGRef().isEmpty())
        group = const_cast<TRRGDetails*>(groups.FindRRG(FContact->RRGRef()));
    if (!group) group = const_cast<TRRGDetails*>(groups.PriorityRRG());
    // A second way to the priority group, tried when the display services return none. Without a
    // group neither driver nor partitions can be determined, so nothing is requested.
    if (!group) group = GP_GetPriorityBasedRRG();
    if (!group) {
        StatusFormTrace(QStringLiteral("SetEnvironment"),
                        QStringLiteral("RRG not assigned to operator - device will not be subscribed"));
        return;
    }
    // Kept in the member because the Do Not Disturb, forwarding and Close requests need the same
    // driver later.
    FDriver = GP_GetCTIDriver(group, row.GetNumberType());
    const QString key = GP_GetBLFResourceKey(row);
    // A subscription that already exists is looked up before a new one is asked for; a resource
    // the row brought along goes first.
    if (!FResource) FResource = cti.FindSubscription(FDriver, row.NumberRef(), key, row.Number());
    // A resource marked as unknown is no use to the pages, so the window goes on as if none had
    // been found.
    if (FResource && FResource->IsUnknownOnDemand()) FResource = nullptr;
    // The control level is the last one requested below, so nothing is missing when it is active.
    // FSubscriptionOpened stays false, and done() leaves this foreign subscription open.
    if (FResource && FResource->IsLevelActive(slControl)) return;
    TDeviceSubscription request;
    request.DN = row.TechNumber.isEmpty() ? row.Number() : row.TechNumber;
    // An empty RID and the text NULL in any letter case both count as unset.
    const bool ridUnset =
        row.RID().isEmpty() || row.RID().compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0;
    // The RID of a resource already found is taken before the row's, which may be unset.
    request.RID = FResource && !FResource->RID.isEmpty() ? FResource->RID : row.RID();
    request.DDID = key;
    request.Partition = GP_GetCTIPartitions(group);
    request.Tag = row.NumberRef();
    request.Level = QStringLiteral("Control");
    request.Driver = FDriver;
    // Asked for only when the known resource reports it and the row has no RID of its own.
    request.AvailabilityCheck = FResource && FResource->AvailabilityCheck() && ridUnset;
    if (FEnv.CanMonitorResource && FEnv.CanMonitorResource(FDriver)) {
        FSubscriptionOpened = true;
        StatusFormTrace(QStringLiteral("SetEnvironment"), QStringLiteral("Open Resource Subscription"));
        std::vector<TDeviceSubscription> requests;
        // Status goes ahead of control, and only when it is not active yet. Without a resource two
        // requests are sent, Status and Control; with an active status just Control.
        if (!FResource || !FResource->IsLevelActive(slStatus)) {
            TDeviceSubscription status = request;
            status.Level = QStringLiteral("Status");
            requests.push_back(status);
        }
        requests.push_back(request);
        cti.OpenResourceSubscription(requests);
        // The same list is sent again with Close in CloseOnDemandSubscription, so exactly the
        // levels requested here are ended.
        FOpenedRequests = requests;
    } else if (FEnv.CanMonitorDevice && FEnv.CanMonitorDevice(FDriver)) {
        StatusFormTrace(QStringLiteral("SetEnvironment"), QStringLiteral("Open Device Subscription"));
        cti.OpenDeviceSubscription({request});
    } else {
        StatusFormTrace(QStringLiteral("SetEnvironment"),
                        QStringLiteral("On demand monitoring not available for CTIDriver:") + FDriver);
        // The driver can watch neither resources nor devices, so a window without a resource gets
        // no device or calls page.
        maySubscribe = false;
    }
}

void TStatusForm::CloseOnDemandSubscription() {
    TCTIServer* cti = FEnv.CTIServer ? FEnv.CTIServer() : nullptr;
    // Only what the window opened is closed: the directory's lamps and the presence window keep theirs.
    if (cti && FSubscriptionOpened && FPhoneRow && !FDriver.isEmpty() && !FOpenedRequests.empty()) {
        // Receives the transaction number of the request; nothing here waits for the answer.
        uint32_t transNo = 0;
        cti->ResourceSubscriptionRequest(transNo, QStringLiteral("Close"), FOpenedRequests);
    }
    // Cleared even when nothing was sent, so a second close sends no further request.
    FOpenedRequests.clear();
    FSubscriptionOpened = false;
}

// accept(), reject() and closing by the title bar of a shown dialog end here, which makes it the
// one place to release the subscription. An exception in that step is caught, so the dialog still
// closes.
void TStatusForm::done(int result) {
    GP_CatchLogContinue("TStatusForm.FormClose", [&] { CloseOnDemandSubscription(); });
    QDialog::done(result);
}

// Handles the refusal of a forwarding request that had been sent: the panel is unlocked and Apply
// offered again.
void TStatusForm::SetFWDFailure() {
    GP_CatchLogContinue("TStatusForm.SetFWDFailure", [&] {
        if (!EditableDevice()) return;
        // The operator's entries stay as they were sent, to be corrected and applied again.
        if (!FDeviceEditing) DeviceEditClick();
        SetDevicePanelReadOnly(false);
        // SetDevicePanelReadOnly has just set Apply by the change flags; it is switched on here
        // regardless, so that the same entries can be sent again.
        DeviceApplyButton->setEnabled(true);
        SetDefaultButton();
    });
}

// Locks the controls while a request is under way and unlocks them after a refusal. Editing mode
// itself goes on, so the entries and the Apply and Cancel buttons stay in place.
void TStatusForm::SetDevicePanelReadOnly(bool readOnly) {
    FDevicePanelReadOnly = readOnly;
    DNDCombo->setEnabled(!readOnly);
    CallFWDAllListView->setEnabled(!readOnly);
    const QTreeWidgetItem* item = CallFWDAllListView->currentItem();
    CallFwdAllFilterAlignEdit->setReadOnly(readOnly || !FDeviceEditing || !item ||
                                           item->checkState(0) != Qt::Checked);
    // Unlocking alone does not enable Apply; there must also be a change to send.
    DeviceApplyButton->setEnabled(!readOnly && (FDNDChanged || FForwardChanged));
    ForwardBrowseStates();
}

// Returns true when the CTI server accepted the request with 0, which says that it was sent and
// not that the state has changed; the new state comes through UpdateDeviceFeatures.
bool TStatusForm::ApplyOnDemandDND(TCustomBLFResource& resource, bool on) {
    TCTIServer* cti = FEnv.CTIServer ? FEnv.CTIServer() : nullptr;
    if (!cti) {
        StatusFormTrace(QStringLiteral("DeviceApplyButtonClick"), QStringLiteral("OnDemandBLF - No Server"));
        return false;
    }
    StatusFormTrace(QStringLiteral("DeviceApplyButtonClick"), QStringLiteral("G_CTIServer.SetDoNotDisturb"));
    auto* device = dynamic_cast<TCustomBLFDevice*>(&resource);
    // A device is named by its own number, while a resource that is no device is named by the
    // number the window was opened for.
    const TCTIDeviceIdentity identity{resource.DDID(), device ? device->DeviceDN() : FNumber, resource.RID};
    return (device ? cti->SetDeviceDoNotDisturb(FDriver, identity, on)
                   : cti->SetResourceDoNotDisturb(FDriver, identity, on)) == 0;
}

// Sends one line's destination and returns true on 0. An empty number stands for no forwarding and
// sets the flag passed ahead of cfkAlways.
bool TStatusForm::ApplyOnDemandForward(TCustomBLFResource& resource, const QString& number) {
    TCTIServer* cti = FEnv.CTIServer ? FEnv.CTIServer() : nullptr;
    if (!cti) {
        StatusFormTrace(QStringLiteral("DeviceApplyButtonClick"), QStringLiteral("OnDemandBLF - No Server"));
        return false;
    }
    StatusFormTrace(QStringLiteral("DeviceApplyButtonClick"), QStringLiteral("G_CTIServer.SetCallForward"));
    auto* device = dynamic_cast<TCustomBLFDevice*>(&resource);
    const TCTIDeviceIdentity identity{resource.DDID(), device ? device->DeviceDN() : FNumber, resource.RID};
    return cti->SetCallForward(FDriver, identity, number.isEmpty(), cfkAlways, number) == 0;
}

// Returns the device page to its read-only look, after Cancel and after a matching update from the
// server. Entries that were not applied are given up.
void TStatusForm::LeaveDeviceEdit() {
    // Must be cleared first: ForwardBrowseStates hides the browse controls by it, and
    // UpdateLineForwardInfo would otherwise give the row a check box again.
    FDeviceEditing = false;
    FDNDChanged = FForwardChanged = false;
    FDevicePanelReadOnly = false;
    DNDCombo->setEnabled(true);
    CallFWDAllListView->setEnabled(true);
    DeviceApplyButton->setVisible(false);
    DeviceCancelButton->setVisible(false);
    DNDCombo->setVisible(false);
    DNDDisabledLabel->setVisible(true);
    CallFwdAllFilterAlignEdit->setReadOnly(true);
    CallFwdAllFilterAlignEdit->setFrame(false);
    ForwardBrowseStates();
    // Changing the features is offered for the static lamp devices the CT server watches.
    DeviceEditButton->setVisible(EditableDevice() != nullptr);
    {
        // An empty check state removes the box itself instead of unchecking it. Signals are
        // blocked so that this is not taken for an operator's change.
        const QSignalBlocker block(CallFWDAllListView);
        for (int row = 0; row < CallFWDAllListView->topLevelItemCount(); ++row)
            CallFWDAllListView->topLevelItem(row)->setData(0, Qt::CheckStateRole, QVariant());
    }
    // Puts the stored destination back over an abandoned entry when the window's resource is
    // itself a device.
    if (auto* device = dynamic_cast<TCustomBLFDevice*>(FResource)) UpdateLineForwardInfo(device);
    SetDefaultButton();
}

// Switches the page to editing, starting from the stored state. The controls are filled with
// FUpdating set, and the change flags are cleared afterwards, so the loaded values become the
// state that DeviceChanged compares with.
void TStatusForm::DeviceEditClick() {
    TCustomBLFResource* device = EditableDevice();
    if (!device) return;
    FUpdating = true;
    // Set before the rows are refreshed, because UpdateLineForwardInfo adds check boxes only while
    // editing.
    FDeviceEditing = true;
    FDevicePanelReadOnly = false;
    DNDCombo->setEnabled(true);
    CallFWDAllListView->setEnabled(true);
    DeviceEditButton->setVisible(false);
    DeviceApplyButton->setVisible(true);
    DeviceCancelButton->setVisible(true);
    DNDCombo->setCurrentIndex(device->DoNotDisturb() ? 0 : 1);
    DNDDisabledLabel->setVisible(false);
    DNDCombo->setVisible(true);
    CallFwdAllFilterAlignEdit->setFrame(true);
    for (TCustomBLFDevice* line : FLines)
        UpdateLineForwardInfo(line);
    // The window's own device may not be among FLines. If it is, the second call finds its row by
    // number and adds no duplicate.
    if (auto* own = dynamic_cast<TCustomBLFDevice*>(device)) UpdateLineForwardInfo(own);
    if (CallFWDAllListView->topLevelItemCount() > 0) {
        // Going through no selection makes currentItemChanged fire even if the first row was
        // already current, so the edit is judged again by the new check boxes.
        CallFWDAllListView->setCurrentItem(nullptr);
        CallFWDAllListView->setCurrentItem(CallFWDAllListView->topLevelItem(0));
    }
    FUpdating = false;
    FDNDChanged = FForwardChanged = false;
    // Nothing differs from the stored state yet, so Enter falls to Cancel until the operator
    // changes something.
    DeviceApplyButton->setEnabled(false);
    ForwardBrowseStates();
    DNDCombo->setFocus();
    SetDefaultButton();
}

void TStatusForm::ForwardBrowseStates() {
    // "...", "Destination:" and the edit's frame show while the changes may be applied.
    const bool editing = FDeviceEditing && bool(FEnv.PickForwardDestination);
    // The label goes with editing itself, whereas the browse button also needs a destination
    // picker in FEnv and can be pressed only while the edit is writable, that is on a checked row.
    DestinationLabel->setVisible(FDeviceEditing);
    CallFwdAllBrowseButton->setVisible(editing);
    CallFwdAllBrowseButton->setEnabled(editing && !CallFwdAllFilterAlignEdit->isReadOnly());
}

// Lets the operator pick a contact as the destination for the current row. It changes the row as
// typing would, but can show the contact's name as well.
void TStatusForm::ForwardBrowseClick() {
    QTreeWidgetItem* item = CallFWDAllListView->currentItem();
    if (!FDeviceEditing || !FEnv.PickForwardDestination || !item) return;
    const QString name = FContact ? FContact->FullName() : QString();
    const TCustomContactRepository* chosen =
        FEnv.PickForwardDestination(QStringLiteral("Call Forward [%1(%2)]").arg(name, FNumber), FContact);
    // Nothing was chosen, so the row keeps its present destination.
    if (!chosen) return;
    const TPhoneDisplayObject* preferred = chosen->Phones().GetPreferredNumber();
    const QString number = preferred ? preferred->Number().trimmed() : QString();
    const QString chosenName = chosen->FullName().trimmed();
    // setText does not emit textEdited, so the row's data, text and check box are written by hand
    // below.
    CallFwdAllFilterAlignEdit->setText(number);
    CallFwdAllFilterAlignEdit->setCursorPosition(int(number.size()));
    {
        const QSignalBlocker block(CallFWDAllListView);
        item->setData(1, Qt::UserRole, number);
        // Ann with 200 shows as "Ann (200)", a contact without a name as the number alone, and one
        // without a number as the name with the row unchecked.
        item->setText(1, chosenName.isEmpty() ? number
                         : number.isEmpty()   ? chosenName
                                            : chosenName + QStringLiteral(" (") + number + QLatin1Char(')'));
        item->setCheckState(0, number.isEmpty() ? Qt::Unchecked : Qt::Checked);
    }
    DeviceChanged();
}

// Compares the controls with the stored state instead of noting that something was touched.
// Changing a destination from 200 to 300 and back to 200 leaves FForwardChanged false and Apply
// disabled.
void TStatusForm::DeviceChanged() {
    TCustomBLFResource* device = EditableDevice();
    if (!FDeviceEditing || FUpdating || !device) return;
    DNDDisabledLabel->setText(DNDCombo->currentText());
    // Index 0 is on, so the flag is set when the combo and the device disagree.
    FDNDChanged = (DNDCombo->currentIndex() == 0) != device->DoNotDisturb();
    FForwardChanged = false;
    for (int row = 0; row < CallFWDAllListView->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = CallFWDAllListView->topLevelItem(row);
        // The bare number is compared, so a row whose visible text has gained a name does not
        // count as changed.
        if (item->data(1, Qt::UserRole).toString().trimmed() != StoredForward(ForwardRowDevice(item)))
            FForwardChanged = true;
    }
    DeviceApplyButton->setEnabled(FDNDChanged || FForwardChanged);
    SetDefaultButton();
}

// Sends Do Not Disturb first and then each changed forwarding row, stopping at the first failure.
// On success the panel stays locked, and LeaveDeviceEdit unlocks it when the update arrives;
// SetFWDFailure does so for a refused forwarding.
void TStatusForm::DeviceApplyClick() {
    TCustomBLFResource* device = EditableDevice();
    if (!device) {
        StatusFormTrace(QStringLiteral("DeviceApplyButtonClick"), QStringLiteral("No device status object"));
        return;
    }
    // The changes are on their way: nothing more is edited until they are refused or come back.
    SetDevicePanelReadOnly(true);
    const auto fail = [this](const QString& message) {
        GP_Service<IFormsUI>().MessageDialog(message, mtError, kStatusButtonOK);
        SetDevicePanelReadOnly(false);
    };
    const bool dnd = DNDCombo->currentIndex() == 0;
    bool sent = false;
    // The device is asked again because its state may have changed since the flag was set; there
    // is no need to request what it already has.
    if (FDNDChanged && dnd != device->DoNotDisturb()) {
        int32_t invokeId = 0;
        // The operator object takes 0 for on and -1 for off. The forwarding request below uses the
        // same two values.
        const int32_t value = dnd ? 0 : -1;
        // A device watched on demand is changed through the CTI server, a static one through the
        // operator object. A missing operator object gives -1 and is reported like a refusal.
        const int32_t result = device->IsOnDemand() ? (ApplyOnDemandDND(*device, dnd) ? 0 : -1)
                               : G_OperatorOBJ
                                   ? G_OperatorOBJ->SetDoNotDisturb(invokeId, device->DDID(), value, value)
                                   : -1;
        if (result != 0) {
            // fail() comes first because it enables DNDCombo again; a disabled widget would not
            // take the focus set below.
            fail(strSET_DND_FAILURE);
            {
                // Going back to the device's state is no change by the operator, so the handler is
                // kept out.
                const QSignalBlocker block(DNDCombo);
                DNDCombo->setCurrentIndex(device->DoNotDisturb() ? 0 : 1);
            }
            DNDDisabledLabel->setText(DNDCombo->currentText());
            DNDCombo->setFocus();
            // The combo shows the stored state again, so just a forwarding change is left for
            // Apply to send.
            FDNDChanged = false;
            DeviceApplyButton->setEnabled(FForwardChanged);
            return;
        }
        // The id comes from the operator object's request; the on-demand path does not produce
        // one.
        if (G_InvokeIDs && !device->IsOnDemand()) G_InvokeIDs->SetDoNotDisturb = invokeId;
        sent = true;
    }
    for (int row = 0; FForwardChanged && row < CallFWDAllListView->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = CallFWDAllListView->topLevelItem(row);
        TCustomBLFDevice* line = ForwardRowDevice(item);
        const QString stored = StoredForward(line);
        const QString number = item->data(1, Qt::UserRole).toString().trimmed();
        // Reports the problem, unlocks the panel and takes the operator to the row and the edit
        // that need correcting.
        const auto refuse = [&](const QString& message) {
            fail(message);
            CallFWDAllListView->setCurrentItem(item);
            CallFwdAllFilterAlignEdit->setFocus();
        };
        if (item->checkState(0) == Qt::Checked && number.isEmpty())
            return refuse(strSPECIFY_CALL_FWD_DESTINATION);
        if (!number.isEmpty() && number == item->text(0)) return refuse(strFWD_CANT_BE_ADDED_TO_ITSELF);
        // Rows that still hold the stored destination are not sent again.
        if (number == stored) continue;
        // This line is changed through the CTI server, which needs no operator object and leaves
        // no invoke id to remember.
        if (line && line->IsOnDemand()) {
            if (!ApplyOnDemandForward(*line, number)) return fail(strSET_CALL_FWD_FAILURE);
            sent = true;
            continue;
        }
        const QString ddid = device->DDID();
        const QString group = FContact ? FContact->RRGRef() : QString();
        // An empty destination removes the forwarding and is sent as -1; a number is sent with 0.
        const int32_t value = number.isEmpty() ? -1 : 0;
        StatusFormTrace(
            QStringLiteral("UpdateCallForward"),
            QStringLiteral("G_Operator.SetForward(%1,%2,FWD_IMMEDIATE,%3,%1,%4)")
                .arg(ddid, number.isEmpty() ? QStringLiteral("No") : QStringLiteral("Yes"), number, group));
        int32_t invokeId = 0;
        const int32_t result =
            G_OperatorOBJ ? G_OperatorOBJ->SetForward(invokeId, ddid, value, value, number, QString(), group)
                          : -1;
        if (result != 0) return fail(strSET_CALL_FWD_FAILURE);
        if (G_InvokeIDs) G_InvokeIDs->SetForward = invokeId;
        sent = true;
    }
    // Nothing went out: nothing will come back to end the wait.
    if (!sent) SetDevicePanelReadOnly(false);
}

// Rows carry no pointer, so the device is found by the directory number in column 0, first among
// the listed lines and then as the window's own device. Returns nullptr when neither has that
// number.
TCustomBLFDevice* TStatusForm::ForwardRowDevice(const QTreeWidgetItem* item) const {
    if (!item) return nullptr;
    for (TCustomBLFDevice* line : FLines)
        if (line->DeviceDN() == item->text(0)) return line;
    auto* own = dynamic_cast<TCustomBLFDevice*>(FResource);
    return own && own->DeviceDN() == item->text(0) ? own : nullptr;
}

// The first forward entry stands for Call Forward All on this page. A missing device or entry
// gives an empty string, the same value as no forwarding, so the two compare equal.
QString TStatusForm::StoredForward(const TCustomBLFDevice* device) {
    const TForwardDevice* forward = device ? device->ForwardDevice(0) : nullptr;
    return forward ? forward->Destination() : QString();
}

// Keeps one row for each active device, found by its directory number, and loads the stored
// destination into it. During editing this overwrites what was typed in the row.
void TStatusForm::UpdateLineForwardInfo(TCustomBLFDevice* device) {
    if (!device) return;
    QTreeWidgetItem* item = nullptr;
    for (int row = 0; row < CallFWDAllListView->topLevelItemCount(); ++row)
        if (CallFWDAllListView->topLevelItem(row)->text(0) == device->DeviceDN())
            item = CallFWDAllListView->topLevelItem(row);
    if (!device->HasActiveLevels()) {
        if (item) {
            // The edit shows the current row's destination, which would otherwise remain after the
            // row is gone.
            if (CallFWDAllListView->currentItem() == item) CallFwdAllFilterAlignEdit->clear();
            delete item;
        }
        return;
    }
    // Filling the row must not run the handlers meant for the operator's changes. The edit is
    // therefore set by hand at the end.
    const QSignalBlocker block(CallFWDAllListView);
    if (!item) item = new QTreeWidgetItem(CallFWDAllListView, {device->DeviceDN()});
    const TForwardDevice* forward = device->ForwardDevice(0);
    const QString number = forward ? forward->Destination() : QString();
    const QString name = forward ? forward->DestinationName() : QString();
    item->setText(1, number.isEmpty() ? strNONE_TEXT
                     : name.isEmpty() ? number
                                      : name + QStringLiteral(" (") + number + QLatin1Char(')'));
    item->setData(1, Qt::UserRole, number);
    // Check boxes exist only while editing; a row with a destination starts checked, one without
    // starts unchecked.
    if (FDeviceEditing) item->setCheckState(0, number.isEmpty() ? Qt::Unchecked : Qt::Checked);
    // The Edit button follows the device just updated: it must be active and in service, and the
    // operator needs the right.
    DeviceEditButton->setEnabled(device->HasActiveLevels() && device->IsActiveAndInService() &&
                                 FEnv.DeviceFeatureRight);
    if (!CallFWDAllListView->currentItem())
        CallFWDAllListView->setCurrentItem(CallFWDAllListView->topLevelItem(0));
    if (CallFWDAllListView->currentItem() == item) CallFwdAllFilterAlignEdit->setText(number);
}

// ---- presence ----

void TStatusForm::UpdatePresenceStatus(const QString& contactRef, int32_t driverType) {
    // Changes are announced by contact and driver type; those of other contacts do not touch this
    // window but are still passed on to the former holder of the registration.
    if (FContact && contactRef == FContact->ContactRef) UpdatePresenceStatus(ContactStatus(driverType));
    if (FPreviousForms) FPreviousForms->UpdatePresenceStatus(contactRef, driverType);
}

void TStatusForm::RefreshAllPresence() {
    // Types without a status are skipped, so their frames are not touched here.
    for (int32_t type = 0; type < kDriverTypeCount; ++type)
        if (TCustomPresenceStatus* status = ContactStatus(type)) UpdatePresenceStatus(status);
}

// Applies one status in three steps: the visibility of its tab, the Presence or Calendar button
// that depends on it, and then the contents of the matching frame.
void TStatusForm::UpdatePresenceStatus(TCustomPresenceStatus* status) {
    if (!status || !FContact) return;
    GP_CatchLogContinue("TStatusForm.UpdatePresenceStatus", [&] {
        const int32_t type = status->DriverType();
        // Accepts only the object ContactStatus would choose now, so a status of another contact,
        // or one since replaced by a watched one, is ignored.
        if (ContactStatus(type) != status) return;
        if (type != dtCalendar) {
            const bool visible =
                type == dtKeldry ? GP_Service<IOwnPresenceSource>().IsAllowed() : status->CanSubscribe();
            if (visible != FPresencePageVisible[type]) {
                FPresencePageVisible[type] = visible;
                // While the operator edits, the amend tab stands where the own tab would be, so it
                // is the one to show or hide.
                QWidget* tab = type == dtKeldry && FAmending ? FAmendTab : FPresenceTabs[type];
                PresencePageControl->setTabVisible(PresencePageControl->indexOf(tab), visible);
            }
            // The Presence button stays as long as one source still has a tab and goes with the
            // last of them.
            const bool anyPage = std::any_of(FPresencePageVisible.begin(), FPresencePageVisible.end(),
                                             [](bool shown) { return shown; });
            if (!anyPage)
                RemovePageButton(spPresence);
            else if (FEnv.PresenceAvailable)
                InsertPresenceButton();
        }
        if (type == dtCalendar) {
            // The Calendar button follows whether the calendar can be subscribed.
            if (status->CanSubscribe() && !Pages().contains(spCalendar))
                AddPageButton(spCalendar);
            else if (!status->CanSubscribe())
                RemovePageButton(spCalendar);
        }
        // Without a subscription a remote source has nothing to show. The own status goes on,
        // since its visibility does not depend on CanSubscribe.
        if (!status->CanSubscribe() && type != dtKeldry) return;
        if (type == dtKeldry) {
            if (!FPhoneRow) return;
            FillOwnReadOnlyFrame();
            // A new own status ends editing and shows the read-only tab again, which is also how
            // an applied change finishes. While SetEnvironment is loading, FUpdating prevents
            // this.
            if (!FUpdating && FAmending) PresenceCancelClick();
        } else if (type == dtCalendar) {
            CalendarFrame->RefreshCalendar(status);
        } else if (TPresenceStatusROFrame* frame = RemoteFrames[type]) {
            frame->UpdateScreenDetails(status);
        }
    });
}

void TStatusForm::FillOwnReadOnlyFrame() {
    // Painting is held back while the frame's fields are filled, so it is redrawn once. The status
    // may be null when the contact has no own one.
    PresenceROFrame->setUpdatesEnabled(false);
    PresenceROFrame->UpdateScreenDetails(ContactStatus(dtKeldry));
    PresenceROFrame->setUpdatesEnabled(true);
}

// Swaps the own tab for the amend tab and fills it from the present status. Nothing happens
// without a contact or when the own source is not allowed.
void TStatusForm::PresenceEditClick() {
    if (!GP_Service<IOwnPresenceSource>().IsAllowed() || !FContact) return;
    auto* own = dynamic_cast<TKeldryPresenceStatus*>(ContactStatus(dtKeldry));
    // Without an own status the picture is the phone's lamp, a value that is no large picture's index.
    const int32_t lamp =
        !own && FResource ? FResource->GetStateImageIndex(FPhoneRow && !FPhoneRow->RID().isEmpty()) : -1;
    // Filling the frame emits the change signals of its fields, and FUpdating keeps them from
    // enabling Apply.
    FUpdating = true;
    FAmending = true;
    // The amend tab is shown and selected before the own tab is hidden, because hiding the tab in
    // front would make the tab widget choose another one.
    PresencePageControl->setTabVisible(PresencePageControl->indexOf(FAmendTab), true);
    PresencePageControl->setCurrentWidget(FAmendTab);
    PresencePageControl->setTabVisible(PresencePageControl->indexOf(FPresenceTabs[dtKeldry]), false);
    QList<TPresenceStatus*> definitions;
    // Taken by reference, so the frame gets pointers to the elements stored in FEnv; that list
    // must not be changed while the frame uses them.
    for (TPresenceStatus& definition : FEnv.Definitions)
        definitions << &definition;
    PresenceStatusAmendFrame->UpdateScreenDetails(own ? own->GetImageIndex() : -1, FContact->ContactRef, own,
                                                  definitions);
    // Set after UpdateScreenDetails, which was given -1 as its picture in this case, so that the
    // lamp is what stays on show.
    if (lamp != -1)
        PresenceStatusAmendFrame->PresenceImage->setPixmap(
            FEnv.LargeStatePicture ? FEnv.LargeStatePicture(lamp) : QPixmap());
    FUpdating = false;
    PresenceApplyButton->setEnabled(false);
    SetDefaultButton();
}

void TStatusForm::PresenceApplyClick() {
    // A true result disables Apply against a second click, while the amend tab stays open until
    // the new status arrives in UpdatePresenceStatus. A false result leaves Apply as it was.
    if (PresenceStatusAmendFrame->UpdatePresenceChanges()) PresenceApplyButton->setEnabled(false);
    SetDefaultButton();
}

// Leaves editing, by the Cancel button or because a new status came in. The own tab returns in the
// visibility last recorded for it, and is selected before the amend tab is hidden.
void TStatusForm::PresenceCancelClick() {
    FAmending = false;
    PresencePageControl->setTabVisible(PresencePageControl->indexOf(FPresenceTabs[dtKeldry]),
                                       FPresencePageVisible[dtKeldry]);
    PresencePageControl->setCurrentWidget(FPresenceTabs[dtKeldry]);
    PresencePageControl->setTabVisible(PresencePageControl->indexOf(FAmendTab), false);
    // The focus was on a control of the tab now hidden, so it is moved to the page list.
    ButtonsListView->setFocus();
    SetDefaultButton();
}

// Chooses which button Enter presses, from the page on show, the editing state and the buttons'
// own states. It has to be called after each change of these, since nothing here follows them by
// itself.
void TStatusForm::SetDefaultButton() {
    for (QPushButton* button : {OKButton, PresenceEditButton, PresenceApplyButton, PresenceCancelButton,
                                DeviceEditButton, DeviceApplyButton, DeviceCancelButton})
        button->setDefault(false);
    QPushButton* chosen = OKButton;
    // While editing, Apply is chosen once there is something to apply and Cancel until then.
    // Outside editing it is Edit if usable, else OK.
    if (CurrentPage() == spDevice) {
        if (FDeviceEditing && DeviceApplyButton->isEnabled())
            chosen = DeviceApplyButton;
        else if (FDeviceEditing)
            chosen = DeviceCancelButton;
        else if (DeviceEditButton->isVisibleTo(this) && DeviceEditButton->isEnabled())
            chosen = DeviceEditButton;
    }
    if (CurrentPage() == spPresence) {
        const auto usable = [](QPushButton* button) {
            // Tested against the button's window, so a button on a hidden tab does not count as
            // usable.
            return button->isVisibleTo(button->window()) && button->isEnabled();
        };
        if (!FAmending && usable(PresenceEditButton))
            chosen = PresenceEditButton;
        else if (FAmending && PresenceApplyButton->isEnabled())
            chosen = PresenceApplyButton;
        else if (FAmending)
            chosen = PresenceCancelButton;
    }
    chosen->setDefault(true);
}
