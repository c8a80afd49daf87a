#pragma once
// The main window's views of the processed download, as the headless console has them: no panels, lists
// or directory frames to refresh; the administrator message is printed. Registered for its lifetime.

#include "session/processing/ProcessingServices.h"

class IConsoleLines;

class TConsoleDownloadView final : public IDownloadView::TAbsent {
public:
    explicit TConsoleDownloadView(const IConsoleLines& ui);
    ~TConsoleDownloadView() override;
    TConsoleDownloadView(const TConsoleDownloadView&) = delete;
    TConsoleDownloadView& operator=(const TConsoleDownloadView&) = delete;

    void ShowAdministratorMessage(const QString& text) override;

private:
    const IConsoleLines& FUI;
};
