#pragma once
// The idle time-out of a login: the login reply starts a timer, the logout reply stops it, a record change
// sets a new time-out; each tick tells the server the operator is active when there was input since the
// tick before (or a reset was asked for).

#include <QString>

#include <cstdint>
#include <memory>

class QTimer;

// What the idle timer needs of its agent.
class IICDIdleHost {
public:
    virtual bool IdleLoggedIn() const = 0;
    // The activity request; ICDRC_SUCCESS when it was sent.
    virtual int32_t IdleSendActivity(int32_t& invokeId) = 0;
    virtual bool IdleDebugOn() const = 0;
    virtual void IdleDebug(const QString& text) = 0;

protected:
    IICDIdleHost() = default;
    ~IICDIdleHost() = default;
    IICDIdleHost(const IICDIdleHost&) = default;
    IICDIdleHost& operator=(const IICDIdleHost&) = default;
};

class TICDIdleTimer {
public:
    explicit TICDIdleTimer(IICDIdleHost& host);
    ~TICDIdleTimer();
    TICDIdleTimer(const TICDIdleTimer&) = delete;
    TICDIdleTimer& operator=(const TICDIdleTimer&) = delete;

    // Starts the ticks when logged in with a time-out, stops them otherwise.
    void Initialize(bool loggedIn);
    // One tick.
    void Process();
    // A new time-out in minutes; the same one changes nothing.
    void Reset(int32_t minutes);

    void SetTimeOut(int32_t minutes) { FTimeOut = minutes; }
    int32_t TimeOut() const { return FTimeOut; } // minutes, 0 for none
    void SetTickInterval(int32_t milliseconds) { FTickInterval = milliseconds; }
    void SetResetPending(bool value) { FResetPending = value; }
    bool Active() const;
    int Interval() const;

private:
    QString NowText() const;

    IICDIdleHost& FHost;
    std::unique_ptr<QTimer> FTimer;
    int32_t FTimeOut = 0;      // minutes
    int32_t FTickInterval = 0; // the wanted tick, milliseconds; 0 for the default
    bool FResetPending = false;
};
