/*
 * Turns the download's administrator message into one prefixed output line through FUI, a
 * reference that must outlive this registered view.
 */
#include "console_ui/ConsoleDownloadView.h"

#include "console_session/ConsoleLines.h"

TConsoleDownloadView::TConsoleDownloadView(const IConsoleLines& ui) : FUI(ui) {
    GP_RegisterService<IDownloadView>(this);
}

TConsoleDownloadView::~TConsoleDownloadView() {
    GP_UnregisterService<IDownloadView>(this);
}

void TConsoleDownloadView::ShowAdministratorMessage(const QString& text) {
    FUI.Print(QStringLiteral("administrator message: ") + text);
}
