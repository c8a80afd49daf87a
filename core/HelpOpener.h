#pragma once
// Opens the window's help at a help context: the Help buttons of the dialogs reach the help viewer
// through it. Registered by the window's help for its lifetime; main thread.

#include "core/ServiceRegistry.h"

#include <cstdint>

class IHelpOpener {
public:
    static constexpr const char* ServiceName = "IHelpOpener";
    class TAbsent;
    virtual ~IHelpOpener() = default;
    virtual void OpenHelpContext(int32_t context) = 0;
};

// Without the window (the text console) there is no help viewer to open.
class IHelpOpener::TAbsent final : public IHelpOpener {
public:
    void OpenHelpContext(int32_t /*context*/) override {}
};

inline void GP_OpenHelpContext(int32_t context) {
    GP_Service<IHelpOpener>().OpenHelpContext(context);
}
