#include "console_window/ConsoleWindow.h"
#include "console_window/DrawingProcedures.h"
#include "console_window/LinesTabSet.h"
#include "console_window/WindowKeyboard.h"
#include "console_window/WindowToolBars.h"

#include "console_window/ActionImages.h"

#include "call_lists/CallListDrawing.h"
#include "console_window/CallHistoryPanel.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindowToasts.h"
#include "console_window/ContactSideBar.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DockLayout.h"
#include "console_window/ShownForms.h"
#include "console_window/SpeedDialPanel.h"
#include "console_window/WindowClassicStyle.h"
#include "console_window/WindowContactActions.h"
#include "console_window/WindowHints.h"
#include "console_window/WindowLamps.h"
#include "console_window/WindowParkPage.h"
#include "console_window/WindowPresenceWarning.h"

#include "console_window/DirectoryFrame.h"
#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "session/threads/RuntimeEventsThread.h"
#include "session/ui/UnsavedContact.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

namespace {

// The menus: each header with the actions it lists, in order; nullptr is a separator, and a header inside
// another header's list is its sub-menu.
struct TMenuDefinition {
    const char* Header;
    std::initializer_list<const char*> Items;
};

// clang-format off
const std::initializer_list<TMenuDefinition> kMenus = {
    {"TopLevelFileAction", {"FileLoginAction", "FileLogoutAction", "FileLoginHistory", "ChangePassphraseAction",
                            nullptr, "OperatorUnavailableAction", "QueueUnavailableAction", "EmergencyAction",
                            "AutoGreetAction", "ActionCollectLogs", nullptr, "FileExitAction"}},
    {"SubMenuToolbarsAction", {"ViewCallControlToolbarAction", "ViewQueuesToolbarAction",
                               "ViewDirectoryToolbarAction"}},
    {"SubMenuQueuesAction", {"ViewAllQueuesAction", "ViewIndividualQueuesAction", "ViewQueueStatsAction"}},
    {"SubMenuFontSizeAction", {"FontSizeDefaultAction", "FontSizeMediumAction", "FontSizeLargeAction",
                               "FontSizeExtraLargeAction"}},
    {"TopLevelViewAction", {"SubMenuToolbarsAction", "SubMenuQueuesAction", nullptr,
                            "ViewContactDetailsPanelAction", "ViewSpeedDialAction", "ViewCallParkAction",
                            "ViewCallHistoryAction", "ViewDirectoriesAction", nullptr,
                            "ViewDisplaySalutationAction", "ViewClassicStyleAction", "SubMenuFontSizeAction"}},
    {"SubMenuFilterSearchAction", {"UseANDSearchingAction", "UsePhoneticsAction"}},
    {"TopLevelOptionsAction", {"OptionsPreferencesAction", "SubMenuFilterSearchAction"}},
    {"TopLevelConnectionsAction", {"ConnectionPrimaryServerAction", "ConnectionAlternateServerAction"}},
    {"TopLevelLayoutAction", {"SingleWindowLayoutAction", "ResetLayoutAction"}},
    {"TopLevelHelpAction", {"HelpContentsAction", "HelpKeywordSearchAction", nullptr, "HelpAboutAction"}},
};

// The main menu bar's headers, left to right.
constexpr const char* kMenuBarHeaders[] = {"TopLevelFileAction",        "TopLevelViewAction",
                                           "TopLevelOptionsAction",     "TopLevelConnectionsAction",
                                           "TopLevelLayoutAction",      "TopLevelHelpAction"};

constexpr const char* kCallControlToolBarActions[] = {
    "CallControlAnswerAction", "CallControlClearAction", "CallControlHoldAction", "CallControlRetrieveAction",
    "CallControlTransferAction", "BlindTransferAction", "CallControlConsultAction",
    "CallControlStartConferenceAction", "CallControlParkAction", "CallControlPageAction", "MuteAction"};
// clang-format on

// The lists' pop-up menus: the list each belongs to and its actions in groups (nullptr between groups).
struct TPopupDefinition {
    const char* Name;
    const char* List;
    std::initializer_list<const char*> Items;
};

// clang-format off
const std::initializer_list<TPopupDefinition> kPopups = {
    {"CurrentCallListPopupActionBar", "CurrentCallList",
     {"CallControlAnswerAction", "ActiveCallsHoldAnswerAction", "MuteAction", "CallControlClearAction", nullptr,
      "CallControlConsultAction", "BlindTransferAction", "CallControlTransferAction", nullptr,
      "CallControlRetrieveAction", "CallControlToggleAction", "CallControlHoldAction",
      "CallControlHoldWithNotesAction", nullptr, "CallControlParkAction", "CallControlParkWithNotesAction",
      "PersonalCallParkAction", "CallControlPersonalParkWithNotesAction", nullptr,
      "CallControlTransferToVoicemailAction", "CallControlRecordAction", "CallControlStartConferenceAction",
      "CallControlConferenceAction", "CallControlReEstablishAction", "CallControlCamponAction", "SerialCallAction",
      "JoinCallsAction", nullptr, "CallControlPageAction", "ViewPageResponseAction", "ContactsSendEMailAction",
      "ContactsPropertiesAction", "ContactsNotesAction"}},
    {"QueuedCallsPopupActionBar", "CallList",
     {"QueuedCallsAnswerNextAction", "QueueCallsAnswerAction", nullptr, "QueuedCallsHoldAnswerNextAction",
      "QueuedCallsHoldAnswerAction"}},
    {"BLFPopupActionBar", "DirectoryListView",
     {"CallControlBLFAnswerAction", "CallControlCallAction", "BLFClearAction", nullptr, "CallControlConsultAction",
      "BlindTransferAction", "CallControlTransferAction", "CallControlHoldAction", "CallControlParkAction",
      "DirectoryTransferToVoicemailAction", "CallControlStartConferenceAction", "CallControlCamponAction",
      "CallControlPageAction", nullptr, "DirectorySendSMSAction", "ContactsAddToSCAction", nullptr,
      "StatusDeviceAction", "StatusCallsAction", "StatusMessagesAction", "StatusPresenceAction",
      "StatusCalendarAction", "DirectorySendEMailAction", "DirectorySendInstantMessageAction",
      "DirectoryViewAlternateNumbersAction", "DirectoryContactsPropertiesAction", "DirectoryContactsNotesAction",
      "viewCalenderAction", nullptr, "ContactsAddContactAction", "ContactsDeleteContactAction"}},
    {"QueuesPopupActionBar", "QueuesListBox", {"EmergencyAction", "ViewQueueStatsAction"}},
    {"HoldQueuePopupActionBar", "CallProgressListView",
     {"CallControlRetrieveAction", "CallControlReEstablishAction", "CallControlReEstablishIgnoreAction",
      "CallControlClearAction", "HoldDetailsAction", "ViewPageResponseAction", nullptr, "DisplayCamponCallsAction",
      "DisplaySerialCallsAction"}},
    {"ParkPopupActionBar", "ParkedDevicesList",
     {"CallControlParkAction", "CallControlRetrieveAction", "ConsultTransferToParkAction",
      "BlindTransferToParkAction", nullptr, "CallParkViewAllAction", "CallParkViewAvailableAction",
      "CallParkViewMyAction", "CallParkViewColleagueAction"}},
    {"SpeedDialPopupActionBar", "SpeedDialListView",
     {"CallControlCallAction", "CallControlConsultAction", "BlindTransferAction", "CallControlTransferAction",
      "SendSMSAction", nullptr, "AddSpeedAction", "EditSpeedDialAction", "DeleteSpeedDialAction"}},
    {"ContactsCallOptionsPopupActionBar", "ContactSidebarFrameX",
     {"StatusDeviceAction", "StatusCallsAction", "StatusMessagesAction", "StatusPresenceAction",
      "StatusCalendarAction", nullptr, "ContactsViewAlternateNumbersAction"}},
    {"CallHistoryPopupActionBar", "CallHistoryList",
     {"Call_CallHistory_Action", "Consult_CallHistory_Action", "BlindTransfer_CallHistory_Action",
      "StartConference_CallHistory_Action", "SendSMS_CallHistory_Action", "SerialCall_CallHistory_Action",
      "ContactProperties_CallHistory_Action", nullptr, "ClearHistoryAction"}},
};
// clang-format on

template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The contact side bar's name as a part of the window.
const QString kContactSideBarName = QStringLiteral("ContactSidebarFrameX");

// The list's context menu is the pop-up menu.
void OpenPopupFrom(QWidget& list, QMenu& menu) {
    list.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&list, &QWidget::customContextMenuRequested, &menu,
                     [list = &list, menu = &menu](const QPoint& at) { menu->popup(list->mapToGlobal(at)); });
}

// The sections whose captions show where the focus is.
constexpr const char* kFocusSections[] = {"InternalDialingBox", "CurrentCallList",      "CallList",
                                          "QueuesListBox",      "CallProgressListView", "SpeedDialListView",
                                          "ParkedDevicesList"};

// The lists drawn in the info background until the branding colour is spread over the window.
template <class W> W* InInfoBackground(W* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    widget->setPalette(palette);
    return widget;
}

} // namespace

// The side bar's unsaved new contact as leaving the console asks about it: none before it is made.
class TConsoleWindow::TSideBarUnsavedContact final : public IUnsavedContact {
public:
    explicit TSideBarUnsavedContact(const TConsoleWindow& window) : FWindow(window) {}
    bool HasUnsavedContact() const override {
        const TContactFrame* bar = FWindow.ContactSideBarIfMade();
        return bar && bar->HasUnsavedContact();
    }
    void ShowUnsavedContact() override {
        if (TContactFrame* bar = FWindow.ContactSideBarIfMade()) bar->ShowUnsavedContact();
    }

private:
    const TConsoleWindow& FWindow;
};

TConsoleWindow::TConsoleWindow(IWindowMessageHandlers& handlers, IWindowForms* forms, QWidget* parent)
    : QMainWindow(parent), FHandlers(handlers), FForms(forms) {
    setObjectName(QStringLiteral("ConsoleForm"));
    FShownForms = new TShownForms(this);
    FActions = new TConsoleActionRegistry(this);
    FStatusBar = new TConsoleStatusBar(*this, this);
    setStatusBar(FStatusBar);
    FToasts = std::make_unique<TWindowToasts>(*this, *FStatusBar, [this] { return ActiveCallCount() > 0; });
    // The branded background follows the desktop's contrast mode.
    GP_DefineBrandingBackColour();
    // The lists are drawn with the images and the drawing style from their first paint on.
    CreateGraphics();
    BuildMenus();
    BuildPanels();
    FLamps = new TWindowLamps(*FDirectoryArea, this);
    FLamps->RowsShown = [this] { return !FShuttingDown && !LoggedOutPanelShown(); };
    FLamps->CallProgressView = [this] {
        return qobject_cast<QAbstractItemView*>(Part(QStringLiteral("CallProgressListView")));
    };
    FLamps->Layout = [this] { return LayoutState(); };
    BuildPopups();
    GP_ApplyActionImagesAndHints(*FActions);
    // Before the call panels make their queued-calls caption opaque: the spread makes labels transparent.
    ApplyBrandingBackColour();
    FCallPanels = new TCallPanels(*this);
    FDirectoryArea->FollowCurrentCalls(FCallPanels->CurrentCalls());
    BindFontSizeActions();
    WatchSectionFocus();
    BuildLoggedOutPanel();
    BuildDocks();
    GP_SetConsoleUI(this);
    GP_RegisterService<IConnectionWindow>(this);
    // Every hint of the application, this window's and its dialogs', is drawn at the window's font size.
    TToolTipHint::Install();
    FHintFont = std::make_unique<TMainWindowFont>(*this);
    // The keyboard, once the window's parts and the port it sets the function keys' captions through exist.
    new TWindowKeyboard(*this);
    FClassicStyle = new TWindowClassicStyle(*this);
    // Nobody is logged in yet.
    ShowAllPanels(false);
    // That hid the side bar's panel (which the docks' arrangement showed empty): the side bar is made when
    // the panel shows again, or sooner when needed.
    if (auto* dock = qobject_cast<QDockWidget*>(Part(QStringLiteral("ContactSidebarPanel"))))
        FDocks->MakeOnFirstShow(*dock, [this] { ContactSideBar(); });
    FBeingCreated = false;
}

TConsoleWindow::~TConsoleWindow() {
    // The side bar's stand-ins go first: nothing reaches the side bar through them as it goes.
    GP_UnregisterService<IUnsavedContact>(FSideBarUnsavedContact.get());
    if (!FContactSideBar)
        for (const TRuntimeEventType kind :
             {retUpdateContactSidePanelChangeTab, retUpdateContactSidePanelNoChangeTab})
            GP_RegisterRuntimeEventHandler(kind, nullptr);
    // From here on the hints take the screen's size.
    FHintFont.reset();
    delete FLamps;
    FLamps = nullptr;
    FDownloadView.reset();
    FToasts.reset();
    if (QWidget* site = centralWidget()) site->removeEventFilter(this);
    GP_UnregisterService<IConnectionWindow>(this);
    GP_SetConsoleUI(nullptr);
    // The focus moves while the window's children go; their captions may already be gone.
    for (const char* name : kFocusSections)
        if (QWidget* section = Part(QString::fromLatin1(name))) section->removeEventFilter(this);
    delete FCallPanels;
    // The lists go with the window's children; nothing paints after this.
    delete centralWidget();
    DestroyDocks();
    DestroyGraphics();
}

void TConsoleWindow::RepaintBLFCells(const TBLFRepaint& cells) {
    if (FLamps) FLamps->RepaintBLFCells(cells);
}

QWidget* TConsoleWindow::Part(const QString& name) const {
    // The side bar asked for by name is needed now.
    if (!FContactSideBar && FContactSideBarPanel && name == kContactSideBarName)
        const_cast<TConsoleWindow*>(this)->ContactSideBar();
    return FParts.value(name).data();
}

void TConsoleWindow::StandInForContactSideBar() {
    FSideBarUnsavedContact = std::make_unique<TSideBarUnsavedContact>(*this);
    GP_RegisterServiceIfAbsent<IUnsavedContact>(FSideBarUnsavedContact.get());
    // The side bar takes these events over as it is made.
    for (const bool changeTab : {true, false})
        GP_RegisterRuntimeEventHandler(changeTab ? retUpdateContactSidePanelChangeTab
                                                 : retUpdateContactSidePanelNoChangeTab,
                                       [this, changeTab](TRuntimeEventsThread&, TRuntimeEventItem&) {
                                           UpdateActiveContactOfSideBar(changeTab);
                                       });
}

void TConsoleWindow::UpdateActiveContactOfSideBar(bool changeTab) {
    if (TContactFrame* bar = ContactSideBarIfMade()) {
        bar->UpdateActiveContact(changeTab);
        return;
    }
    // Not made, the side bar has no contact to show; the tab the operator turned to has its presence
    // pictures drawn again all the same.
    GP_CatchLogContinue("GP_UpdateContactFrameActiveContact", [&] {
        if (!changeTab || !FDirectoryArea) return;
        if (TDirectoryFrame* frame = FDirectoryArea->ActiveFrame())
            GP_RepaintPresenceColumn(frame->ListView());
    });
}

TContactFrame* TConsoleWindow::ContactSideBarIfMade() const {
    return FContactSideBar.data();
}

TContactFrame& TConsoleWindow::ContactSideBar() {
    if (FContactSideBar) return *FContactSideBar;
    // Made apart and then placed in its panel, as the other panels' contents are.
    TContactFrame* bar = GP_MakeContactSideBar(*FDirectoryArea);
    FContactSideBar = bar;
    bar->setParent(FContactSideBarPanel);
    if (auto* layout = qobject_cast<QBoxLayout*>(FContactSideBarPanel->layout())) layout->addWidget(bar, 1);
    // The hidden panel and its dock take the side bar's measures now, as they would have had them from the
    // start: the window arranges the dock at the side bar's size.
    for (QWidget* holder = FContactSideBarPanel; holder && holder != this; holder = holder->parentWidget())
        if (QLayout* layout = holder->layout()) {
            layout->invalidate();
            layout->activate();
        }
    FParts.insert(bar->objectName(), bar);
    // In the branding colour as the window's other parts.
    GP_SetBrandingBackColour(bar, palette().color(QPalette::ToolTipBase), G_BrandingBackColour);
    for (const std::function<void(TContactFrame&)>& step : std::exchange(FContactSideBarSteps, {}))
        step(*bar);
    return *bar;
}

void TConsoleWindow::WithContactSideBar(std::function<void(TContactFrame&)> step) {
    if (FContactSideBar)
        step(*FContactSideBar);
    else
        FContactSideBarSteps.push_back(std::move(step));
}

TWindowPresenceWarning* TConsoleWindow::PresenceWarning() const {
    return static_cast<TWindowPresenceWarning*>(FPresenceWarning.data());
}

void TConsoleWindow::SetPresenceWarning(TWindowPresenceWarning* warning) {
    FPresenceWarning = warning;
}

void TConsoleWindow::BuildMenus() {
    QHash<QString, QMenu*> menus;
    for (const TMenuDefinition& definition : kMenus) {
        QAction* header = FActions->Action(definition.Header);
        auto* menu = new QMenu(header->text(), this);
        menu->setObjectName(QString::fromLatin1(definition.Header) + QStringLiteral("Menu"));
        for (const char* item : definition.Items) {
            if (!item) {
                menu->addSeparator();
                continue;
            }
            // A sub-menu was made before the menu that lists it.
            if (QMenu* sub = menus.value(QString::fromLatin1(item), nullptr))
                menu->addMenu(sub);
            else if (QAction* action = FActions->Action(item))
                menu->addAction(action);
            else
                Q_ASSERT_X(false, "TConsoleWindow::BuildMenus", item);
        }
        header->setMenu(menu);
        menus.insert(QString::fromLatin1(definition.Header), menu);
    }
    for (const char* header : kMenuBarHeaders)
        menuBar()->addMenu(menus.value(QString::fromLatin1(header)));
    // The personal directory group menus' Delete entry shows only where deleting is offered, while the
    // Directories tool bar keeps the action's button: the entry is an action of its own that takes the
    // action's caption, image, hints and enabled state and runs it.
    QAction* deleteGroup = FActions->Action("DeletePersonalDirGroupAction");
    FDeleteGroupEntry = new QAction(this);
    FDeleteGroupEntry->setObjectName(QStringLiteral("DeletePDGMenuItem"));
    const auto follow = [entry = FDeleteGroupEntry, deleteGroup] {
        entry->setText(deleteGroup->text());
        entry->setIcon(deleteGroup->icon());
        entry->setToolTip(deleteGroup->toolTip());
        entry->setStatusTip(deleteGroup->statusTip());
        entry->setEnabled(deleteGroup->isEnabled());
    };
    follow();
    connect(deleteGroup, &QAction::changed, FDeleteGroupEntry, follow);
    connect(FDeleteGroupEntry, &QAction::triggered, deleteGroup, [deleteGroup] { deleteGroup->trigger(); });
}

QWidget* TConsoleWindow::AddPanel(QWidget* holder, const char* name, const QString& caption,
                                  QWidget* content) {
    // The holder only keeps the panel until its dock takes it: a plain widget, for a splitter would
    // measure every pane it holds at each panel it is given, and the docks take the panels before any
    // holder is laid out.
    auto* panel = Named(new QFrame(holder), name);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* title = Named(new QLabel(caption, panel), (QByteArray(name) + "Caption").constData());
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    FParts.insert(QString::fromLatin1(name), panel);
    // A panel whose content is made when first needed takes it then.
    if (!content) return panel;
    content->setParent(panel);
    layout->addWidget(content, 1);
    FParts.insert(content->objectName(), content);
    return panel;
}

void TConsoleWindow::BuildPanels() {
    auto* site = Named(new QSplitter(Qt::Horizontal, this), "DockSite");
    auto* calls = new QWidget(site);
    auto* directory = new QWidget(site);
    auto* side = new QWidget(site);

    // Active calls: the dial box over the current calls and the lines' tabs.
    auto* active = Named(new QWidget, "ActiveCallsBasePanel");
    auto* activeLayout = new QVBoxLayout(active);
    activeLayout->setContentsMargins(0, 0, 0, 0);
    auto* dialBox = Named(new QLineEdit(active), "InternalDialingBox");
    QFont bold = dialBox->font();
    bold.setBold(true);
    dialBox->setFont(bold);
    activeLayout->addWidget(dialBox);
    activeLayout->addWidget(
        Named(GP_MakeCallListView(clkCurrentCalls, FCallSource, active), "CurrentCallList"), 1);
    auto* lines = Named(new TLinesTabSet(active), "LinesTabSet");
    lines->hide();
    activeLayout->addWidget(lines);
    AddPanel(calls, "ActiveCallsToolbarPanel", QStringLiteral("Active Calls"), active);
    FParts.insert(QStringLiteral("InternalDialingBox"), dialBox);
    FParts.insert(QStringLiteral("CurrentCallList"),
                  active->findChild<QWidget*>(QStringLiteral("CurrentCallList")));
    FParts.insert(QStringLiteral("LinesTabSet"), lines);

    auto* queued = Named(new QWidget, "CallListPanel");
    auto* queuedLayout = new QVBoxLayout(queued);
    queuedLayout->setContentsMargins(0, 0, 0, 0);
    auto* toolBar = Named(new QToolBar(queued), "CallControlActionToolBar");
    for (const char* name : kCallControlToolBarActions)
        toolBar->addAction(FActions->Action(name));
    queuedLayout->addWidget(toolBar);
    queuedLayout->addWidget(Named(GP_MakeCallListView(clkQueueCalls, FCallSource, queued), "CallList"), 1);
    AddPanel(calls, "CallsAreaBasePanel", QStringLiteral("Queued Calls"), queued);
    FParts.insert(QStringLiteral("CallControlActionToolBar"), toolBar);
    FParts.insert(QStringLiteral("CallList"), queued->findChild<QWidget*>(QStringLiteral("CallList")));

    auto* progress = Named(GP_MakeCallListView(clkHeldCalls, FCallSource, nullptr), "CallProgressListView");
    AddPanel(calls, "HoldQueueListPanel", QStringLiteral("[F5] - Call Progress"), progress);

    FDirectoryArea = new TDirectoryArea(TDirectoryAreaSources{{}, {}, FActions, {}});
    FDirectoryArea->DirectoryTabChange = [this] { DirectoryTabChange(); };
    FDirectoryArea->DirectoryPanesSetUp = [this] { DirectoryPanesSetUp(); };
    FDirectoryArea->SelectedPresenceChanged = [this] {
        if (FCallPanels) FCallPanels->SetupToolButtonState();
    };
    FDirectoryArea->FilterToggleCall = [this] { return FCallPanels->FilterToggleCall(); };
    FDirectoryArea->FocusAutoMute = [this](bool searchEdit) { DirectoryFocusAutoMute(searchEdit); };
    AddPanel(directory, "PanelDirectories", QStringLiteral("Directories"), FDirectoryArea);
    FParts.insert(QStringLiteral("DirectoryPageControl"), &FDirectoryArea->Pages());
    FContactSideBarPanel =
        AddPanel(directory, "ContactSidebarPanel", QStringLiteral("Contact Details"), nullptr);
    StandInForContactSideBar();
    GP_MakeWindowContactActions(*this, *FActions, *FDirectoryArea);

    QWidget* queuesPanel = AddPanel(side, "QueueListPanel", QStringLiteral("Queues"),
                                    Named(GP_MakeQueueListView(FCallSource, nullptr), "QueuesListBox"));
    auto* toolBars = new TWindowToolBars(*this, *queuesPanel, *Part(QStringLiteral("PanelDirectories")));
    FParts.insert(QStringLiteral("QueuesToolBar"), &toolBars->QueuesToolBar());
    FParts.insert(QStringLiteral("DirectoriesToolBar"), &toolBars->DirectoriesToolBar());
    FSpeedDials = new TSpeedDialPanel(*FActions, this);
    AddPanel(side, "SpeedDialPanel", QStringLiteral("[F7] - Speed Dials"), &FSpeedDials->View());
    QWidget* parkArea = GP_MakeParkArea(*FActions);
    AddPanel(side, "ParkDevicesPanel", QStringLiteral("Call Park"), parkArea);
    for (QWidget* part : parkArea->findChildren<QWidget*>())
        if (!part->objectName().isEmpty()) FParts.insert(part->objectName(), part);
    FCallHistory = new TCallHistoryPanel(*FActions, this);
    AddPanel(side, "CallHistoryPanel", QStringLiteral("Call History"),
             InInfoBackground(&FCallHistory->View()));

    site->setStretchFactor(0, 3);
    site->setStretchFactor(1, 4);
    site->setStretchFactor(2, 2);
    setCentralWidget(site);
    FParts.insert(QStringLiteral("DockSite"), site);
}

void TConsoleWindow::BuildPopups() {
    for (const TPopupDefinition& definition : kPopups) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(definition.Name));
        for (const char* item : definition.Items) {
            if (!item) {
                menu->addSeparator();
                continue;
            }
            QAction* action = FActions->Action(item);
            Q_ASSERT_X(action, "TConsoleWindow::BuildPopups", item);
            menu->addAction(action);
        }
        const QString name = QString::fromLatin1(definition.List);
        // The side bar opens its menu from when it is made.
        if (name == kContactSideBarName) {
            WithContactSideBar([menu](TContactFrame& bar) { OpenPopupFrom(bar, *menu); });
            continue;
        }
        QWidget* list = Part(name);
        if (!list) list = findChild<QWidget*>(name);
        if (!list) continue;
        FParts.insert(list->objectName(), list);
        OpenPopupFrom(*list, *menu);
    }
}

void TConsoleWindow::ApplyBrandingBackColour() {
    GP_SetBrandingBackColour(this, palette().color(QPalette::ToolTipBase), G_BrandingBackColour);
}

void TConsoleWindow::WatchSectionFocus() {
    for (const char* name : kFocusSections)
        if (QWidget* section = Part(QString::fromLatin1(name))) section->installEventFilter(this);
}

bool TConsoleWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        FollowClientArea();
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        if (auto* section = qobject_cast<QWidget*>(watched)) GP_SetSelectedColour(section);
    return QMainWindow::eventFilter(watched, event);
}

bool TConsoleWindow::event(QEvent* event) {
    if (GP_DispatchWindowMessage(event, FHandlers)) return true;
    // A new part of the window may be a component that was looked for before and not found.
    if (event->type() == QEvent::ChildAdded) FComponents.clear();
    // The logged-out cover follows the client area between the bars.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) FollowClientArea();
    return QMainWindow::event(event);
}
