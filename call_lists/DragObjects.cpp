/*
 * Decides when a mouse move becomes a drag, which point of the row's picture sits under the mouse,
 * and which targets accept the drop. The rectangle built around the press serves twice: leaving it
 * starts the drag, and its middle gives back the press point for the hot spot. During the drag,
 * the object keeps the last tab, target and answer, so a hover test reads what the latest
 * drag-over recorded. Contact drops are judged through callbacks and remembered per target, while
 * call drops are judged from a struct of facts alone.
 */
#include "call_lists/DragObjects.h"

#include "core/ExceptionHandling.h"

#include <algorithm>

QRect GP_DragStartRect(const QPoint& press, const QSize& dragDistance) {
    // With the press at x 100 and a distance of 10, the area covers x 90 to 109, so 89 or 110 is
    // the first position outside. A zero distance makes the area empty, and then no drag starts.
    return QRect(press.x() - dragDistance.width(), press.y() - dragDistance.height(),
                 2 * dragDistance.width(), 2 * dragDistance.height());
}

bool GP_ShouldStartDrag(const TDragStartFacts& f) {
    if (f.Dragging || !f.IsDragSource || !f.LeftButtonDown || f.StartRect.isEmpty()) return false;
    if (!f.IsTabControl && !f.HasSelection) return false;
    return !f.StartRect.contains(f.Position);
}

QPoint GP_DragHotSpot(const QRect& startRect, const QRect& itemRect, bool rightToLeft) {
    // The press point: the start area reaches as far to each side of it.
    const QPoint press(startRect.x() + startRect.width() / 2, startRect.y() + startRect.height() / 2);
    const QPoint offset = press - itemRect.topLeft();
    // For a row 200 wide pressed 60 from its left edge, the right-to-left result is 140; y is not
    // mirrored.
    return rightToLeft ? QPoint(itemRect.width() - offset.x(), offset.y()) : offset;
}

TCustomDragControlObjectEX::TCustomDragControlObjectEX(TDragSource source, const QRect& itemRect,
                                                       const QRect& startRect, bool showImage,
                                                       bool rightToLeft)
    : FSource(source), FItemRect(itemRect), FHotSpot(GP_DragHotSpot(startRect, itemRect, rightToLeft)),
      FShowImage(showImage) {}

bool TCustomDragControlObjectEX::DragOverTarget(const QString& target, bool tabControl, int32_t tabAt,
                                                bool accept) {
    if (tabControl) {
        // The old index must be saved before it is overwritten, as TabChanged compares the two.
        // Over other targets both stay as they were.
        PreviousTabIndex = TabIndex;
        TabIndex = tabAt;
    }
    Accept = accept;
    LastTarget = target;
    return Accept;
}

bool TCustomDragControlObjectEX::HoverSwitchesTab(bool overTabControl, int32_t activeTab) const {
    return overTabControl && TabIndex >= 0 && TabIndex != activeTab && Accept;
}

TContactDragObject::TContactDragObject(const QRect& itemRect, const QRect& startRect, bool showImage,
                                       bool rightToLeft, const QString& sourceGroupRef,
                                       const QString& contactRef, std::vector<int32_t> groupNumbers,
                                       TContactDropRights rights)
    : TCustomDragControlObjectEX(dsDirectory, itemRect, startRect, showImage, rightToLeft),
      FSourceGroupRef(sourceGroupRef), FContactRef(contactRef), FGroupNumbers(std::move(groupNumbers)),
      FRights(std::move(rights)) {}

bool TContactDragObject::CanDrop(const QString* targetGroupRef) {
    const QString key = targetGroupRef ? *targetGroupRef : QString::fromLatin1(kDeleteContact);
    if (const auto cached = FDropCache.constFind(key); cached != FDropCache.constEnd()) return *cached;
    bool allowed = false;
    // A refusal that could not be worked out is a refusal.
    GP_CatchLogContinue("TContactDragObject.CanDrop", [&] { allowed = Judge(targetGroupRef); });
    // Refusals are kept too, so a target refused while the publisher was disconnected stays
    // refused for this drag even if the connection returns.
    FDropCache.insert(key, allowed);
    return allowed;
}

// An unassigned connection or amend callback refuses the drop, whereas an unassigned NumberInGroup
// skips the duplicate check. With no group numbers, nothing counts as a duplicate.
bool TContactDragObject::Judge(const QString* targetGroupRef) const {
    if (FSourceGroupRef.isEmpty()) return false;
    if (targetGroupRef && *targetGroupRef == QLatin1String(kFullDirectory)) return false;
    if (!FRights.ConnectedToPublisher || !FRights.ConnectedToPublisher()) return false;
    if (!FRights.AmendAllowed) return false;
    // Leaving the tabs takes the contact out of the group it came from.
    if (!targetGroupRef) return FRights.AmendAllowed(FSourceGroupRef);
    if (!FRights.AmendAllowed(*targetGroupRef)) return false;
    if (!FRights.NumberInGroup) return true;
    return std::none_of(FGroupNumbers.begin(), FGroupNumbers.end(),
                        [&](int32_t number) { return FRights.NumberInGroup(number, *targetGroupRef); });
}

bool GP_CallDropOnCurrentCallsAllowed(const TCallDropFacts& f) {
    if (!f.SourceSelected || f.ExtensionHasCurrentCall) return false;
    switch (f.Source) {
    case dsCallProgress:
        return true;
    case dsParkDevices:
        return f.ParkDeviceRetrievable;
    case dsDirectory:
        return f.DirectoryRingingDevice;
    default:
        return false;
    }
}

bool GP_CallDropOnCallProgressAllowed(const TCallDropFacts& f) {
    return f.Source == dsCurrentCalls && f.SourceSelected && f.CallConnectedOrHeldByMe && f.HoldEnabled;
}

bool GP_CallDropOnDialListAllowed(const TCallDropFacts& f) {
    if (f.Source != dsCurrentCalls || !f.SourceSelected) return false;
    return !f.DataCall && f.CallConnectedOrHeldByMe && !f.LinkedCall && f.RowDialable;
}

bool GP_CallDropOnDirectoryAllowed(const TCallDropFacts& f) {
    if (f.Source != dsCurrentCalls || !f.SourceSelected) return false;
    // This comes first because an outbound call would otherwise pass below even in state 4.
    if (f.CallStateFour || f.LinkedCall) return false;
    return (f.OutboundCall || f.HeldByMe) && f.RowDialable;
}
