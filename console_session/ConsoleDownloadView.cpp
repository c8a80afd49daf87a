/*
 * Passes the processed download's view calls on to the front end, or to the TAbsent member when
 * none is set, so no method here has to test for a null pointer. The object can be found through
 * the service registry from construction to destruction. The target is chosen anew at each call,
 * so a front end set or withdrawn during the run takes effect with the next one.
 */
#include "console_session/ConsoleDownloadView.h"

#include "console_session/ConsoleLines.h"
#include "core/ServiceRegistry.h"

TConsoleDownloadView::TConsoleDownloadView(const IConsoleLines& ui, IDownloadView* frontEnd)
    : FUI(ui), FFrontEnd(frontEnd) {
    GP_RegisterService<IDownloadView>(this);
}

TConsoleDownloadView::~TConsoleDownloadView() {
    GP_UnregisterService<IDownloadView>(this);
}

void TConsoleDownloadView::RefreshParkDevicesListbox() {
    FrontEnd().RefreshParkDevicesListbox();
}
void TConsoleDownloadView::RefreshQueueListBox() {
    FrontEnd().RefreshQueueListBox();
}
int32_t TConsoleDownloadView::SpeedDialSortColumn() {
    return FrontEnd().SpeedDialSortColumn();
}
// The target is looked up separately here and in EndSpeedDialUpdate, so the front end must not be
// replaced between the two: the old one would miss its end call.
void TConsoleDownloadView::BeginSpeedDialUpdate() {
    FrontEnd().BeginSpeedDialUpdate();
}
void TConsoleDownloadView::EndSpeedDialUpdate() {
    FrontEnd().EndSpeedDialUpdate();
}
void TConsoleDownloadView::RefreshSpeedDialRows(int32_t fromIndex) {
    FrontEnd().RefreshSpeedDialRows(fromIndex);
}
void TConsoleDownloadView::RedrawImportantNoteLists() {
    FrontEnd().RedrawImportantNoteLists();
}
void TConsoleDownloadView::ApplyUserPreferences() {
    FrontEnd().ApplyUserPreferences();
}
void TConsoleDownloadView::CreateDirectoryFrames() {
    FrontEnd().CreateDirectoryFrames();
}
void TConsoleDownloadView::ShowNewDirGroupTab(const QString& groupKey) {
    FrontEnd().ShowNewDirGroupTab(groupKey);
}
void TConsoleDownloadView::ShowAdministratorMessage(const QString& text) {
    FUI.Print(QStringLiteral("administrator message: ") + text);
    FrontEnd().ShowAdministratorMessage(text);
}
void TConsoleDownloadView::UpdatePersonalDirGroup(const QString& groupRef, const QString& name,
                                                  const QString& description) {
    FrontEnd().UpdatePersonalDirGroup(groupRef, name, description);
}
// Both the result and notOwned are left to the view that answers.
bool TConsoleDownloadView::DestroyFrame(const QString& groupRef, bool& notOwned) {
    return FrontEnd().DestroyFrame(groupRef, notOwned);
}
void TConsoleDownloadView::ForceReSearch(const QString& groupRef) {
    FrontEnd().ForceReSearch(groupRef);
}
