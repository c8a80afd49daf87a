// The main window's panels at login and logout: the cover that hides the panels while nobody is logged in,
// the panels shown again once the login's preferences are in, and Reset Current Layout.

#include "console_window/ConsoleWindow.h"
#include "console_window/DrawingProcedures.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/gui/CommonGenprocWindows.h"
#include "session/environment/LocalEnvironment.h"
#include "session/processing/ProcessingServices.h"

#include <QAction>
#include <QEvent>

namespace {

void TracePanels(const QString& text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.ShowAllPanels") + text + QLatin1Char('"'));
}

bool OperatorLoggedIn() {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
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
        FWindow.SetupDirectoryPanes();
    }

private:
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
        reset->setText(QStringLiteral("Reset Current Layout"));
        connect(reset, &QAction::triggered, this, [this] { ResetLayoutActionExecute(); });
    }
}

void TConsoleWindow::FollowClientArea() {
    if (!FLoggedOutPanel || !centralWidget()) return;
    FLoggedOutPanel->setGeometry(centralWidget()->geometry());
    FLoggedOutPanel->raise();
}

bool TConsoleWindow::LoggedOutPanelShown() const {
    return FLoggedOutPanel && !FLoggedOutPanel->isHidden();
}

void TConsoleWindow::ShowAllPanels(bool value) {
    TracePanels(QStringLiteral(":\",\"") + (value ? QStringLiteral("Yes") : QStringLiteral("No")));
    GP_CatchLogContinue("TConsoleForm.ShowAllPanels", [&] {
        if (value) {
            // Every panel of the arrangement, then what the operator's preferences and role make of it.
            for (int32_t index = 0; index < DockPanelCount; ++index)
                if (QWidget* panel = Part(DockPanelName(TDockPanel(index)))) panel->setVisible(true);
            if (QWidget* history = Part(QStringLiteral("CallHistoryPanel"))) history->setVisible(true);
            ApplyViewPreferences();
            if (G_LocalEnvironment) G_LocalEnvironment->SetupActionVisibility();
            SetDockSiteEnabled(true);
            if (FLoggedOutPanel) FLoggedOutPanel->hide();
        } else {
            if (FLoggedOutPanel) {
                FollowClientArea();
                FLoggedOutPanel->show();
            }
            for (const TConsoleAction action :
                 {caTopLevelViewAction, caTopLevelLayoutAction, caNewPersonalDirGroupAction})
                SetActionVisible(action, false);
            SetComponentVisible(ccDeletePDGMenuItem, false);
            for (const char* hidden : {"ContactSidebarPanel", "QueueListPanel"})
                if (QWidget* panel = Part(QString::fromLatin1(hidden))) panel->setVisible(false);
            if (isVisible() && !isMaximized() && !isFullScreen()) GP_CentreWindow(this, true);
        }
    });
    TracePanels(QStringLiteral(" DONE"));
}

void TConsoleWindow::ResetLayoutActionExecute() {
    GP_CatchLogContinue("ResetLayoutActionExecute", [&] {
        // Logged out there are no panels to lay out: the window only takes the work area.
        GP_FitMainFormToWorkArea(this);
        if (OperatorLoggedIn()) ShowAllPanels(true);
    });
}
