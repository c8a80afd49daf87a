// The main window's dock site: the panels made by BuildPanels put into docks, the layouts of the
// operator's preferences applied to them and read back, the two window modes and the View actions that
// show what the docks show.

#include "console_window/ConsoleWindow.h"
#include "console_window/ContactSideBar.h"
#include "console_window/DesktopColours.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DockCaptions.h"
#include "console_window/DockLayout.h"
#include "console_window/LayoutAreas.h"
#include "console_window/MenuSeparators.h"
#include "console_window/WindowPlacement.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "dialogs/WindowActivationHelper.h"
#include "directory/DirectoryPreferences.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"
#include "settings/DockLayoutText.h"
#include "settings/PreferenceServices.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <memory>
#include <optional>
#include <utility>

namespace {

const QString kSingleWindowLayout = QStringLiteral("SWLYT");
const QString kMultiWindowLayout = QStringLiteral("MWLYT");

// The panels a role may let float, with the role feature that decides.
struct TUndockFeature {
    const char* Panel;
    const char* Feature;
};
constexpr TUndockFeature kUndockFeatures[] = {
    {"PanelDirectories", "ROLE.Feature.Directory"},
    {"QueueListPanel", "ROLE.Feature.QueueList"},
    {"ContactSidebarPanel", "ROLE.Feature.ContactSidebar"},
    {"HoldQueueListPanel", "ROLE.Feature.ProgressCalls"},
    {"ParkDevicesPanel", "ROLE.Feature.CallPark"},
    {"SpeedDialPanel", "ROLE.Feature.SpeedDial"},
    {"CallHistoryPanel", "ROLE.Feature.CallHistory"},
};

QString LayoutPanelName(TLayoutPanel panel) {
    switch (panel) {
    case lpDirectories:
        return QStringLiteral("PanelDirectories");
    case lpContactSidebar:
        return QStringLiteral("ContactSidebarPanel");
    case lpSpeedDial:
        return QStringLiteral("SpeedDialPanel");
    case lpParkDevices:
        return QStringLiteral("ParkDevicesPanel");
    case lpQueueList:
        return QStringLiteral("QueueListPanel");
    case lpHoldQueueList:
        return QStringLiteral("HoldQueueListPanel");
    case lpCallHistory:
        break;
    }
    return QStringLiteral("CallHistoryPanel");
}

// The View actions that show and hide a panel, with the layout area that keeps the choice.
struct TViewPanel {
    const char* Action;
    const char* Panel;
    TLayoutPanel Area;
};
constexpr TViewPanel kViewPanels[] = {
    {"ViewDirectoriesAction", "PanelDirectories", lpDirectories},
    {"ViewContactDetailsPanelAction", "ContactSidebarPanel", lpContactSidebar},
    {"ViewSpeedDialAction", "SpeedDialPanel", lpSpeedDial},
    {"ViewCallParkAction", "ParkDevicesPanel", lpParkDevices},
    {"ViewCallHistoryAction", "CallHistoryPanel", lpCallHistory},
};

// Whether the operator's role has the panel's feature (no session: every panel may show).
bool RoleShowsPanel(TLayoutPanel area) {
    if (!G_LocalEnvironment) return true;
    switch (area) {
    case lpDirectories:
        return G_LocalEnvironment->DirectoryAvailable;
    case lpContactSidebar:
        return G_LocalEnvironment->ContactSidebarAvailable();
    case lpSpeedDial:
        return G_LocalEnvironment->SpeedDialAvailable();
    case lpParkDevices:
        return G_LocalEnvironment->CallParkAvailable();
    case lpCallHistory:
        return G_LocalEnvironment->CallHistoryAvailable();
    case lpQueueList:
    case lpHoldQueueList:
        break;
    }
    return true;
}

bool OperatorLoggedInNow() {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
}

// The session has ended (without one, every change is the operator's).
bool OperatorLoggedOutNow() {
    return G_LocalEnvironment && !G_LocalEnvironment->LoggedIn();
}

// Whether the role lets the operator close the directories.
bool DirectoriesClosable() {
    return G_LocalEnvironment &&
           G_LocalEnvironment->GetRoleDisableAbility(QStringLiteral("ROLE.Feature.Directory"));
}

// The one rule for the Directories panel, after the login's directory set-up and after Reset alike: the
// operator is logged in and the directory can be searched (in memory, or in its database once that is
// connected), his role has the directory, and the layout keeps the panel or the role does not let him close
// it. (Without a session, as the layout says.)
bool DirectoriesShown() {
    if (G_LocalEnvironment && !(G_LocalEnvironment->LoggedIn() && G_LocalEnvironment->DirectorySearchable()))
        return false;
    const auto* area = GP_ActiveLayoutArea(lpDirectories);
    return RoleShowsPanel(lpDirectories) && ((area && area->Visible()) || !DirectoriesClosable());
}

// View > Directories can be chosen whenever the directory can be searched and the role lets the panel close:
// an operator who closed the panel takes it back from there.
bool DirectoriesViewEnabled() {
    return G_LocalEnvironment && G_LocalEnvironment->DirectorySearchable() && DirectoriesClosable();
}

void TraceWindow(const char* where, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(QStringLiteral("\"%1\",\"%2\"").arg(QLatin1String(where), text));
}

} // namespace

TDBUserPreferences::TLayoutWindowProperties* GP_ActiveLayoutArea(TLayoutPanel area) {
    if (!G_DBUserPreferences || !G_DBUserPreferences->LayoutList) return nullptr;
    TDBUserPreferences::TXMLLayout* layout = G_DBUserPreferences->LayoutList->ActiveLayout;
    if (!layout) return nullptr;
    switch (area) {
    case lpDirectories:
        return layout->DirectoryArea.get();
    case lpContactSidebar:
        return layout->SidebarArea.get();
    case lpSpeedDial:
        return layout->SpeedDialArea.get();
    case lpParkDevices:
        return layout->CallParkArea.get();
    case lpQueueList:
        return layout->QueueArea.get();
    case lpCallHistory:
        return layout->CallHistoryArea.get();
    case lpHoldQueueList:
        break;
    }
    return nullptr;
}

// What the operator's layouts do to the window.
class TConsoleWindow::TLayoutPort final : public ILayoutMainWindow {
public:
    explicit TLayoutPort(TConsoleWindow& window) : FWindow(window) {}

    QString GetDockLayoutXML() override { return FWindow.FDocks->LayoutText(); }
    void SetDockLayoutXML(const QString& text) override { FWindow.FDocks->SetLayoutText(text); }
    void SuspendDockPanelEvents(bool suspend) override { FWindow.FDockEventsSuspended = suspend; }
    void UpdateViewPanelActions() override { FWindow.UpdateViewPanelActions(); }
    bool PanelVisible(TLayoutPanel panel) override {
        const QWidget* dock = FWindow.Part(LayoutPanelName(panel));
        return dock && dock->isVisibleTo(&FWindow);
    }
    bool PanelFloating(TLayoutPanel panel) override {
        return FWindow.FDocks->Floating(LayoutPanelName(panel));
    }
    void SetPanelVisible(TLayoutPanel panel, bool visible) override {
        if (QWidget* dock = FWindow.Part(LayoutPanelName(panel))) dock->setVisible(visible);
    }
    QRect MainWindowWorkArea() override {
        const QScreen* screen = FWindow.screen() ? FWindow.screen() : QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }
    QRect WorkAreaNear(const QPoint& point) override {
        const QScreen* screen = QGuiApplication::screenAt(point);
        if (!screen) screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect();
    }
    void SetWindowPlacement(bool maximised, const QRect& normalBounds) override {
        // A window that is maximised and stays so is left as it is: restoring it, moving it and maximising
        // it again in one go leaves a window manager's frame maximised around content laid out at the
        // normal bounds. It keeps the normal bounds it had for its restore.
        if (maximised && FWindow.isMaximized()) return;
        if (normalBounds.isValid()) {
            // The normal bounds are kept for the restore that follows a maximised start.
            if (FWindow.isMaximized()) FWindow.showNormal();
            FWindow.setGeometry(normalBounds);
        }
        if (maximised) FWindow.setWindowState(FWindow.windowState() | Qt::WindowMaximized);
    }
    void SetWindowActivationRefused(bool refused) override { TWindowActivationHelper::SetEnabled(refused); }
    // The operator's directory preferences record, once loaded, says whether the contact side bar shows;
    // before it is loaded the layout decides alone.
    bool DirectoryPreferencesShowSidebar() override {
        const auto& source = FWindow.DirectoryArea().Sources().Preferences;
        const TDirectoryPreferences* preferences = source ? source() : nullptr;
        const TXMLDirectoryPreferences* record = preferences ? preferences->XMLPreferences.get() : nullptr;
        return !record || record->ContactSideBar->Visible();
    }

private:
    TConsoleWindow& FWindow;
};

// Follows the window's moves and size changes: the placement reaches the active layout, and a window that
// is shown or maximised on one monitor stays within reach.
class TPlacementWatcher final : public QObject {
public:
    TPlacementWatcher(QWidget& window, std::function<void()> save)
        : QObject(&window), FWindow(window), FSave(std::move(save)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &FWindow) return false;
        switch (event->type()) {
        case QEvent::Show:
            KeepReachable();
            break;
        case QEvent::WindowStateChange:
            if (FWindow.isMaximized()) KeepReachable();
            FSave();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            FSave();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void KeepReachable() {
        GP_CatchLogContinue("TConsoleForm.SetupHeight", [&] {
            // With two or more monitors the window may be anywhere.
            if (QGuiApplication::screens().size() != 1) return;
            const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
            const QRect bounds = FWindow.geometry();
            const QRect reachable = GP_ReachableWindowBounds(bounds, area);
            if (reachable != bounds) FWindow.move(reachable.topLeft() + (FWindow.pos() - bounds.topLeft()));
        });
    }

    QWidget& FWindow;
    std::function<void()> FSave;
};

// Follows a docked panel's size and place: an operator's resize, move or float reaches the active layout.
class TDockChangeWatcher final : public QObject {
public:
    TDockChangeWatcher(QDockWidget& dock, std::function<void()> changed,
                       std::function<void(const QSize&)> resized)
        : QObject(&dock), FDock(dock), FChanged(std::move(changed)), FResized(std::move(resized)) {
        dock.installEventFilter(this);
        connect(&dock, &QDockWidget::topLevelChanged, this, [this] { FChanged(); });
        connect(&dock, &QDockWidget::dockLocationChanged, this, [this] { FChanged(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &FDock && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
            !FDock.isFloating())
            FResized(event->type() == QEvent::Resize ? static_cast<QResizeEvent*>(event)->oldSize()
                                                     : QSize());
        if (watched == &FDock && event->type() == QEvent::Close && OnClose) OnClose();
        return false;
    }

public:
    // The operator closed the panel with its close button.
    std::function<void()> OnClose;

private:
    QDockWidget& FDock;
    std::function<void()> FChanged;
    std::function<void(const QSize&)> FResized;
};

namespace {

// What the hide of a dock recorded as a close, for a show that follows within the same move to put back.
struct THiddenDock {
    // Until the event loop runs again.
    bool Open = false;
    // The panel floated when it was hidden.
    bool Floating = false;
    // The layout entry that kept the panel shown.
    std::optional<TLayoutPanel> ShownArea;
    // The contact details that went with the directories, and whether their layout entry kept them shown.
    bool SidebarShown = false;
    bool SidebarAreaShown = false;
};

void MarkActiveLayoutModified() {
    if (G_DBUserPreferences && G_DBUserPreferences->LayoutList &&
        G_DBUserPreferences->LayoutList->ActiveLayout)
        G_DBUserPreferences->LayoutList->ActiveLayout->SetModified();
}

} // namespace

bool TConsoleWindow::DockFollowed(QDockWidget* dock) {
    // Whatever resized it, a docked panel floats at the size it has now.
    FDocks->KeepUndockSize(dock);
    // Tab follows the panels wherever they now stand.
    if (FLayoutState == 2 && !FDockEventsSuspended) FDocks->ScheduleTabOrder();
    // Only the operator's changes count: a layout being applied, reset or left writes nothing.
    return FLayoutState == 2 && !FDockEventsSuspended && OperatorLoggedInNow();
}

void TConsoleWindow::DockChanged(QDockWidget* dock, bool moved) {
    if (!DockFollowed(dock)) return;
    if (moved) FDocks->ForgetLayoutSizes(dock);
    FDocks->SetArrangementChanged();
    MarkActiveLayoutModified();
}

void TConsoleWindow::DockResized(QDockWidget* dock, const QSize& old) {
    // Only the operator's dragging of the separators between the panels resizes them as an arrangement of
    // his: what the window's resize, a layout applied at login or the program's own sizing did to them is
    // not stored, and a panel squeezed for want of room keeps the size it is owed.
    if (!DockFollowed(dock) || !FDocks->ResizedByOperator()) return;
    FDocks->KeepLayoutSize(dock, old);
    FDocks->SetArrangementChanged();
    MarkActiveLayoutModified();
}

void TConsoleWindow::RememberUndockSize(QDockWidget* dock) {
    FDocks->KeepUndockSize(dock);
    if (FLayoutState == 2 && OperatorLoggedInNow()) MarkActiveLayoutModified();
}

void TConsoleWindow::KeepUndockSizes() {
    for (const char* name : {"QueueListPanel", "PanelDirectories", "HoldQueueListPanel", "ParkDevicesPanel",
                             "SpeedDialPanel", "ContactSidebarPanel", "CallHistoryPanel"})
        if (QDockWidget* dock = FDocks->Dock(QString::fromLatin1(name))) RememberUndockSize(dock);
}

void TConsoleWindow::SaveLayoutPanelStates() {
    if (FLayoutState != 2 || !OperatorLoggedInNow() || !G_DBUserPreferences ||
        !G_DBUserPreferences->LayoutList)
        return;
    TDBUserPreferences::TXMLLayout* layout = G_DBUserPreferences->LayoutList->ActiveLayout;
    if (!layout) return;
    GP_CatchLogContinue("TConsoleForm.SaveLayoutPanelStates", [&] {
        constexpr std::pair<const char*, TLayoutPanel> kAreas[] = {
            {"QueueListPanel", lpQueueList},           {"ParkDevicesPanel", lpParkDevices},
            {"PanelDirectories", lpDirectories},       {"SpeedDialPanel", lpSpeedDial},
            {"ContactSidebarPanel", lpContactSidebar}, {"CallHistoryPanel", lpCallHistory}};
        layout->BeginUpdate();
        for (const auto& [panel, area] : kAreas)
            if (auto* entry = GP_ActiveLayoutArea(area)) {
                const QWidget* dock = Part(QString::fromLatin1(panel));
                entry->SetVisible(dock && dock->isVisibleTo(this));
            }
        layout->EndUpdate();
        GP_QueueDelayedUserPrefsUpdate();
    });
}

void TConsoleWindow::SaveWindowPlacement() {
    if (FLayoutState != 2 || !OperatorLoggedInNow() || !G_DBUserPreferences ||
        !G_DBUserPreferences->LayoutList)
        return;
    TDBUserPreferences::TXMLLayout* layout = G_DBUserPreferences->LayoutList->ActiveLayout;
    if (!layout || !layout->MainWindow) return;
    GP_CatchLogContinue("TConsoleForm.SaveWindowPlacement", [&] {
        TDBUserPreferences::TLayoutWindowProperties& main = *layout->MainWindow;
        layout->BeginUpdate();
        if (isMaximized()) {
            // The last normal bounds stay for the restore.
            main.SetState(1);
        } else {
            const QRect bounds = normalGeometry().isValid() ? normalGeometry() : geometry();
            main.SetBounds(bounds.left(), bounds.top(), bounds.height(), bounds.width());
            main.SetState(0);
        }
        layout->EndUpdate();
        const QScreen* monitor = screen();
        if (!monitor) return;
        const QSize size = monitor->size();
        if (size.width() == G_DBUserPreferences->ResH && size.height() == G_DBUserPreferences->ResV) return;
        G_DBUserPreferences->SetIntValue(5, size.width());
        G_DBUserPreferences->SetIntValue(6, size.height());
        GP_QueueDelayedUserPrefsUpdate();
    });
}

// The dock's title bar shows the caption in the colour the focus gives the panel's own (hidden) caption;
// the content keeps the window's text colour.
class TCaptionColourFollower final : public QObject {
public:
    TCaptionColourFollower(QLabel& caption, QDockWidget& dock, QWidget& content)
        : QObject(&dock), FCaption(caption), FDock(dock) {
        QPalette palette = content.palette();
        palette.setColor(QPalette::WindowText, content.palette().color(QPalette::WindowText));
        content.setPalette(palette);
        caption.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &FCaption && event->type() == QEvent::PaletteChange) {
            QPalette palette = FDock.palette();
            palette.setColor(QPalette::WindowText, FCaption.palette().color(QPalette::WindowText));
            FDock.setPalette(palette);
        }
        return false;
    }

private:
    QLabel& FCaption;
    QDockWidget& FDock;
};

void TConsoleWindow::BuildDocks() {
    new TPlacementWatcher(*this, [this] { SaveWindowPlacement(); });
    new TDesktopColours(*this);
    FDocks = new TDockLayout(*this);
    // The call-control tool bar is the window's own, above the dock site.
    if (auto* toolBar = qobject_cast<QToolBar*>(Part(QStringLiteral("CallControlActionToolBar")))) {
        toolBar->setWindowTitle(QStringLiteral("Call Control"));
        toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        toolBar->setMovable(false);
        addToolBar(Qt::TopToolBarArea, toolBar);
        if (QAction* view = FActions->Action("ViewCallControlToolbarAction")) {
            view->setCheckable(true);
            view->setChecked(true);
            connect(view, &QAction::toggled, toolBar, &QWidget::setVisible);
            // The operator's choice is kept in the preferences.
            connect(view, &QAction::triggered, this, [](bool checked) {
                if (!G_DBUserPreferences || !OperatorLoggedInNow()) return;
                G_DBUserPreferences->SetBoolValue(32, checked);
                GP_QueueDelayedUserPrefsUpdate();
            });
        }
    }
    for (const TDockPanelInfo& info : GP_DockPanels()) {
        const QString name = QString::fromLatin1(info.Name);
        QWidget* frame = Part(name);
        if (!frame) continue;
        // The dock's title bar carries the caption the panel showed itself (with its function key).
        QString caption = QString::fromLatin1(info.Caption);
        auto* label = frame->findChild<QLabel*>(name + QStringLiteral("Caption"), Qt::FindDirectChildrenOnly);
        if (label) {
            if (!label->text().isEmpty()) caption = label->text();
            label->hide();
        }
        QDockWidget* dock = FDocks->AddPanel(name, caption, frame);
        if (label) new TCaptionColourFollower(*label, *dock, *frame);
        FParts.insert(name, dock);
        auto* watcher = new TDockChangeWatcher(
            *dock, [this, dock] { DockChanged(dock, true); },
            [this, dock](const QSize& old) { DockResized(dock, old); });
        // The space zone follows the directories and the panels that stand in for them as they show, hide,
        // float and dock.
        for (const char* panel : {"PanelDirectories", "HoldQueueListPanel", "ParkDevicesPanel",
                                  "SpeedDialPanel", "CallsAreaBasePanel"})
            if (name == QLatin1String(panel)) {
                connect(dock, &QDockWidget::visibilityChanged, this, [this] { FDocks->SetSpaceZone(); });
                connect(dock, &QDockWidget::topLevelChanged, this, [this] { FDocks->SetSpaceZone(); });
            }
        if (name == QLatin1String("QueueListPanel"))
            watcher->OnClose = [this] {
                if (FLayoutState == 2 && !FDockEventsSuspended) QueueListPanelHide();
            };
        // Floating a panel or docking it again (by its button, its title bar or a drag) hides it and shows
        // it again in one go, before the window sees another event: that hide is no close. A hide is
        // recorded as a close at once; when the panel shows again before the next event, floating before
        // or after, the move puts back what the hide closed. A hide nothing undoes that soon stays a close.
        auto hidden = std::make_shared<THiddenDock>();
        connect(dock, &QDockWidget::visibilityChanged, this, [this, dock, hidden] {
            const THiddenDock before = std::exchange(*hidden, THiddenDock());
            const bool moved = before.Open && !dock->isHidden() && (before.Floating || dock->isFloating());
            if (FDockEventsSuspended || FLayoutState != 2) return;
            if (moved) {
                if (auto* area = before.ShownArea ? GP_ActiveLayoutArea(*before.ShownArea) : nullptr)
                    area->SetVisible(true);
                if (before.SidebarShown)
                    if (QWidget* sidebar = Part(QStringLiteral("ContactSidebarPanel"))) sidebar->show();
                if (auto* area = before.SidebarAreaShown ? GP_ActiveLayoutArea(lpContactSidebar) : nullptr)
                    area->SetVisible(true);
            } else if (dock->isHidden() && !OperatorLoggedOutNow()) {
                // Closed by the operator (not a tab turned away from, nor a floating panel the logout
                // closes once the arrangement is stored): the layout remembers it.
                hidden->Open = true;
                hidden->Floating = dock->isFloating();
                QTimer::singleShot(0, dock, [hidden] { hidden->Open = false; });
                for (const TViewPanel& view : kViewPanels)
                    if (dock->objectName() == QLatin1String(view.Panel))
                        if (auto* area = GP_ActiveLayoutArea(view.Area)) {
                            if (area->Visible()) hidden->ShownArea = view.Area;
                            area->SetVisible(false);
                        }
                // The contact details belong to the directories.
                if (dock->objectName() == QLatin1String("PanelDirectories"))
                    if (QWidget* sidebar = Part(QStringLiteral("ContactSidebarPanel"))) {
                        const auto* area = GP_ActiveLayoutArea(lpContactSidebar);
                        hidden->SidebarShown = !sidebar->isHidden();
                        hidden->SidebarAreaShown = area && area->Visible();
                        sidebar->hide();
                    }
                DockChanged(dock);
            }
            UpdateViewPanelActions();
        });
    }
    // The splitters that held the panels are empty now.
    if (qobject_cast<QSplitter*>(centralWidget())) {
        FParts.remove(QStringLiteral("DockSite"));
        delete takeCentralWidget();
    }
    FDocks->SetLayoutText(kDefaultDockLayoutXML, true);
    SetMultiWindowMode(false);
    if (QAction* single = FActions->Action("SingleWindowLayoutAction")) {
        single->setCheckable(true);
        single->setChecked(true);
        connect(single, &QAction::triggered, this, [this] { SingleWindowLayoutActionExecute(true); });
    }
    for (const TViewPanel& view : kViewPanels)
        if (QAction* action = FActions->Action(view.Action)) {
            action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this, view](bool checked) {
                GP_CatchLogContinue("TConsoleForm.ViewPanelActionExecute", [&] {
                    if (auto* area = GP_ActiveLayoutArea(view.Area); area && FLayoutState == 2)
                        area->SetVisible(checked);
                    // The call history's choice is the operator's own preference too.
                    if (view.Area == lpCallHistory && G_DBUserPreferences && OperatorLoggedInNow()) {
                        G_DBUserPreferences->SetBoolValue(51, checked);
                        GP_QueueDelayedUserPrefsUpdate();
                    }
                    if (view.Area == lpContactSidebar)
                        SetContactFrameVisible(checked, false, false);
                    else if (view.Area == lpDirectories)
                        // The directories come back with the contact details the layout keeps.
                        SetupDirectoryPanel(checked);
                    else if (QWidget* dock = Part(QString::fromLatin1(view.Panel)))
                        dock->setVisible(checked && RoleShowsPanel(view.Area));
                    UpdateViewPanelActions();
                    // The layout's new choice of directories or call park is saved soon, not only at logout.
                    if ((view.Area == lpDirectories || view.Area == lpParkDevices) && OperatorLoggedInNow())
                        GP_QueueDelayedUserPrefsUpdate();
                });
            });
        }
    if (auto* progress = qobject_cast<QTreeView*>(Part(QStringLiteral("CallProgressListView"))))
        connect(progress->header(), &QHeaderView::sectionResized, this,
                [this] { CallProgressColumnResized(); });
    GP_TidySeparatorsBeforeShow(*this);
    GP_SetDockPanelCaptions(*this);
    GP_FitDocksToCaptions(*this);
    TWindowActivationHelper::SetMainWindow(this);
    FLayoutPort = std::make_shared<TLayoutPort>(*this);
    GP_SetLayoutMainWindow(FLayoutPort.get());
    ApplyFontToWindows(font());
}

void TConsoleWindow::DestroyDocks() {
    if (FLayoutPort && GP_GetLayoutMainWindow() == FLayoutPort.get()) GP_SetLayoutMainWindow(nullptr);
    FLayoutPort.reset();
    TWindowActivationHelper::SetEnabled(false);
    TWindowActivationHelper::SetMainWindow(nullptr);
    // The lists inside go now, while the images they draw with are still there.
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        delete dock;
}

void TConsoleWindow::SetMultiWindowMode(bool value) {
    GP_CatchLogContinue("TConsoleForm.SetMultiWindowMode", [&] {
        FDocks->SetMultiWindowMode(value, [](const QString& panel) {
            for (const TUndockFeature& feature : kUndockFeatures)
                if (panel == QLatin1String(feature.Panel))
                    return G_LocalEnvironment &&
                           G_LocalEnvironment->GetRoleUndockAbility(QString::fromLatin1(feature.Feature));
            return false;
        });
        // The panels the role lets the operator close carry a close button.
        for (const auto& [panel, buttons] : FDockButtons)
            FDocks->SetClosable(DockPanelName(panel), buttons == dpbClose);
    });
}

bool TConsoleWindow::ActivateLoginLayout() {
    if (!G_DBUserPreferences || !G_DBUserPreferences->LayoutList) return false;
    TDBUserPreferences::TDBLayoutList& list = *G_DBUserPreferences->LayoutList;
    bool createNew = false;
    const QString last =
        list.UserLastActiveLayout.isEmpty() ? kSingleWindowLayout : list.UserLastActiveLayout;
    if (list.ActivateLayout(last, createNew, false)) return true;
    createNew = true;
    return list.ActivateLayout(kSingleWindowLayout, createNew, false);
}

void TConsoleWindow::SingleWindowLayoutActionExecute(bool fromAction) {
    QAction* single = FActions->Action("SingleWindowLayoutAction");
    if (!single) return;
    if (fromAction) FLayoutState = 1;
    bool created = false;
    GP_CatchLogContinue("TConsoleForm.SingleWindowLayoutActionExecute", [&] {
        const bool singleWindow = single->isChecked();
        SetMultiWindowMode(!singleWindow);
        if (!G_DBUserPreferences || !G_DBUserPreferences->LayoutList) return;
        TDBUserPreferences::TDBLayoutList& list = *G_DBUserPreferences->LayoutList;
        bool createNew = singleWindow ? false : true;
        if (singleWindow) {
            list.ActivateLayout(kSingleWindowLayout, createNew, false);
        } else if (!list.ActivateLayout(kMultiWindowLayout, createNew, false)) {
            // The role does not let panels float, or no multi-window layout could be made.
            TraceWindow("TConsoleForm.RevertToSingleWindowLayout",
                        QStringLiteral("ERROR: Reverting to Single Window layout"));
            single->setChecked(true);
            SetMultiWindowMode(false);
            bool none = false;
            list.ActivateLayout(kSingleWindowLayout, none, false);
        } else {
            created = createNew;
        }
    });
    AfterLayoutChange();
    if (fromAction) FLayoutState = 2;
    // A multi-window layout made just now keeps the panels as they show, and the preferences that name it
    // the last active layout reach the server soon. (Once the switch is over: during it nothing is written.)
    if (created) SaveLayoutPanelStates();
}

void TConsoleWindow::ApplyLayoutPanelRules() {
    const auto areaVisible = [](TLayoutPanel panel) {
        const auto* area = GP_ActiveLayoutArea(panel);
        return !area || area->Visible();
    };
    const auto show = [this](const char* panel, bool value) {
        if (QWidget* dock = Part(QString::fromLatin1(panel))) dock->setVisible(value);
    };
    show("SpeedDialPanel", RoleShowsPanel(lpSpeedDial) && areaVisible(lpSpeedDial));
    show("ParkDevicesPanel", RoleShowsPanel(lpParkDevices) && areaVisible(lpParkDevices));
    show("HoldQueueListPanel", true);
    // The directories as after the login.
    const bool directories = DirectoriesShown();
    show("PanelDirectories", directories);
    SetActionEnabled(caViewDirectoriesAction, DirectoriesViewEnabled());
    show("ContactSidebarPanel",
         directories && RoleShowsPanel(lpContactSidebar) && areaVisible(lpContactSidebar));
    show("CallHistoryPanel", RoleShowsPanel(lpCallHistory) && areaVisible(lpCallHistory));
    show("ActiveCallsToolbarPanel", true);
    show("CallsAreaBasePanel", true);
}

void TConsoleWindow::SetupDirectoryPanel(bool show) {
    GP_CatchLogContinue("TConsoleForm.SetupDirectoryPanel", [&] {
        QWidget* directories = Part(QStringLiteral("PanelDirectories"));
        if (!directories) return;
        if (show && DirectoriesShown()) {
            // The main window is not activated over another of the console's windows while the panel shows.
            TWindowActivationHelper::SetEnabled(true);
            directories->setVisible(true);
            TWindowActivationHelper::SetEnabled(false);
        } else {
            directories->setVisible(false);
        }
        const bool shown = directories->isVisibleTo(this);
        if (OperatorLoggedInNow()) FDocks->SetSpaceZone();
        // The contact details belong to the directories: shown as the layout keeps them while these show.
        if (FLayoutState == 2)
            if (QWidget* sidebar = Part(QStringLiteral("ContactSidebarPanel"))) {
                const auto* sidebarArea = GP_ActiveLayoutArea(lpContactSidebar);
                sidebar->setVisible(shown && RoleShowsPanel(lpContactSidebar) && sidebarArea &&
                                    sidebarArea->Visible());
            }
        UpdateViewPanelActions();
        SetActionEnabled(caViewDirectoriesAction, DirectoriesViewEnabled());
        if (QAction* details = FActions->Action("ViewContactDetailsPanelAction"))
            details->setEnabled(shown && details->isVisible());
    });
}

void TConsoleWindow::QueueListPanelHide() {
    GP_CatchLogContinue("TConsoleForm.QueueListPanelHide", [&] {
        for (const char* name : {"ViewAllQueuesAction", "ViewIndividualQueuesAction"})
            if (QAction* action = FActions->Action(name)) action->setChecked(false);
        auto* area = GP_ActiveLayoutArea(lpQueueList);
        if (!area || !G_DBUserPreferences) return;
        area->SetVisible(false);
        if (G_DBUserPreferences->LayoutList->ActiveLayout)
            G_DBUserPreferences->LayoutList->ActiveLayout->SetModified();
        // Neither the whole nor the single queues show at the next login.
        G_DBUserPreferences->SetBoolValue(33, false);
        G_DBUserPreferences->SetBoolValue(34, false);
        GP_QueueDelayedUserPrefsUpdate();
    });
}

void TConsoleWindow::UpdateViewPanelActions() {
    const auto shown = [this](const char* name) {
        const QWidget* dock = Part(QString::fromLatin1(name));
        return dock && dock->isVisibleTo(this);
    };
    const auto check = [this](const char* action, bool value) {
        if (QAction* a = FActions->Action(action)) {
            a->setCheckable(true);
            a->setChecked(value);
        }
    };
    check("ViewDirectoriesAction", shown("PanelDirectories"));
    check("ViewContactDetailsPanelAction", shown("ContactSidebarPanel"));
    if (QAction* sidebar = FActions->Action("ViewContactDetailsPanelAction"))
        sidebar->setEnabled(shown("PanelDirectories") && sidebar->isVisible());
    check("ViewSpeedDialAction", shown("SpeedDialPanel"));
    check("ViewCallParkAction", shown("ParkDevicesPanel"));
    check("ViewCallHistoryAction",
          (!G_LocalEnvironment || G_LocalEnvironment->CallHistoryAvailable()) && shown("CallHistoryPanel"));
    UpdateCallParkActions();
}

void TConsoleWindow::AfterLayoutChange() {
    GP_CatchLogContinue("TConsoleForm.AfterLayoutChange", [&] {
        UpdateViewPanelActions();
        // A panel that floats is a window of its own: the main font does not reach it by itself.
        for (QDockWidget* dock : FDocks->Docks())
            if (dock->font() != font()) dock->setFont(font());
        // The call-control, queues and directories tool bars need no realigning: their layouts place them.
        KeepUndockSizes();
        // The other directory tabs' search fields, bound again to their search columns (nothing stored).
        if (FDirectoryArea) FDirectoryArea->SetupInactiveSearchFields();
        SaveWindowPlacement();
        FDocks->AssignTabOrder();
    });
}

void TConsoleWindow::SetContactFrameVisible(bool show, bool force, bool activeContact) {
    GP_CatchLogContinue("TConsoleForm.SetContactFrameVisible", [&] {
        QWidget* sidebar = Part(QStringLiteral("ContactSidebarPanel"));
        if (!sidebar) return;
        // The contact details belong to the directories.
        const QWidget* directories = Part(QStringLiteral("PanelDirectories"));
        const bool value =
            show && RoleShowsPanel(lpContactSidebar) && directories && directories->isVisibleTo(this);
        if (sidebar->isVisibleTo(this) == value && !force) return;
        sidebar->setVisible(value);
        if (!value) return;
        ContactSideBar().UpdateActiveContact(activeContact);
    });
}

void TConsoleWindow::DockBackAllPanels() {
    GP_CatchLogContinue("TConsoleForm.DockBackAllPanels", [&] {
        // The call history too: a window of the operator's left floating would stand over the logged-out
        // window with his calls in it.
        for (const TDockPanelInfo& panel : GP_DockPanels())
            FDocks->DockBack(QString::fromLatin1(panel.Name));
    });
}

void TConsoleWindow::BlockFloatingPanels(bool force) {
    if (!force && !FormVisible(cfPhoneSettingsChangedForm) && !FormVisible(cfOutOfServiceMsgBox)) return;
    const bool suspended = FDockEventsSuspended;
    FDockEventsSuspended = true;
    for (const char* name : {"QueueListPanel", "ParkDevicesPanel", "PanelDirectories", "ContactSidebarPanel",
                             "SpeedDialPanel", "HoldQueueListPanel"}) {
        auto* dock = qobject_cast<QDockWidget*>(Part(QString::fromLatin1(name)));
        if (!dock || !dock->isFloating() || dock->isHidden()) continue;
        TraceWindow("TConsoleForm.BlockFloatingPanels",
                    QStringLiteral("BlockFloatingPanels - hiding ") + name);
        FBlockedPanels.emplace_back(dock);
        dock->hide();
    }
    FDockEventsSuspended = suspended;
}

void TConsoleWindow::RestoreBlockedFloatingPanels() {
    TraceWindow("RestoreBlockedFloatingPanels",
                QString::number(FBlockedPanels.size()) + QStringLiteral(" panels to restore"));
    // The list is kept until the logout empties it.
    for (const QPointer<QWidget>& panel : FBlockedPanels)
        if (panel) panel->show();
}

void TConsoleWindow::SetDockPanelButtons(TDockPanel panel, TDockPanelButtons buttons) {
    FDockButtons[panel] = buttons;
    // Only a panel the role lets the operator hide has a close button.
    if (FDocks) FDocks->SetClosable(DockPanelName(panel), buttons == dpbClose);
}
