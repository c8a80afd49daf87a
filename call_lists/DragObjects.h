#pragma once
// What a drag carries between the console's lists, and the rules that decide whether a drag starts and
// where it may land. The drag object is the drag's data itself, so every list the mouse passes over reads
// the same object (where the drag began, its picture, the tab it hovers over, what a contact may be
// dropped on) and keeps what it learnt in it for the rest of the drag.

#include <QHash>
#include <QMimeData>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The list a drag began in.
enum TDragSource : uint8_t {
    dsNone,
    dsCurrentCalls,
    dsQueuedCalls,
    dsCallProgress,
    dsParkDevices,
    dsDirectory
};

// The area around a left press inside which the mouse may move without starting a drag: the system's drag
// distance to each side. Empty while no drag may start.
QRect GP_DragStartRect(const QPoint& press, const QSize& dragDistance);

// Whether a mouse move starts a drag now.
struct TDragStartFacts {
    bool Dragging = false;     // a drag runs already
    bool IsDragSource = false; // the control the left button went down on
    bool LeftButtonDown = false;
    bool HasSelection = false; // a selected row (a tab control needs none)
    bool IsTabControl = false;
    QRect StartRect; // empty: no drag may start
    QPoint Position;
};
bool GP_ShouldStartDrag(const TDragStartFacts& facts);

// The point of the dragged row's picture under the mouse: the middle of the start area relative to the
// row; right to left, measured from the row's right edge.
QPoint GP_DragHotSpot(const QRect& startRect, const QRect& itemRect, bool rightToLeft);

class TCustomDragControlObjectEX : public QMimeData {
public:
    TCustomDragControlObjectEX(TDragSource source, const QRect& itemRect, const QRect& startRect,
                               bool showImage, bool rightToLeft);

    TDragSource Source() const { return FSource; }
    const QRect& ItemRect() const { return FItemRect; }
    const QPoint& HotSpot() const { return FHotSpot; }
    // Whether the drag shows a picture of the dragged row (the operator's preference when it began).
    bool ShowImage() const { return FShowImage; }

    // The tab under the mouse at the last and at the one before (-1: none), and whether the target
    // under the mouse takes the drop.
    int32_t PreviousTabIndex = -1;
    int32_t TabIndex = -1;
    bool Accept = false;
    // The target of the last drag-over (a key the targets choose; empty: none yet).
    QString LastTarget;

    // A drag over a target: over a tab control the tab under the mouse is recorded (-1 none); the target
    // takes the drag as accept says. Returns accept.
    bool DragOverTarget(const QString& target, bool tabControl, int32_t tabAt, bool accept);
    // Whether the tab under the mouse changed since the drag-over before (a tab control judges a tab once
    // while the mouse stays on it).
    bool TabChanged() const { return TabIndex != PreviousTabIndex; }
    // Whether resting on a tab switches to it: a tab other than the active one that takes the drop.
    bool HoverSwitchesTab(bool overTabControl, int32_t activeTab) const;

private:
    TDragSource FSource;
    QRect FItemRect;
    QPoint FHotSpot;
    bool FShowImage;
};

// Whether the operator may change a directory group, and which groups a contact is already in; filled in
// by the directory when it offers groups of its own.
struct TContactDropRights {
    std::function<bool()> ConnectedToPublisher;
    std::function<bool(const QString& groupRef)> AmendAllowed;
    std::function<bool(int32_t groupNumber, const QString& groupRef)> NumberInGroup;
};

// A contact dragged from a directory list.
class TContactDragObject final : public TCustomDragControlObjectEX {
public:
    TContactDragObject(const QRect& itemRect, const QRect& startRect, bool showImage, bool rightToLeft,
                       const QString& sourceGroupRef, const QString& contactRef,
                       std::vector<int32_t> groupNumbers, TContactDropRights rights);

    const QString& SourceGroupRef() const { return FSourceGroupRef; }
    const QString& ContactRef() const { return FContactRef; }

    // Whether the contact may be dropped on the tab of that group, or, with none (the drag left the tabs),
    // removed from the group it came from. Each target is judged once per drag.
    bool CanDrop(const QString* targetGroupRef);

    static constexpr const char* kDeleteContact = "DeleteContact";
    static constexpr const char* kFullDirectory = "ALL";

private:
    bool Judge(const QString* targetGroupRef) const;

    QString FSourceGroupRef;
    QString FContactRef;
    std::vector<int32_t> FGroupNumbers;
    TContactDropRights FRights;
    QHash<QString, bool> FDropCache;
};

// ---- Where a dragged call lands -----------------------------------------------------------------------

// The call rows and lists a drop is judged on.
struct TCallDropFacts {
    TDragSource Source = dsNone;
    bool SourceSelected = false; // the source list has a selected row
    bool ExtensionHasCurrentCall = false;
    bool CallConnectedOrHeldByMe = false;
    bool DataCall = false;
    bool LinkedCall = false;
    bool CallStateFour = false; // call state 4 (a failed call)
    bool OutboundCall = false;  // call kind 2
    bool HeldByMe = false;
    bool HoldEnabled = false; // the hold action, at the moment of the drag
    bool ParkDeviceRetrievable = false;
    bool DirectoryRingingDevice = false; // the selected contact's number rings at a lamp device
    bool RowDialable = false;            // the directory row's contact has a preferred number to dial
};

// A drop onto the active calls: a held call taken back, a parked call taken back, or a call ringing at
// a contact's phone picked up; each only while the operator's phone has no current call. (Queued calls
// are judged with their own drag rules.)
bool GP_CallDropOnCurrentCallsAllowed(const TCallDropFacts& facts);
// A drop onto the held calls: the selected active call held, while holding is possible.
bool GP_CallDropOnCallProgressAllowed(const TCallDropFacts& facts);
// A drop of an active call onto a directory row: the call is transferred to the contact.
bool GP_CallDropOnDirectoryAllowed(const TCallDropFacts& facts);
// A drop of an active call onto a speed dial or a call history row (RowDialable: the row holds an entry):
// the call goes to the entry's number; a data call, a call neither talking nor held by the operator, or
// one with a consultation partner stays.
bool GP_CallDropOnDialListAllowed(const TCallDropFacts& facts);
