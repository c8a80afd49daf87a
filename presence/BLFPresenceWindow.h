#pragma once
// The presence window of one contact, told on the main thread of every lamp that repaints while it is
// open or prepared for a contact (it decides itself whether the lamp concerns the contact's extension),
// and of every device the CTI server link frees.

class TCustomBLFResource;

class IBLFPresenceWindow {
public:
    static constexpr const char* ServiceName = "IBLFPresenceWindow";
    virtual ~IBLFPresenceWindow() = default;
    virtual void LampChanged(TCustomBLFResource* resource) = 0;
    // The CTI server link freed a device it had subscribed on demand.
    virtual void DeviceFreed() = 0;
};
