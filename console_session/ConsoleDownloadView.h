#pragma once
// The main window's views of the processed download, registered for the session's run. The headless
// console has no panels, lists or directory frames to refresh: the administrator message is printed. A
// front end with its own views (the window's panels and frames) is handed every call as well, so that the
// one registration serves both.

#include "session/processing/ProcessingServices.h"

class IConsoleLines;

class TConsoleDownloadView final : public IDownloadView {
public:
    explicit TConsoleDownloadView(const IConsoleLines& ui, IDownloadView* frontEnd = nullptr);
    ~TConsoleDownloadView() override;
    TConsoleDownloadView(const TConsoleDownloadView&) = delete;
    TConsoleDownloadView& operator=(const TConsoleDownloadView&) = delete;

    // The front end's views from now on (nullptr: none). Main thread.
    void SetFrontEnd(IDownloadView* frontEnd) { FFrontEnd = frontEnd; }

    void RefreshParkDevicesListbox() override;
    void RefreshQueueListBox() override;
    int32_t SpeedDialSortColumn() override;
    void BeginSpeedDialUpdate() override;
    void EndSpeedDialUpdate() override;
    void RefreshSpeedDialRows(int32_t fromIndex) override;
    void RedrawImportantNoteLists() override;
    void ApplyUserPreferences() override;
    void CreateDirectoryFrames() override;
    void ShowNewDirGroupTab(const QString& groupKey) override;
    void ShowAdministratorMessage(const QString& text) override;
    void UpdatePersonalDirGroup(const QString& groupRef, const QString& name,
                                const QString& description) override;
    bool DestroyFrame(const QString& groupRef, bool& notOwned) override;
    void ForceReSearch(const QString& groupRef) override;

private:
    IDownloadView& FrontEnd() { return FFrontEnd ? *FFrontEnd : FNone; }

    const IConsoleLines& FUI;
    IDownloadView* FFrontEnd;
    IDownloadView::TAbsent FNone;
};
