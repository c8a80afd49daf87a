#pragma once
// The status part of the console UI port: the status bar's panels and progress bar, the toasts, the
// application caption and the unavailable colour. Main thread.

#include "core/ServiceRegistry.h"
#include "session/ui/ConsoleNames.h"

#include <QString>

#include <cstdint>

// The console's toasts, by the value the main window knows them.
enum TToastType : uint8_t {
    ttServerNone,
    ttDBNone,
    ttPDGNone,
    ttPublisherOnline,
    ttLostConnection,
    ttLostConnectionCTIServer,
    ttCantHandleCalls,
    ttWillConnectPublisher,
    ttConnectedSubscriber,
    ttFailedLogins,
    ttConnectedSubscriberDB,
    ttPDGShared,
    ttPDGUnshared,
    ttPDGDeleted
};

class IStatusUI {
public:
    static constexpr const char* ServiceName = "IStatusUI";
    class TAbsent;
    virtual ~IStatusUI() = default;

    // The status bar's panels (TStatusPanel).
    virtual void SetStatusPanelText(TStatusPanel panel, const QString& text) = 0;
    virtual QString StatusPanelText(TStatusPanel panel) const = 0;
    virtual void SetStatusPanelBevel(TStatusPanel panel, bool raised) = 0;
    virtual void RepaintStatusBar() = 0;
    // The status bar's progress bar.
    virtual void SetProgressBar(int32_t min, int32_t max, int32_t position, int32_t step) = 0;
    virtual void SetProgressBarVisible(bool visible) = 0;
    virtual void StepProgressBar() = 0;

    // Shows or clears a toast; text fills the type's message where it takes one.
    virtual void ShowToastMessage(TToastType type, const QString& text) = 0;
    // The type the server toast shows now.
    virtual TToastType ServerToastType() const = 0;

    virtual void SetupApplicationCaption() = 0;
    virtual void UpdateUnavailableBkGndColour() = 0;

    // By number (0 to 3), until every caller names the panel.
    void SetStatusPanelText(int32_t panel, const QString& text) {
        SetStatusPanelText(static_cast<TStatusPanel>(panel), text);
    }
    QString StatusPanelText(int32_t panel) const { return StatusPanelText(static_cast<TStatusPanel>(panel)); }
    void SetStatusPanelBevel(int32_t panel, bool raised) {
        SetStatusPanelBevel(static_cast<TStatusPanel>(panel), raised);
    }
};

// No window: nothing is shown, the panels are empty and no server toast shows.
class IStatusUI::TAbsent final : public IStatusUI {
public:
    void SetStatusPanelText(TStatusPanel /*panel*/, const QString& /*text*/) override {}
    QString StatusPanelText(TStatusPanel /*panel*/) const override { return {}; }
    void SetStatusPanelBevel(TStatusPanel /*panel*/, bool /*raised*/) override {}
    void RepaintStatusBar() override {}
    void SetProgressBar(int32_t /*min*/, int32_t /*max*/, int32_t /*position*/, int32_t /*step*/) override {}
    void SetProgressBarVisible(bool /*visible*/) override {}
    void StepProgressBar() override {}
    void ShowToastMessage(TToastType /*type*/, const QString& /*text*/) override {}
    TToastType ServerToastType() const override { return ttServerNone; }
    void SetupApplicationCaption() override {}
    void UpdateUnavailableBkGndColour() override {}
};
