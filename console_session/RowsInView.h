#pragma once
// The rows a front end shows beyond the text presence window (the window's directory list, or the list of
// the window shown over it, and its calls in progress): the status update thread asks them for the phones,
// contacts and calls that are due with every pass, and hands back what it decided for them; a changed
// contact's cells are repainted there. Registered by the front end that shows
// such rows, for its lifetime; main thread. The rows travel in a form of their own, so that the front end
// never sees the presence engine's headers.

#include "core/ServiceRegistry.h"

#include <QString>

#include <cstdint>
#include <vector>

// A shown contact row that is due, with its preferred phone's subscription data; or a shown call in
// progress that is due, with the lamp data of the number it is for.
struct TShownRow {
    QString Key;         // the contact's reference; a call's: the number it is for, trimmed
    int32_t CallID = -1; // a call's row: its id
    QString DN, RID, DDID, Tag, Driver, Partitions;
    int32_t NumberType = 0;
    bool Force = false;
    // The lamp asks for an availability check and the phone has no RID yet: the request says so.
    bool AvailabilityCheck = false;
    bool PhoneDue = false;
    // The phone is an extension without a static lamp device, not blocked; a subscription was asked for.
    bool PhoneEligible = false;
    bool PhoneRequested = false;
    // Its lamp, when it has one: the subscription state (0 unknown, 1 inactive, 2 active, 3 suspended).
    bool ResourceExists = false;
    int32_t ResourceState = 0;
    int32_t Retries = 0;
    bool OnDemandUnknown = false;
    bool AsksAvailabilityCheck = false;
};

// What a pass decided for a shown row.
struct TShownRowResult {
    QString Key;
    int32_t CallID = -1; // a call's row
    bool DecreaseRetries = false;
    bool MarkRequested = false;
    int32_t NextRefreshMS = 0;
};

class IRowsInView {
public:
    static constexpr const char* ServiceName = "IRowsInView";
    virtual ~IRowsInView() = default;

    // The shown rows that are due (all shown rows when forced).
    virtual void CollectVisibleRows(bool force, std::vector<TShownRow>& rows) = 0;
    // The shown calls in progress that are due (all shown ones when forced).
    virtual void CollectVisibleCalls(bool force, std::vector<TShownRow>& rows) = 0;
    // The presence window or the status window is showing.
    virtual bool DetailWindowsShown() const = 0;
    // Any thread: the front end's layout state (2 settled, 3 rebuilding; it asks for a pass when done).
    virtual int32_t LayoutState() const = 0;
    // The pass's decisions for the rows and calls it collected (rows gone in between are skipped).
    virtual void ApplyRefreshResults(const std::vector<TShownRowResult>& results) = 0;
    // Repaints the cells of that caption (every cell for an empty caption) of the contact's shown rows.
    virtual void RepaintContactRows(const QString& contactRef, const QString& caption) = 0;
};
