#pragma once
// The status window of the busy lamp field in text form: it shows the phone of one number as the CTI
// server link knows it, and each change of that phone's call state becomes one line ("lamp 2001:
// ringing"). Registered as the status window for its lifetime; main thread.

#include "presence/BLFResource.h"
#include "presence/PresenceServices.h"

#include <QString>

#include <map>
#include <mutex>

class TConsoleCTILink;
class IConsoleLines;

class TTextLampWindow final : public IBLFStatusWindow, public IBLFStatusWindowHost {
public:
    explicit TTextLampWindow(const IConsoleLines& ui);
    ~TTextLampWindow() override;
    TTextLampWindow(const TTextLampWindow&) = delete;
    TTextLampWindow& operator=(const TTextLampWindow&) = delete;

    // Shows the phone subscribed under the tag for the number from now on, whenever the link has it.
    void Show(const TConsoleCTILink& cti, const QString& tag, const QString& number);
    // Shows nothing; before the link's owner goes, since lamps freed later still ask what is shown.
    void Hide() { FCTI = nullptr; }

    // The name of a device call state as the lines show it.
    static QString StateName(int32_t state);

    // IBLFStatusWindowHost.
    IBLFStatusWindow* StatusWindow() override { return this; }
    // IBLFStatusWindow.
    const TCustomBLFResource* ShownResource() const override;
    void Lock() override { FLock.lock(); }
    void UnLock() override { FLock.unlock(); }
    // The lines follow the phone's calls; its features (do not disturb, forwarding) and messages are what
    // the status window's own controls show, which the headless console does not have.
    void UpdateDeviceFeatures(TCustomBLFResource* /*resource*/) override {}
    void UpdateCall(TCallDeviceSnapShot* call) override;
    void UpdateMessage(TCustomBLFResource* /*resource*/, TMessageDeviceSnapShot* /*message*/) override {}

private:
    const IConsoleLines& FUI;
    const TConsoleCTILink* FCTI = nullptr;
    QString FTag;
    QString FNumber;
    std::recursive_mutex FLock;
    // The last state printed per phone, so that a repeated report is no new line.
    std::map<QString, int32_t> FShown;
};
