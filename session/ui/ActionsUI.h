#pragma once
// The actions part of the console UI port: actions, menu items, toolbars and other components, the
// function keys' captions, the dock panels and dock site, and the window's layout modes. Main thread.

#include "core/ServiceRegistry.h"
#include "session/ui/ConsoleNames.h"

#include <QString>

#include <cstdint>
#include <optional>

// The control that shows a function-key binding.
enum TFKeyControlKind : uint8_t {
    fkcNone,          // no control
    fkcLabel,         // "[F5] - Calls In Progress"
    fkcPanel,         // the action name
    fkcHeaderControl, // the action name in section 1
    fkcHeaderSection, // "[F8]" in the given section
};
struct TFKeyControl {
    TFKeyControlKind Kind = fkcNone;
    QString Name;        // the main window's component name
    int32_t Section = 0; // for fkcHeaderSection
};

// Buttons of a dock panel's caption.
enum TDockPanelButtons : uint8_t { dpbNone, dpbClose };

class IActionsUI {
public:
    static constexpr const char* ServiceName = "IActionsUI";
    class TAbsent;
    virtual ~IActionsUI() = default;

    virtual void SetActionVisible(TConsoleAction action, bool value) = 0;
    virtual void SetActionEnabled(TConsoleAction action, bool value) = 0;
    virtual void SetActionChecked(TConsoleAction action, bool value) = 0;
    virtual bool ActionVisible(TConsoleAction action) const = 0;
    virtual bool ActionEnabled(TConsoleAction action) const = 0;
    virtual bool ActionChecked(TConsoleAction action) const = 0;
    // Runs the action's handler, as a click would.
    virtual void ExecuteAction(TConsoleAction action) = 0;
    // The menu entry of a menu-header action holds a visible item that is no separator.
    virtual bool MenuHasVisibleItem(TConsoleAction menuAction) const = 0;
    // shortCut in portable text form ("Ctrl+F5").
    virtual void SetActionShortCut(TConsoleAction action, const QString& shortCut) = 0;
    // Function-key captions.
    virtual void SetFunctionKeyCaption(const TFKeyControl& control, const QString& text) = 0;

    // Menu items, tabs, toolbars, panels and buttons.
    virtual void SetComponentVisible(TConsoleComponent component, bool value) = 0;
    virtual void SetComponentEnabled(TConsoleComponent component, bool value) = 0;
    virtual bool ComponentVisible(TConsoleComponent component) const = 0;
    virtual void UpdateToolBarSeparators(TConsoleComponent toolBar) = 0;

    // Dock panels and the dock site.
    virtual void SetDockPanelButtons(TDockPanel panel, TDockPanelButtons buttons) = 0;
    virtual TDockPanelButtons DockPanelButtons(TDockPanel panel) const = 0;
    virtual void SetDockSiteEnabled(bool value) = 0;

    // Two hidden actions with Ctrl+Shift+E and Alt+Shift+E that run the Emergency handler, made once each.
    virtual void CreateEmergencyShortcutActions() = 0;
    virtual void FreeEmergencyShortcutActions() = 0;
    virtual void SetEmergencyShortcutActionsEnabled(bool value) = 0;
    virtual void ShowAllPanels(bool value) = 0;
    virtual void SetMultiWindowMode(bool value) = 0;
    // The main window is still in its creation handler.
    virtual bool IsBeingCreated() const = 0;
};

// No window: nothing is shown; no action, component or menu item is visible, enabled or checked, and no
// dock panel has buttons.
class IActionsUI::TAbsent final : public IActionsUI {
public:
    void SetActionVisible(TConsoleAction /*action*/, bool /*value*/) override {}
    void SetActionEnabled(TConsoleAction /*action*/, bool /*value*/) override {}
    void SetActionChecked(TConsoleAction /*action*/, bool /*value*/) override {}
    bool ActionVisible(TConsoleAction /*action*/) const override { return false; }
    bool ActionEnabled(TConsoleAction /*action*/) const override { return false; }
    bool ActionChecked(TConsoleAction /*action*/) const override { return false; }
    void ExecuteAction(TConsoleAction /*action*/) override {}
    bool MenuHasVisibleItem(TConsoleAction /*menuAction*/) const override { return false; }
    void SetActionShortCut(TConsoleAction /*action*/, const QString& /*shortCut*/) override {}
    void SetFunctionKeyCaption(const TFKeyControl& /*control*/, const QString& /*text*/) override {}
    void SetComponentVisible(TConsoleComponent /*component*/, bool /*value*/) override {}
    void SetComponentEnabled(TConsoleComponent /*component*/, bool /*value*/) override {}
    bool ComponentVisible(TConsoleComponent /*component*/) const override { return false; }
    void UpdateToolBarSeparators(TConsoleComponent /*toolBar*/) override {}
    void SetDockPanelButtons(TDockPanel /*panel*/, TDockPanelButtons /*buttons*/) override {}
    TDockPanelButtons DockPanelButtons(TDockPanel /*panel*/) const override { return dpbNone; }
    void SetDockSiteEnabled(bool /*value*/) override {}
    void CreateEmergencyShortcutActions() override {}
    void FreeEmergencyShortcutActions() override {}
    void SetEmergencyShortcutActionsEnabled(bool /*value*/) override {}
    void ShowAllPanels(bool /*value*/) override {}
    void SetMultiWindowMode(bool /*value*/) override {}
    bool IsBeingCreated() const override { return false; }
};
