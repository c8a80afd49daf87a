#pragma once
// Options -> Preferences: opens the operator settings dialog over the window's session, and carries what
// the dialog applies into the window (font size, search switches, call lists, park area, directory tabs,
// the caption after a logging change). Main thread.

#include "console_window/PersonalGroupSharing.h"
#include "console_window/WindowDirectorySettings.h"
#include "core/ServiceRegistry.h"
#include "dialogs/OperatorSettingsHost.h"
#include "session/model/CustomXMLPreferences.h"

#include <QObject>

#include <functional>

class TConsoleCore;
class TConsoleWindow;

class TWindowPreferences final : public QObject,
                                 public IOperatorSettingsHost,
                                 private IUserPreferencesWindow {
public:
    // Binds the Preferences and Sharing actions of the window; lives as long as the window.
    // core gives the session's core while one runs (nullptr otherwise).
    TWindowPreferences(TConsoleWindow& window, std::function<TConsoleCore*()> core);

    // Opens the dialog modally (the sharing action opens it on its page) and frees it when it closes.
    void OptionsPreferencesActionExecute(bool forSharing);

    TSettingsSession Session() const override;
    std::vector<TSettingsQueue> Queues() const override;
    bool HasDirectoryPreferences() const override;
    bool KeepSearchResults() const override;
    void SetKeepSearchResults(bool keep) override;
    void ApplyFontSize(TFontSizeStyle step) override;
    void SetAutoUnavailableTimer(bool enable) override;
    void UpdateUnavailableColour() override;
    void SetSearchActions(bool andChecked, bool phoneticChecked, bool andEnabled) override;
    void SetQueuesSorted(bool sorted) override;
    void RefreshCallLists() override;
    void RefreshParkArea(bool swapKeys) override;
    void ProcessCallParkDisplay(bool show) override;
    void SetAutoDialDelay(int32_t delayMS) override;
    void LoggingChanged() override;
    void RefreshDirectory() override;
    void SetContactSideBarVisible(bool visible) override;
    std::vector<IDirectorySettingsFrame*> DirectoryFrames() override;
    TXMLDirectoryPreferences* DirectoryPreferenceRecord() const override;
    void ReorderDirectoryTabs(const std::vector<IDirectorySettingsFrame*>& order) override;
    bool ContactSideBarShown() const override;
    void UpdateContactSideBarNotes() override;
    void UpdateContactSideBarFields() override;
    IPDGSharingSource* PDGSharing() override { return &FSharing; }

private:
    // IUserPreferencesWindow: a refused save of the operator's records is told over the open dialog, else
    // by the window's toast of that kind.
    bool IsSettingsDialogOpen() override { return FDialogOpen; }
    void ShowToast(int32_t kind) override;

    void RepaintViews(QWidget* root);
    class TXMLDirectoryPreferences* DirectoryPreferences() const;

    TConsoleWindow& FWindow;
    std::function<TConsoleCore*()> FCore;
    // The directory tabs and the side bar as the Directory and Contact Sidebar pages change them.
    TWindowDirectorySettings FDirectory;
    bool FDialogOpen = false;
    TScopedService<IUserPreferencesWindow> FPreferencesWindowService{this};
    // The Personal Directory Groups page's operators, groups and requests.
    TPersonalGroupSharing FSharing;
};

// Made by the window session beside the window's other connectors.
TWindowPreferences* GP_BindWindowPreferences(TConsoleWindow& window, std::function<TConsoleCore*()> core);
