#pragma once
// The log collector's named message endpoint: another program of the same user can ask a running
// collection for its progress or cancel it, and the tool learns that the session ends (the session
// manager's commit request, SIGTERM) so that it can stop quietly.
//
// The endpoint is a local socket named after the window name in the user's private folder. A request is
// two 32-bit little-endian numbers: the command (first parameter) and the second parameter (0); the reply
// is one 32-bit little-endian result. Commands: 432101 (are you there), 432103 (cancel), 432104 (progress).

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

enum TActive : uint8_t { aInactive, aDeactivating, aActivating, aActive };

// One message with its parameters and the result its handler sets.
struct TMessage {
    uint32_t Msg = 0;
    uint32_t WParam = 0;
    uint32_t LParam = 0;
    uint32_t Result = 0;
};

using TOnExternalCommand = std::function<void(TMessage& message)>;
using TStrEvent = std::function<void(const QString& text)>;
using TSimpleEvent = std::function<void()>;

constexpr uint32_t kGathrelCmdHello = 432101;
constexpr uint32_t kGathrelCmdCancel = 432103;
constexpr uint32_t kGathrelCmdProgress = 432104;
constexpr uint32_t kGathrelResultAccepted = 999999;
constexpr uint32_t kGathrelResultRefused = 999998;

class TMessageHandler : public QObject {
    Q_OBJECT
public:
    TMessageHandler();
    ~TMessageHandler() override;

    // The endpoint's path once initialised; empty before.
    const QString& MyOwnHandle() const { return FMyOwnHandle; }
    bool Initialised() const { return FPrivateMSG != 0; }
    TActive Active() const { return FActive; }
    void SetActive(TActive value) { FActive = value; }
    bool Busy() const { return FBusy; }
    void SetBusy(bool value) { FBusy = value; }
    bool Suspended() const { return FSuspended; }
    void SetSuspended(bool value) { FSuspended = value; }
    uint32_t PrivateMSG() const { return FPrivateMSG; }
    const QString& WindowName() const { return FWindowName; }
    void SetWindowName(const QString& value) { FWindowName = value; }
    const QString& MessageName() const { return FMessageName; }
    void SetMessageName(const QString& value) { FMessageName = value; }

    // Opens the endpoint when both names are set and no live endpoint of that name exists (a stale one
    // left by a process that died is replaced), and starts watching for the end of the session.
    bool Initialise();
    void Activate() { FActive = aActive; }

    // The dispatch of one message, as the window procedure did it.
    void WndProc(TMessage& message);
    // The session ends: logOff when the user logs off, else the system shuts down.
    void QueryEndSession(bool logOff);

protected:
    virtual void DoPrivateMessage(TMessage&) {}
    virtual bool DoWindowsMessage(TMessage&) { return false; }
    virtual void DoException(const QString&) {}
    virtual void DoLogOn() {}
    virtual void DoLogOff() {}
    virtual void DoShutDown() {}

private:
    void AcceptClients();
    void ReadRequests(QLocalSocket* socket);
    void WatchSessionEnd();
    void StopWatchingSessionEnd();
    void ReadTermSignal();

    QString FMyOwnHandle;
    TActive FActive = aInactive;
    bool FBusy = false;
    bool FSuspended = false;
    uint32_t FPrivateMSG = 0;
    QString FWindowName;
    QString FMessageName;
    QLocalServer* FServer = nullptr;
    QSocketNotifier* FTermNotifier = nullptr;
    bool FWatchingTerm = false;
};

class TMessageReceiver : public TMessageHandler {
    Q_OBJECT
public:
    TOnExternalCommand OnWindowsMsg;
    TOnExternalCommand OnPrivateMsg;
    TStrEvent OnException;
    TSimpleEvent OnLogOn;
    TSimpleEvent OnLogOff;
    TSimpleEvent OnShutDown;

protected:
    void DoPrivateMessage(TMessage& message) override {
        if (OnPrivateMsg) OnPrivateMsg(message);
    }
    bool DoWindowsMessage(TMessage& message) override {
        if (OnWindowsMsg) OnWindowsMsg(message);
        return false;
    }
    void DoException(const QString& text) override {
        if (OnException) OnException(text);
    }
    void DoLogOn() override {
        if (OnLogOn) OnLogOn();
    }
    void DoLogOff() override {
        if (OnLogOff) OnLogOff();
    }
    void DoShutDown() override {
        if (OnShutDown) OnShutDown();
    }
};
