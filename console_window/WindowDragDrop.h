#pragma once
// Dragging rows between the main window's lists: a left press on a call list, the park list or a
// directory list remembers the list and an area around the press; leaving that area with the button still
// down starts the drag of the selected row, with a picture of it when the operator wants one. The drop
// rules of the held calls, of the active calls for held, parked and ringing calls, and of the directory
// rows for an active or a queued call live here; the park list and the queues judge their own drops.

#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QAbstractItemView;
class QDrag;
class QDropEvent;
class QMouseEvent;
class QTimer;
class QWidget;
class TCallPanels;
class TConsoleWindow;
class TCustomDragControlObjectEX;
class TDirectoryListView;
class TWindowParkPage;
struct TCallDropFacts;

class TWindowDragDrop final : public QObject {
public:
    TWindowDragDrop(TConsoleWindow& window, TCallPanels& panels, TWindowParkPage& parkPage);
    ~TWindowDragDrop() override;

    // Runs a drag to its end and says what the target did; the platform's by default. A test hands the
    // drag to its own driver.
    using TDragExecutor = std::function<Qt::DropAction(QDrag& drag)>;
    static void SetDragExecutor(TDragExecutor executor);

    // A list of another panel that takes dragged rows without being a drag source: judges the drag over
    // it from the facts of the dragged call and, with drop, takes it. True when the list takes it.
    using TListDropTarget = std::function<bool(QAbstractItemView& list, QDropEvent& event,
                                               const TCallDropFacts& facts, bool drop)>;
    void AddListDropTarget(QAbstractItemView& list, TListDropTarget target);

    // Whether a drag runs.
    bool Dragging() const { return FDragging; }
    // The dragged queued call has gone: the drag ends without a drop.
    void CancelDrag();
    // Whether the running drag was ended that way.
    bool Cancelled() const { return FCancelled; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* ListOf(QObject* viewport) const;
    // The registered drop target whose viewport that is; nullptr when none.
    QAbstractItemView* DropTargetOf(QObject* viewport) const;
    bool MousePress(QAbstractItemView& list, const QMouseEvent& event);
    bool MouseMove(QAbstractItemView& list, const QMouseEvent& event);
    void StartDrag(QAbstractItemView& list);
    void EndDrag();
    bool DragEvent(QAbstractItemView& list, QDropEvent& event);
    // A drag over the directory's tabs: resting on another tab that takes the drag opens it.
    bool TabDragEvent(QDropEvent& event);
    void HoverAction();
    TCallDropFacts Facts(const TCustomDragControlObjectEX& object) const;
    bool DropOnCurrentCalls(QDropEvent& event, const TCustomDragControlObjectEX& object, bool drop);
    bool DropOnCallProgress(QDropEvent& event, const TCustomDragControlObjectEX& object, bool drop);
    bool DropOnDirectory(QAbstractItemView& list, QDropEvent& event, const TCustomDragControlObjectEX& object,
                         bool drop);
    // A queued call dragged onto a directory row: taken while the row's number may take it; dropped, it is
    // routed from its queue to that number.
    bool RouteQueuedCall(TDirectoryListView& directory, int row, const TCustomDragControlObjectEX& object,
                         bool drop);

    TConsoleWindow& FWindow;
    TCallPanels& FPanels;
    TWindowParkPage& FParkPage;
    QRect FDragStartRect;
    QPointer<QAbstractItemView> FDragSourceControl;
    bool FDragging = false;
    bool FCancelled = false;
    QPointer<QDrag> FDrag;
    QTimer* FHover = nullptr;
    // The queued call being dragged (-1: none), marked so that its going ends the drag.
    int32_t FDraggedQueuedCall = -1;
    // The directory tab active when the drag began (-1: none), for going back to it afterwards.
    int FDirectoryTab = -1;
    std::vector<std::pair<QPointer<QAbstractItemView>, TListDropTarget>> FDropTargets;
};
