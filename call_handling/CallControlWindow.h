#pragma once
// What the call-control and park procedures need of the main window beyond the console UI port: the
// cross-tab search window, the presence warning shown before a hold or a park, the selections of the
// current call list and the park devices list, and the park devices list itself. The main window
// registers it (core/ServiceRegistry.h); until then the absent form answers: no warning, nothing
// selected, the system list shown, nothing posted or refreshed.

#include "call_handling/CallWindowMessages.h"
#include "core/ServiceRegistry.h"

#include <QString>

#include <cstdint>
#include <memory>

class TCallParkDeviceList;
class TCustomCallObject;
class TCustomContactRepository;
class TLocalCall;
class TParkDevice;

class ICallControlWindow {
public:
    static constexpr const char* ServiceName = "ICallControlWindow";
    class TAbsent;
    virtual ~ICallControlWindow() = default;

    // Posts a call message to the main window; it is handled there later.
    virtual void PostCallMessage(std::unique_ptr<TCallWindowEvent> event) = 0;
    virtual void CloseCrosstabForm() = 0;
    // True when the warning was shown for the contact (or the call): the warning window carries the
    // operator's action on, so the caller stops.
    virtual bool DisplayPresenceWarning(TCustomCallObject* call, TCustomContactRepository* contact) = 0;
    // The CallID of the call selected in the current call list, -1 when none; removing a call's row there.
    virtual int32_t SelectedCurrentCallID() const = 0;
    virtual void RemoveCallFromScreen(TLocalCall* call) = 0;
    // The row selected in the park devices list and its text; nullptr when none.
    virtual TParkDevice* SelectedParkDevice(QString& rowText) = 0;
    // The park device list the window shows (the system list or a resource group's), and showing another.
    virtual TCallParkDeviceList* ShownParkDeviceList() = 0;
    virtual void PopulateParkDeviceList(TCallParkDeviceList* list) = 0;
    // Holds back the park devices list's repaint while its devices change.
    virtual void BeginParkDevicesUpdate() = 0;
    virtual void EndParkDevicesUpdate() = 0;
    // The edit box that shows whom the last call was parked for.
    virtual void SetLastCallParkedForEdit(const QString& text) = 0;
};

class ICallControlWindow::TAbsent final : public ICallControlWindow {
public:
    void PostCallMessage(std::unique_ptr<TCallWindowEvent> /*event*/) override {}
    void CloseCrosstabForm() override {}
    bool DisplayPresenceWarning(TCustomCallObject* /*call*/, TCustomContactRepository* /*contact*/) override {
        return false;
    }
    int32_t SelectedCurrentCallID() const override { return -1; }
    void RemoveCallFromScreen(TLocalCall* /*call*/) override {}
    TParkDevice* SelectedParkDevice(QString& /*rowText*/) override { return nullptr; }
    TCallParkDeviceList* ShownParkDeviceList() override { return nullptr; }
    void PopulateParkDeviceList(TCallParkDeviceList* /*list*/) override {}
    void BeginParkDevicesUpdate() override {}
    void EndParkDevicesUpdate() override {}
    void SetLastCallParkedForEdit(const QString& /*text*/) override {}
};
