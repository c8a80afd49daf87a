#pragma once
// The presence part of the console UI port: the cells that show a monitored phone (a busy lamp field
// resource), repainted when its state changes. Main thread.

#include "core/ServiceRegistry.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The cells a change of one monitored phone touches: the window repaints exactly these rows, in every
// open list that shows them, and refreshes whatever else shows that phone (the contact side bar, the
// presence and status windows, the action states of a selected row).
struct TBLFRepaint {
    // The display column: "Phone Status Icon" or "Whisper Page Icon".
    QString ColumnKey;
    // Directory rows by number reference, calls-in-progress rows by call id, and the parked-devices entry
    // by the park device's unique reference (empty: none).
    QStringList NumberRefs;
    std::vector<int32_t> CallIDs;
    QString ParkDeviceRef;
};

class IPresenceUI {
public:
    static constexpr const char* ServiceName = "IPresenceUI";
    class TAbsent;
    virtual ~IPresenceUI() = default;

    // Repaints the cells of the rows that show a monitored phone whose state changed.
    virtual void RepaintBLFCells(const TBLFRepaint& cells) = 0;
};

// No window: nothing to repaint.
class IPresenceUI::TAbsent final : public IPresenceUI {
public:
    void RepaintBLFCells(const TBLFRepaint& /*cells*/) override {}
};
