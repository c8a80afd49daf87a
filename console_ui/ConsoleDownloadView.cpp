#include "console_ui/ConsoleDownloadView.h"

#include "console_ui/TextConsoleUI.h"

TConsoleDownloadView::TConsoleDownloadView(const TTextConsoleUI& ui) : FUI(ui) {
    GP_RegisterService<IDownloadView>(this);
}

TConsoleDownloadView::~TConsoleDownloadView() {
    GP_UnregisterService<IDownloadView>(this);
}

void TConsoleDownloadView::ShowAdministratorMessage(const QString& text) {
    FUI.Print(QStringLiteral("administrator message: ") + text);
}
