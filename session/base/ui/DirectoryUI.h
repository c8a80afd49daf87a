#pragma once
// The directory part of the console UI port: the directory panes and the speed dial's visibility. Main
// thread.

#include "core/ServiceRegistry.h"

class IDirectoryUI {
public:
    static constexpr const char* ServiceName = "IDirectoryUI";
    class TAbsent;
    virtual ~IDirectoryUI() = default;

    virtual void SetupDirectoryPanes() = 0;
    virtual void SetupSpeedDialVisibility() = 0;
};

// No window: nothing to set up.
class IDirectoryUI::TAbsent final : public IDirectoryUI {
public:
    void SetupDirectoryPanes() override {}
    void SetupSpeedDialVisibility() override {}
};
