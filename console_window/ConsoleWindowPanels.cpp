// The main window's panels at login and logout: the cover that hides the panels while nobody is logged in,
// the panels shown again once the login's preferences are in, and Reset Current Layout.

#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/DockLayout.h"
#include "console_window/DrawingProcedures.h"
#include "console_window/LayoutAreas.h"
#include "console_window/SpeedDialPanel.h"
#include "directory/DirectoryPreferences.h"

#include "call_lists/AppGraphics.h"
#include "console_window/CallPanels.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "core/gui/CommonGenprocWindows.h"
#include "session/calls/QueuesList.h"
#include "session/core/ConsoleCoreCalls.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/PresenceLink.h"
#include "session/processing/ProcessingServices.h"
#include "session/threads/RuntimeEventsThread.h"
#include "settings/DBUserPreferences.h"
#include "settings/DockLayoutText.h"
#include "settings/QelXMLConfig.h"

#include <QAction>
#include <QEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

void TracePanels(const QString& text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.ShowAllPanels") + text + QLatin1Char('"'));
}

bool OperatorLoggedIn() {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
}

const TDBUserPreferences::TXMLLayout* ActiveLayout() {
    if (!G_DBUserPreferences || !G_DBUserPreferences->LayoutList) return nullptr;
    return G_DBUserPreferences->LayoutList->ActiveLayout;
}

QString ActiveLayoutType() {
    const TDBUserPreferences::TXMLLayout* layout = ActiveLayout();
    return layout ? layout->GetLayoutType() : QString();
}

// Whether the active layout shows the area; false without a layout.
bool ActiveLayoutShows(TLayoutPanel area) {
    const auto* entry = GP_ActiveLayoutArea(area);
    return entry && entry->Visible();
}

} // namespace

// The window's side of the processed download, reached through the session's registered view. The
// directory frames are not made from the preferences here, so the end of the preferences' processing shows
// all the panels.
class TConsoleWindow::TDownloadView final : public IDownloadView::TAbsent {
public:
    explicit TDownloadView(TConsoleWindow& window) : FWindow(window) {}
    TDownloadView(const TDownloadView&) = delete;
    TDownloadView& operator=(const TDownloadView&) = delete;

    void CreateDirectoryFrames() override {
        // A logout that overtook the download leaves the logged-out panels as they are.
        if (OperatorLoggedIn()) FWindow.ShowAllPanels(true);
        FWindow.DirectoryArea().PreferencesDownloaded();
        FWindow.SetupDirectoryPanes();
    }
    // Personal group tabs follow the server's changes. A group newly shared with the operator gets its tab,
    // which searches at once when the site says so, and a toast that names it; the full directory then
    // searches again.
    void ShowNewDirGroupTab(const QString&) override {
        TDirectoryArea& area = FWindow.DirectoryArea();
        const std::vector<TDirectoryFrame*> before = area.Frames();
        area.SetupDirectoryPanes();
        for (TDirectoryFrame* frame : area.Frames()) {
            if (std::find(before.begin(), before.end(), frame) != before.end()) continue;
            frame->SetupControls(true);
            if (Qelcfg && Qelcfg->DBAutoSearch) frame->StartSearch(true);
            const int page = area.Pages().indexOf(frame);
            QString caption = page >= 0 ? area.Pages().tabText(page) : QString();
            FWindow.ShowToastMessage(ttPDGShared, caption.replace(QStringLiteral("&&"), QStringLiteral("&")));
            if (QStatusBar* bar = FWindow.statusBar()) bar->update();
            area.ForceReSearch(QString());
        }
    }
    void UpdatePersonalDirGroup(const QString& groupRef, const QString& name,
                                const QString& description) override {
        FWindow.DirectoryArea().UpdatePersonalGroupTab(groupRef, name, description);
    }
    bool DestroyFrame(const QString& groupRef, bool& notOwned) override {
        return FWindow.DirectoryArea().RemovePersonalGroupTab(groupRef, notOwned);
    }
    void ForceReSearch(const QString& groupRef) override { FWindow.DirectoryArea().ForceReSearch(groupRef); }
    void ShowAdministratorMessage(const QString&) override { FWindow.ShowAdministratorMessage(); }
    // The operator's server-stored preferences take effect at once: the queues' order and colours, the font
    // size, and the views of the camped-on and serial calls.
    void ApplyUserPreferences() override {
        GP_CatchLogContinue("TRuntimeEventsThread.ApplyUserPreferences", [&] {
            if (!G_DBUserPreferences) return;
            const TDBUserPreferences& preferences = *G_DBUserPreferences;
            if (preferences.SortQueuesAlphabetically) FWindow.CallPanels().Queues().SetSorted(true);
            ApplyQueueColours();
            const char* fontSize = preferences.FontSizeStyle == fssMedium       ? "FontSizeMediumAction"
                                   : preferences.FontSizeStyle == fssLarge      ? "FontSizeLargeAction"
                                   : preferences.FontSizeStyle == fssExtraLarge ? "FontSizeExtraLargeAction"
                                                                                : "FontSizeDefaultAction";
            if (QAction* action = FWindow.Actions().Action(fontSize)) action->trigger();
            // Each view's action is set the other way and executed, which turns it on and shows the calls.
            const std::pair<const char*, bool> views[] = {
                {"DisplayCamponCallsAction", preferences.ViewCampedOnCalls},
                {"DisplaySerialCallsAction", preferences.GetViewSerialCalls()}};
            for (const auto& [name, on] : views)
                if (QAction* action = FWindow.Actions().Action(name); action && on) {
                    action->setChecked(false);
                    action->trigger();
                }
        });
    }
    int32_t SpeedDialSortColumn() override { return FWindow.SpeedDials().SpeedDialSortColumn(); }
    void EndSpeedDialUpdate() override { FWindow.SpeedDials().RefreshRows(); }
    void RefreshSpeedDialRows(int32_t) override { FWindow.SpeedDials().RefreshRows(); }

private:
    // Every queue takes its colour from the preferences; a queue without one (or with one that is no
    // number) has none.
    static void ApplyQueueColours() {
        if (!G_QueuesList) return;
        std::lock_guard lock(G_QueuesList->ListLock);
        for (TQueueObject* queue : G_QueuesList->GetItems()) {
            if (!queue || !queue->Colour) continue;
            int32_t colour = clNone;
            if (!TConsoleCoreCalls::PreferredQueueColour(queue->Reference, colour)) colour = clNone;
            queue->Colour->SetColour(colour);
        }
    }

    TConsoleWindow& FWindow;
};

void TConsoleWindow::BuildLoggedOutPanel() {
    // In front of the panels, in the window colour, over the whole client area.
    FLoggedOutPanel = new QWidget(this);
    FLoggedOutPanel->setObjectName(QStringLiteral("LoggedOutPanel"));
    FLoggedOutPanel->setAutoFillBackground(true);
    FLoggedOutPanel->setBackgroundRole(QPalette::Window);
    FParts.insert(FLoggedOutPanel->objectName(), FLoggedOutPanel);
    if (QWidget* site = centralWidget()) site->installEventFilter(this);
    FDownloadView = std::make_unique<TDownloadView>(*this);
    if (QAction* reset = FActions->Action("ResetLayoutAction")) {
        connect(reset, &QAction::triggered, this, [this] { ResetLayoutActionExecute(); });
    }
}

void TConsoleWindow::FollowClientArea() {
    if (!FLoggedOutPanel) return;
    // Everything between the menu bar and the status bar: the dock site and the call-control tool bar,
    // whose buttons have nothing to act on while nobody is logged in.
    QRect area = rect();
    if (const QWidget* bar = menuWidget(); bar && bar->isVisibleTo(this))
        area.setTop(std::max(area.top(), bar->geometry().bottom() + 1));
    if (const QWidget* status = statusBar(); status && status->isVisibleTo(this))
        area.setBottom(status->geometry().top() - 1);
    FLoggedOutPanel->setGeometry(area);
    FLoggedOutPanel->raise();
}

bool TConsoleWindow::LoggedOutPanelShown() const {
    return FLoggedOutPanel && !FLoggedOutPanel->isHidden();
}

void TConsoleWindow::ShowAllPanels(bool value) {
    TracePanels(QStringLiteral(":\",\"") + (value ? QStringLiteral("Yes") : QStringLiteral("No")));
    GP_CatchLogContinue("TConsoleForm.ShowAllPanels", [&] {
        if (value) {
            FLayoutState = 1;
            // The operator's layout decides which panels show; without one, every panel of the built-in
            // arrangement. Then what the operator's preferences and role make of it.
            // A new role starts from the role's own single-window layout, whatever was arranged before.
            bool activated = false;
            if (CheckLastRole() && G_DBUserPreferences && G_DBUserPreferences->LayoutList) {
                bool createNew = true;
                activated =
                    G_DBUserPreferences->LayoutList->ActivateLayout(QStringLiteral("SWLYT"), createNew, true);
            }
            if (!activated && !ActivateLoginLayout()) {
                FDocks->SetLayoutText(kDefaultDockLayoutXML);
                for (int32_t index = 0; index < DockPanelCount; ++index)
                    if (QWidget* panel = Part(DockPanelName(TDockPanel(index)))) panel->setVisible(true);
                if (QWidget* history = Part(QStringLiteral("CallHistoryPanel"))) history->setVisible(true);
            }
            if (QAction* single = FActions->Action("SingleWindowLayoutAction");
                single && G_DBUserPreferences && G_DBUserPreferences->LayoutList &&
                G_DBUserPreferences->LayoutList->ActiveLayout)
                single->setChecked(G_DBUserPreferences->LayoutList->ActiveLayout->GetLayoutType() ==
                                   QLatin1String("SWLYT"));
            AfterLayoutChange();
            ApplyViewPreferences();
            if (G_LocalEnvironment) G_LocalEnvironment->SetupActionVisibility();
            // The contact details as the layout keeps them, once the directory's own preferences are in.
            const TDirectoryPreferences* preferences = FDirectoryArea && FDirectoryArea->Sources().Preferences
                                                           ? FDirectoryArea->Sources().Preferences()
                                                           : nullptr;
            if (preferences && preferences->XMLPreferences)
                SetContactFrameVisible(ActiveLayoutShows(lpContactSidebar), false, false);
            SetupParkAndSpeedDialPanels();
            // Panels that float stay out of the way of a phone message still waiting for the operator.
            if (ActiveLayoutType() != QLatin1String("SWLYT")) BlockFloatingPanels(false);
            FocusCurrentCallAtLogin();
            FDocks->SetSpaceZone();
            SetDockSiteEnabled(true);
            UpdateViewPanelActions();
            FDockEventsSuspended = true;
            FDocks->ApplySizes();
            FDockEventsSuspended = false;
            FLayoutState = 2;
            GP_Service<IPresenceLink>().StatusUpdatePresenceRefresh();
            if (FLoggedOutPanel) FLoggedOutPanel->hide();
        } else {
            if (FLoggedOutPanel) {
                FollowClientArea();
                FLoggedOutPanel->show();
            }
            FLayoutState = 3;
            // The operator's directory tabs and records go with his login.
            if (FDirectoryArea) FDirectoryArea->ResetFrames();
            for (const TConsoleAction action :
                 {caTopLevelViewAction, caTopLevelLayoutAction, caNewPersonalDirGroupAction})
                SetActionVisible(action, false);
            SetComponentVisible(ccDeletePDGMenuItem, false);
            // Floating panels are hidden for good and come back into the site behind the cover.
            if (G_LocalEnvironment) {
                BlockFloatingPanels(true);
                FBlockedPanels.clear();
            }
            DockBackAllPanels();
            SetContactFrameVisible(false, false, false);
            if (QWidget* queues = Part(QStringLiteral("QueueListPanel"))) queues->setVisible(false);
            FLayoutState = 0;
            // The session is over: a deferred save it queued after the logout's own (the panels settling,
            // say) has nobody to send for, and must not run inside the next login.
            if (std::shared_ptr<TRuntimeEventsThread> runtime = GP_RuntimeEventsThread())
                runtime->DeleteDelayedSaveItems();
            // Nor does the change stay marked on the layout: the next login saves a marked layout before it
            // activates one, and would store this logged-out window, its panels docked back and hidden.
            if (G_DBUserPreferences && G_DBUserPreferences->LayoutList &&
                G_DBUserPreferences->LayoutList->ActiveLayout)
                G_DBUserPreferences->LayoutList->ActiveLayout->Modified = false;
            if (isVisible() && !isMaximized() && !isFullScreen()) GP_CentreWindow(this, true);
        }
    });
    TracePanels(QStringLiteral(" DONE"));
}

void TConsoleWindow::ResetLayoutActionExecute() {
    // Logged out there are no panels to lay out: the window only takes the work area.
    if (!OperatorLoggedIn()) {
        GP_CatchLogContinue("ResetLayoutActionExecute", [&] { GP_FitMainFormToWorkArea(this); });
        return;
    }
    GP_CatchLogContinue("ResetLayoutActionExecute", [&] {
        FLayoutState = 3;
        FDockEventsSuspended = true;
        GP_FitMainFormToWorkArea(this);
        QString roleData;
        int32_t roleVersion = -1;
        const bool roleLayout = G_LocalEnvironment &&
                                G_LocalEnvironment->GetRoleLayout(roleData, roleVersion) && roleVersion == 1;
        if (!roleLayout || !FDocks->SetLayoutText(roleData)) FDocks->SetLayoutText(kDefaultDockLayoutXML);
        ApplyLayoutPanelRules();
        FDocks->SetSpaceZone();
        FDockEventsSuspended = false;
        // Every panel of the layout shows again, then what the preferences and role make of it.
        ApplyViewPreferences();
        if (G_LocalEnvironment) G_LocalEnvironment->SetupActionVisibility();
        AfterLayoutChange();
        if (G_DBUserPreferences && G_DBUserPreferences->LayoutList &&
            G_DBUserPreferences->LayoutList->ActiveLayout)
            G_DBUserPreferences->LayoutList->ActiveLayout->SetModified();
    });
    // Whatever failed on the way, the layout is the operator's again, with the window where it now is and
    // the presence of the rows that came into view asked for again.
    FDockEventsSuspended = false;
    FLayoutState = 2;
    SaveWindowPlacement();
    GP_CatchLogContinue("ResetLayoutActionExecute", [] {
        if (IPresenceLink* presence = GP_FindService<IPresenceLink>())
            presence->StatusUpdatePresenceRefresh();
    });
}
