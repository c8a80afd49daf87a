#pragma once
// The directory tabs a front end shows (the window's page control of directory tabs), as the session's
// directory reaches them: the new personal group action that depends on them, their count, their controls
// and their reaction to the directory database coming and going, and the selected contact's presence
// actions. Registered by the front end for its lifetime, in both contact sources; main thread, but for a
// presence change and a redraw, which the front end takes to its main thread. The text console registers
// none: it has no tabs to set up or count.

#include "core/ServiceRegistry.h"

#include <QString>

#include <cstdint>

class IDirectoryTabsInView {
public:
    static constexpr const char* ServiceName = "IDirectoryTabsInView";
    virtual ~IDirectoryTabsInView() = default;
    // Whether a new personal group may be made now: the New action's state and the new-group tab.
    virtual void SetupNewGroupAction() = 0;
    // The tabs open, the full directory's among them.
    virtual int32_t TabCount() = 0;
    // Every tab's list and search edits for the operator's logged-in state.
    virtual void SetupTabControls() = 0;
    // The directory database came up: the tabs search it again and the operator's last active tab shows;
    // it went down: the tabs empty their lists and edits.
    virtual void DatabaseConnected() = 0;
    virtual void DatabaseDisconnected() = 0;
    // A presence status of the contact changed: the presence actions follow while it is the selected
    // contact of the active tab.
    virtual void ContactPresenceChanged(const QString& contactRef) = 0;
    // A presence source was switched on or off: the active tab's list, when it has rows, is drawn again.
    virtual void RedrawActiveList() = 0;
};
