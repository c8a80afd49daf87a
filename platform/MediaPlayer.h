#pragma once
// Stand-in for the window-less media player over the platform's media control interface: a sound file
// opened, played, stopped and closed through a media device, with the device's completion notifications.
// The device that really plays (Qt Multimedia) is given by the window; TNonVisualMediaPlayer keeps the
// open state and the one-shot wait and notify rules of each command.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {

class EMCIDeviceError : public std::runtime_error {
public:
    explicit EMCIDeviceError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

enum TMPDeviceTypes : uint8_t {
    dtAutoSelect,
    dtAVIVideo,
    dtCDAudio,
    dtDAT,
    dtDigitalVideo,
    dtMMMovie,
    dtOther,
    dtOverlay,
    dtScanner,
    dtSequencer,
    dtVCR,
    dtVideodisc,
    dtWaveAudio
};
enum TMPModes : uint8_t { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
// The notification codes of the device: successful 1, superseded 2, aborted 4, failure 8.
enum TMPNotifyValues : uint8_t { nvSuccessful, nvSuperseded, nvAborted, nvFailure };

// The device's name for a device type; empty for automatic selection (the file decides).
QString MediaDeviceTypeName(TMPDeviceTypes type);

// What the player asks of the device. Results are 0 for success or the device's error code. A command
// given notify reports its end through OnNotify later, on the main thread; given wait, it returns only
// when done.
class IMediaDevice {
public:
    virtual ~IMediaDevice() = default;
    virtual uint32_t Open(const QString& fileName, const QString& deviceType, bool shareable, bool wait,
                          bool notify) = 0;
    virtual uint32_t Close(bool wait, bool notify) = 0;
    virtual uint32_t Play(bool wait, bool notify, std::optional<int64_t> from, std::optional<int64_t> to) = 0;
    virtual uint32_t Stop(bool wait, bool notify) = 0;
    virtual uint32_t SeekToStart() = 0;
    virtual TMPModes Mode() const = 0;
    virtual int64_t Length() const = 0;
    virtual int64_t Position() const = 0;
    virtual bool CanPlay() const = 0;
    // The device's text of an error code; empty when it has none.
    virtual QString ErrorText(uint32_t code) const = 0;

    // A notified command ended (the code as TMPNotifyValues).
    std::function<void(TMPNotifyValues)> OnNotify;
};

class TNonVisualMediaPlayer {
public:
    explicit TNonVisualMediaPlayer(std::unique_ptr<IMediaDevice> device);
    // Closes an open device, waiting.
    ~TNonVisualMediaPlayer();
    TNonVisualMediaPlayer(const TNonVisualMediaPlayer&) = delete;
    TNonVisualMediaPlayer& operator=(const TNonVisualMediaPlayer&) = delete;

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    TMPDeviceTypes DeviceType() const { return FDeviceType; }
    void SetDeviceType(TMPDeviceTypes value) { FDeviceType = value; }
    bool Shareable() const { return FShareable; }
    void SetShareable(bool value) { FShareable = value; }
    bool AutoRewind() const { return FAutoRewind; }
    void SetAutoRewind(bool value) { FAutoRewind = value; }
    // One-shot values: they apply to the next command only.
    void SetWait(bool value) { FWait = value; }
    void SetNotify(bool value) { FNotify = value; }
    void SetStartPos(int64_t value) { FFrom = value; }
    void SetEndPos(int64_t value) { FTo = value; }

    // Raise EMCIDeviceError with the device's text when the device refuses.
    void Open();
    void Close();
    // Raise "No MCI device open" without an open device; return the device's result.
    uint32_t Play();
    uint32_t Stop();
    void Rewind();

    bool IsOpen() const { return FOpen; }
    TMPModes GetMode() const;
    int64_t Length() const;
    int64_t Position() const;
    bool CanPlay() const { return FCanPlay; }
    uint32_t Error() const { return FError; }
    QString ErrorMessage() const;
    TMPNotifyValues NotifyValue() const { return FNotifyValue; }

    // Raised on every notification of the device.
    std::function<void(TNonVisualMediaPlayer&)> OnNotify;

private:
    // The one-shot value if one was set (then forgotten), else the command's default.
    bool TakeWait(bool fallback);
    bool TakeNotify(bool fallback);
    void CheckOpen() const;
    void Notified(TMPNotifyValues value);

    std::unique_ptr<IMediaDevice> FDevice;
    QString FFileName;
    TMPDeviceTypes FDeviceType = dtAutoSelect;
    bool FShareable = false;
    bool FAutoRewind = true;
    std::optional<bool> FWait, FNotify;
    std::optional<int64_t> FFrom, FTo;
    bool FOpen = false;
    bool FCanPlay = false;
    uint32_t FError = 0;
    TMPNotifyValues FNotifyValue = nvSuccessful;
};

} // namespace platform
