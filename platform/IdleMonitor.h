#pragma once
// Stand-in for GetLastInputInfo: when the operator last pressed a key or moved or clicked the mouse,
// on the process clock's 64-bit millisecond ticks.

#include <QObject>

#include <atomic>
#include <cstdint>

namespace platform {

class IIdleMonitor {
public:
    virtual ~IIdleMonitor() = default;
    // The tick of the last key or mouse input; false when it cannot be told.
    virtual bool LastInputTick(uint64_t& tick) const = 0;
    // The present tick on the same clock.
    virtual uint64_t NowTick() const;
};

// Watches the application's input events through an event filter on the application object, which it
// installs on first use (from the main thread). Until the first input the start of watching counts.
class TApplicationIdleMonitor final : public QObject, public IIdleMonitor {
public:
    TApplicationIdleMonitor();
    bool LastInputTick(uint64_t& tick) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::atomic<uint64_t> FLastInput;
    mutable std::atomic<bool> FInstalled{false};
};

// A monitor tests set by hand.
class TFakeIdleMonitor final : public IIdleMonitor {
public:
    bool LastInputTick(uint64_t& tick) const override;
    std::atomic<uint64_t> LastInput{0};
    std::atomic<bool> Fails{false};
};

// The process's monitor: the application monitor unless a test installed another (nullptr restores it).
IIdleMonitor& IdleMonitor();
void SetIdleMonitor(IIdleMonitor* monitor);

} // namespace platform
