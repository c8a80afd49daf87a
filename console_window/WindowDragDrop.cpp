/*
 * Starts, tracks and finishes drags of call, park and directory rows by watching mouse and drag
 * events through one application-wide filter. A press records the list and a start rectangle, and
 * a move that passes the start rule builds the payload and runs the drag to its end inside
 * StartDrag. Meanwhile the same filter sends each drag event to the handler of the list or tab bar
 * under the pointer. Hovering and dropping share one handler per target, so both follow the same
 * rule. The running drag's state lives in members that StartDrag fills and EndDrag resets.
 */
#include "console_window/WindowDragDrop.h"

#include "call_handling/CallControlSupport.h"
#include "call_lists/CallListModels.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "call_lists/DragObjects.h"
#include "call_lists/ParkDevicesModel.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleActions.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/PersonalGroupTabs.h"
#include "console_window/WindowParkPage.h"
#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "directory/PhoneBLF.h"
#include "presence/BLFResource.h"
#include "presence/model/DeviceSnapShot.h"
#include "session/calls/CallsServices.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/contacts/ContactRows.h"
#include "session/messages/InvokeIDs.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyleHints>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// One executor shared by every instance, created on first use. It stays empty until
// SetDragExecutor is called, and an empty one makes StartDrag use QDrag::exec.
TWindowDragDrop::TDragExecutor& DragExecutor() {
    static TWindowDragDrop::TDragExecutor executor;
    return executor;
}

// The format under which StartDrag stores a park device's DDID as UTF-8. DropOnCurrentCalls reads
// it back to find the row, so both ends must use this same constant.
const char* const kParkDeviceMimeType = "application/x-tesmara-park-device";

// Recognises the fixed lists by object name, so renaming one of those widgets stops its drags.
// Directory lists give dsNone here; callers recognise them by their type instead.
TDragSource SourceOf(const QString& name) {
    if (name == QLatin1String("CurrentCallList")) return dsCurrentCalls;
    if (name == QLatin1String("CallList")) return dsQueuedCalls;
    if (name == QLatin1String("CallProgressListView")) return dsCallProgress;
    if (name == QLatin1String("ParkedDevicesList")) return dsParkDevices;
    return dsNone;
}

TExtensionDetails* DragExtension() {
    return GP_Service<ICallsHost>().Extension();
}

// The call ringing at the number's phone (it may be picked up); nullptr when it does not ring.
const TCallDeviceSnapShot* DragRingingCall(const TPhoneDisplayObject* number) {
    // A null number gives a null call, so callers may pass the result of a model lookup unchecked.
    // A call in any state other than dcsRingingIn is reported as none.
    const TCallDeviceSnapShot* call = number ? GP_GetBLFCurrentCall(*number) : nullptr;
    return call && call->State == dcsRingingIn ? call : nullptr;
}

// A queued call may be routed to the number while its phone's lamp is watched, in service and idle.
bool DragNumberTakesQueuedCall(const TPhoneDisplayObject* number) {
    const TCustomBLFResource* lamp = number ? number->BLFResource() : nullptr;
    // The lamp test must stay first: a null number leaves the lamp null, and the short circuit
    // then keeps the later terms from dereferencing it. A number made only of blanks counts as
    // empty.
    return lamp && lamp->IsActiveAndInService() && !GP_GetBLFCurrentCall(*number) &&
           !number->Number().trimmed().isEmpty();
}

// Climbs the parent chain to the nearest directory frame, since a list need not be its frame's
// direct child. A null list, or one outside such a frame, gives nullptr.
TDirectoryFrame* FrameOf(const QWidget* list) {
    for (QWidget* parent = list ? list->parentWidget() : nullptr; parent; parent = parent->parentWidget())
        if (auto* frame = dynamic_cast<TDirectoryFrame*>(parent)) return frame;
    return nullptr;
}

} // namespace

// Applies to drags started afterwards in any window. Passing an empty function goes back to the
// platform's own drag.
void TWindowDragDrop::SetDragExecutor(TDragExecutor executor) {
    DragExecutor() = std::move(executor);
}

// The park page is the QObject parent, so this object is destroyed with it at the latest. The
// window and the panels are held by reference and must outlive it.
TWindowDragDrop::TWindowDragDrop(TConsoleWindow& window, TCallPanels& panels, TWindowParkPage& parkPage)
    : QObject(&parkPage), FWindow(window), FPanels(panels), FParkPage(parkPage) {
    // Drags start here, never in the views themselves: a view would start its own at a distance of its
    // own choosing and carry only the row.
    for (const char* name : {"CurrentCallList", "CallList", "CallProgressListView", "ParkedDevicesList"})
        if (auto* list = qobject_cast<QAbstractItemView*>(FWindow.Part(QString::fromLatin1(name))))
            list->setDragEnabled(false);
    if (auto* progress =
            qobject_cast<QAbstractItemView*>(FWindow.Part(QStringLiteral("CallProgressListView")))) {
        // The list never gets a drop handler registered through AddListDropTarget, so its
        // acceptance is switched on here. The viewport needs it as well, because that is the
        // widget the filter sees drag events for.
        progress->setAcceptDrops(true);
        progress->viewport()->setAcceptDrops(true);
    }
    // Resting this long on a directory tab during a drag opens the tab.
    FHover = new QTimer(this);
    // Single shot, so one rest on a tab leads to at most one switch. TabDragEvent starts it again:
    // if the pointer reaches a new tab after 300 ms, the full 500 ms count from there.
    FHover->setSingleShot(true);
    FHover->setInterval(500);
    connect(FHover, &QTimer::timeout, this, [this] { HoverAction(); });
    if (auto* pages = qobject_cast<QTabWidget*>(FWindow.Part(QStringLiteral("DirectoryPageControl"))))
        pages->tabBar()->setAcceptDrops(true);
    // The lists' presses, moves and drags are seen before the lists see them, the directory's lists too,
    // which come and go with the operator's tabs.
    qApp->installEventFilter(this);
}

// qApp is null once the application object is gone, so the filter is removed only while there is
// something to remove it from.
TWindowDragDrop::~TWindowDragDrop() {
    if (qApp) qApp->removeEventFilter(this);
}

// Maps a watched object to a drag source list of this window. The filter sees every object of the
// application, so anything that is not a widget, lists of other windows, and children of a list
// other than its viewport, such as headers and scroll bars, all give nullptr.
QAbstractItemView* TWindowDragDrop::ListOf(QObject* viewport) const {
    auto* widget = qobject_cast<QWidget*>(viewport);
    auto* list = widget ? qobject_cast<QAbstractItemView*>(widget->parentWidget()) : nullptr;
    if (!list || list->viewport() != widget || list->window() != &FWindow) return nullptr;
    if (SourceOf(list->objectName()) != dsNone || dynamic_cast<TDirectoryListView*>(list)) return list;
    return nullptr;
}

void TWindowDragDrop::AddListDropTarget(QAbstractItemView& list, TListDropTarget target) {
    // Drag events reach only widgets that take drops.
    list.setAcceptDrops(true);
    list.viewport()->setAcceptDrops(true);
    // The list is kept as a QPointer, so an entry whose list has been destroyed turns null and is
    // skipped. If a list is added twice, the first entry wins, both here in the lookup and in
    // DragEvent.
    FDropTargets.emplace_back(&list, std::move(target));
}

QAbstractItemView* TWindowDragDrop::DropTargetOf(QObject* viewport) const {
    for (const auto& [list, target] : FDropTargets)
        if (list && list->viewport() == viewport) return list;
    return nullptr;
}

// Returning true keeps the event from the widget, false lets it go on as usual. Source lists are
// tried first, then registered drop targets, then the directory's tab bar.
bool TWindowDragDrop::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the application passes through here, so the types of no interest are turned
    // away before any widget lookup or cast.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    QAbstractItemView* list = ListOf(watched);
    // A registered target is no drag source, so its mouse events pass through untouched and only
    // drag events reach its handler.
    if (QAbstractItemView* target = list ? nullptr : DropTargetOf(watched)) {
        const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                          event->type() == QEvent::Drop;
        // The cast holds for all three drag types, because Qt derives its enter and move events
        // from QDropEvent.
        return drag && DragEvent(*target, *static_cast<QDropEvent*>(event));
    }
    if (!list) {
        auto* pages = qobject_cast<QTabWidget*>(FWindow.Part(QStringLiteral("DirectoryPageControl")));
        const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                          event->type() == QEvent::Drop;
        if (drag && pages && watched == pages->tabBar())
            return TabDragEvent(*static_cast<QDropEvent*>(event));
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return MousePress(*list, *static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return MouseMove(*list, *static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        // A release without a drag forgets the press area, so a later move cannot be measured
        // against an old press. During a drag the rectangle is left alone, and EndDrag clears it.
        if (!FDragging) FDragStartRect = QRect();
        return false;
    default:
        return DragEvent(*list, *static_cast<QDropEvent*>(event));
    }
}

// Only notes where a drag might begin. Buttons other than the left leave the earlier record as it
// was.
bool TWindowDragDrop::MousePress(QAbstractItemView& list, const QMouseEvent& event) {
    GP_CatchLogContinue("TConsoleForm.GeneralListMouseDown", [&] {
        if (event.button() != Qt::LeftButton) return;
        const int distance = QApplication::startDragDistance();
        // Built from the platform's start distance in viewport coordinates, the same coordinates
        // MouseMove compares with. StartDrag also hands this rectangle to the payload.
        FDragStartRect = GP_DragStartRect(event.position().toPoint(), QSize(distance, distance));
        FDragSourceControl = &list;
    });
    // The list selects the row pressed on as it always does.
    return false;
}

bool TWindowDragDrop::MouseMove(QAbstractItemView& list, const QMouseEvent& event) {
    // Collects what the start rule needs. The press must have been on this same list, so a button
    // pressed elsewhere and moved over here does not count as this list's drag.
    TDragStartFacts facts;
    facts.Dragging = FDragging;
    facts.IsDragSource = FDragSourceControl == &list;
    facts.LeftButtonDown = event.buttons() & Qt::LeftButton;
    facts.HasSelection = list.selectionModel() && list.selectionModel()->hasSelection();
    facts.StartRect = FDragStartRect;
    facts.Position = event.position().toPoint();
    if (!GP_ShouldStartDrag(facts)) return false;
    StartDrag(list);
    // StartDrag returns only when the drag is over. The move that began it is then withheld from
    // the view, which would otherwise still treat it as a move with the button down.
    return true;
}

// Works in two stages: first the payload is built, and any early return there leaves it null so
// that no drag begins; then the drag's state is set, the drag runs, and EndDrag clears up. The
// payload belongs to this method until setMimeData takes it over.
void TWindowDragDrop::StartDrag(QAbstractItemView& list) {
    std::unique_ptr<TCustomDragControlObjectEX> object;
    GP_CatchLogContinue("TConsoleForm.ListBoxStartDrag", [&] {
        const QModelIndex selected =
            list.selectionModel() ? list.selectionModel()->currentIndex() : QModelIndex();
        if (!selected.isValid()) return;
        // The dragged row's picture, clipped to the list's width.
        QRect item = list.visualRect(selected);
        // Limits the picture to what the viewport shows: in a viewport 300 wide, a row reaching
        // from -40 to 500 is cut to 0 to 299.
        item.setLeft(std::max(0, item.left()));
        item.setRight(std::min(item.right(), list.viewport()->width() - 1));
        // Without loaded preferences the picture is shown.
        const bool showImage = !G_DBUserPreferences || G_DBUserPreferences->DisplayDragImage;
        const bool rightToLeft = list.layoutDirection() == Qt::RightToLeft;
        if (auto* directory = dynamic_cast<TDirectoryListView*>(&list)) {
            const TDirectoryFrame* frame = FrameOf(directory);
            const TCustomContactRepository* contact = directory->Model().ContactAt(selected.row());
            if (!frame || !contact) return;
            object = std::make_unique<TContactDragObject>(
                item, FDragStartRect, showImage, rightToLeft, frame->GroupRef(), contact->ContactRef,
                std::vector<int32_t>{}, FWindow.DirectoryArea().ContactDropRights());
        } else {
            // MouseMove gets here only with lists that ListOf accepted, so a list that is not a
            // directory list has one of the four known names.
            const TDragSource source = SourceOf(list.objectName());
            object = std::make_unique<TCustomDragControlObjectEX>(source, item, FDragStartRect, showImage,
                                                                  rightToLeft);
            if (source == dsParkDevices) {
                QString rowText;
                const TParkDevice* device = FPanels.SelectedParkDevice(rowText);
                // No park device is selected, so the half-built payload is dropped and no drag
                // starts.
                if (!device) {
                    object.reset();
                    return;
                }
                object->setData(QString::fromLatin1(kParkDeviceMimeType), device->DDID.toUtf8());
            } else if (std::unique_ptr<QMimeData> row{list.model()->mimeData({selected})}) {
                // The call row's own data, which every list that takes calls reads.
                for (const QString& format : row->formats())
                    object->setData(format, row->data(format));
            } else {
                // A model may give no data for the row. Such a drag would carry nothing a target
                // could read, so it is given up.
                object.reset();
                return;
            }
        }
    });
    // Up to here no member has changed, so leaving needs no EndDrag.
    if (!object) return;
    auto* pages = qobject_cast<QTabWidget*>(FWindow.Part(QStringLiteral("DirectoryPageControl")));
    // Taken before the drag runs, because resting on tabs may switch pages meanwhile; -1 when
    // there is no tab control.
    FDirectoryTab = pages ? pages->currentIndex() : -1;
    auto* drag = new QDrag(&list);
    FDrag = drag;
    FCancelled = false;
    // A queued call that goes while it is dragged ends the drag.
    FDraggedQueuedCall = -1;
    if (object->Source() == dsQueuedCalls) {
        TCallListKind kind = clkQueueCalls;
        int32_t callID = -1;
        // Reads the call back from the payload just built, then looks up its row by ID. The mark
        // set on the call here is taken off again in EndDrag.
        if (GP_DraggedCall(object.get(), kind, callID))
            if (auto* call = dynamic_cast<TQueueCall*>(
                    FPanels.QueuedCalls().CallAt(FPanels.QueuedCalls().RowOf(callID)))) {
                call->Dragging = true;
                FDraggedQueuedCall = callID;
            }
    }
    if (object->ShowImage()) {
        // The item rectangle is in viewport coordinates, so the viewport is what gets grabbed.
        drag->setPixmap(list.viewport()->grab(object->ItemRect()));
        drag->setHotSpot(object->HotSpot());
    }
    // The QDrag owns the payload from here on and the local pointer is null, so everything read
    // from the payload has to come before this line.
    drag->setMimeData(object.release());
    // Must be set before the drag runs: events are handled while it is under way, and CancelDrag
    // does nothing unless this flag is set.
    FDragging = true;
    const TDragExecutor& executor = DragExecutor();
    if (executor)
        executor(*drag);
    else
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    drag->deleteLater();
    EndDrag();
}

// May be called while StartDrag is still waiting for the drag to finish. The flag goes up first,
// so drag events still arriving are refused, and the call's ID is forgotten so that EndDrag does
// not look for it. EndDrag lowers the flag again, so Cancelled() holds only until then.
void TWindowDragDrop::CancelDrag() {
    if (!FDragging) return;
    FCancelled = true;
    FDraggedQueuedCall = -1;
    if (FDrag) QDrag::cancel();
}

void TWindowDragDrop::EndDrag() {
    GP_CatchLogContinue("TConsoleForm.GeneralEndDrag", [&] {
        // The call is looked up afresh by ID, as its row may have moved or gone during the drag.
        // After CancelDrag the ID is -1 and the step is skipped.
        if (FDraggedQueuedCall >= 0)
            if (auto* call = dynamic_cast<TQueueCall*>(
                    FPanels.QueuedCalls().CallAt(FPanels.QueuedCalls().RowOf(FDraggedQueuedCall))))
                call->Dragging = false;
        FDraggedQueuedCall = -1;
        FCancelled = false;
        FDrag.clear();
        FDragging = false;
        // A rest still being timed must not open a tab once the drag is over.
        FHover->stop();
        FDragStartRect = QRect();
        FDragSourceControl.clear();
        auto* pages = qobject_cast<QTabWidget*>(FWindow.Part(QStringLiteral("DirectoryPageControl")));
        // Copied and reset first, so the member already says "none" when setCurrentIndex sends its
        // signals. If the drag began on tab 0 and resting opened tab 2, the setting brings tab 0
        // back.
        const int tab = FDirectoryTab;
        FDirectoryTab = -1;
        if (pages && tab >= 0 && tab != pages->currentIndex() && QelStartupCfg &&
            QelStartupCfg->AfterDragDropReselectOriginalDirectory)
            pages->setCurrentIndex(tab);
    });
}

// Gathers the state the drop rules judge, afresh for each drag event, because calls can change
// while the row is in the air. Facts about the row under the mouse are not known here;
// DropOnDirectory adds them.
TCallDropFacts TWindowDragDrop::Facts(const TCustomDragControlObjectEX& object) const {
    TCallDropFacts facts;
    facts.Source = object.Source();
    const TExtensionDetails* extension = DragExtension();
    facts.ExtensionHasCurrentCall = extension && extension->CurrentCall;
    TCallListKind kind = clkCurrentCalls;
    int32_t callID = -1;
    const bool call = GP_DraggedCall(&object, kind, callID);
    switch (object.Source()) {
    case dsCurrentCalls:
        // A call that has left the list is not found, so its facts keep their initial values.
        if (const TCustomCallObject* dragged =
                call ? FPanels.CurrentCalls().CallAt(FPanels.CurrentCalls().RowOf(callID)) : nullptr) {
            facts.SourceSelected = true;
            // A call the operator holds counts here just as a connected one does; HeldByMe below
            // tells the two apart.
            facts.CallConnectedOrHeldByMe =
                dragged->Status() == ICDAC_STATUS_CONNECTED || dragged->IsHeldByOperator();
            facts.DataCall = dragged->Instance == ICDAC_INSTANCE_DATA;
            facts.LinkedCall = dragged->LinkedCall() != nullptr;
            facts.CallStateFour = dragged->Status() == ICDAC_STATUS_WRAPUP;
            facts.OutboundCall = dragged->CallType() == ICDAC_TYPE_OUTBOUND;
            facts.HeldByMe = dragged->IsHeldByOperator();
        }
        break;
    case dsCallProgress:
        facts.SourceSelected = call && FPanels.CallProgress().RowOf(callID) >= 0;
        break;
    case dsParkDevices: {
        QString rowText;
        facts.SourceSelected = FPanels.SelectedParkDevice(rowText) != nullptr;
        facts.ParkDeviceRetrievable = FPanels.RetrievableParkDevice() != nullptr;
        break;
    }
    case dsDirectory:
        // The contact is read from the selected row of the list the drag began in, not from the
        // payload. If that list has been destroyed, the QPointer is null and nothing is filled in.
        if (const auto* directory = dynamic_cast<const TDirectoryListView*>(FDragSourceControl.data())) {
            const int32_t row = directory->SelectedRow();
            facts.SourceSelected = directory->Model().ContactAt(row) != nullptr;
            facts.DirectoryRingingDevice = DragRingingCall(directory->Model().NumberAt(row)) != nullptr;
        }
        break;
    default:
        break;
    }
    // Comes before the hold action is read, because the action's enabled state is itself one of
    // the facts.
    FPanels.SettleToolButtonStates();
    const QAction* hold = FWindow.Actions().Action(QStringLiteral("CallControlHoldAction"));
    facts.HoldEnabled = hold && hold->isEnabled();
    return facts;
}

bool TWindowDragDrop::DragEvent(QAbstractItemView& list, QDropEvent& event) {
    // Only payloads built by StartDrag have this type. The const is cast away because
    // DragOverTarget below records the current target in the payload.
    auto* object = dynamic_cast<TCustomDragControlObjectEX*>(const_cast<QMimeData*>(event.mimeData()));
    // Rows dragged from elsewhere, and the drops the park list and the queues judge, go their own way.
    if (!object) return false;
    // A drag whose call has gone lands nowhere.
    if (FCancelled) {
        // Ignored yet reported as handled: the source is told there is no drop here, and the
        // list's own handling does not get a chance to take it.
        event.ignore();
        return true;
    }
    const QString name = list.objectName();
    // Enter and move events only ask whether a drop would be taken; with this flag set the same
    // handler also carries it out.
    const bool drop = event.type() == QEvent::Drop;
    bool taken = false;
    if (name == QLatin1String("CurrentCallList")) {
        // Returning false leaves the event to the list itself, so neither the rules here nor the
        // payload's target record are involved.
        if (object->Source() == dsQueuedCalls) return false;
        GP_CatchLogContinue("TConsoleForm.CallsDragDrop",
                            [&] { taken = DropOnCurrentCalls(event, *object, drop); });
    } else if (name == QLatin1String("CallProgressListView")) {
        GP_CatchLogContinue("TConsoleForm.CallsDragDrop",
                            [&] { taken = DropOnCallProgress(event, *object, drop); });
    } else if (dynamic_cast<TDirectoryListView*>(&list)) {
        GP_CatchLogContinue("TDirectoryFrame.DirectoryListViewDragDrop",
                            [&] { taken = DropOnDirectory(list, event, *object, drop); });
    } else if (const auto target = std::find_if(FDropTargets.begin(), FDropTargets.end(),
                                                [&](const auto& entry) { return entry.first == &list; });
               target != FDropTargets.end()) {
        // The target logs its own failures.
        taken = target->second(list, event, Facts(*object), drop);
    } else {
        return false;
    }
    // Records the list as the latest target, with -1 for no tab. HoverAction depends on this to
    // see that the pointer has left the tabs.
    object->DragOverTarget(name, false, -1, taken);
    // The list is entered whatever it says of the spot: the moves over its rows decide.
    if (taken || event.type() == QEvent::DragEnter)
        event.acceptProposedAction();
    else
        event.ignore();
    return true;
}

// Tracks the tab under the pointer and times the rest on it. Whether the tab accepts goes only
// into the payload's record; the answer to the event depends on its type alone.
bool TWindowDragDrop::TabDragEvent(QDropEvent& event) {
    auto* object = dynamic_cast<TCustomDragControlObjectEX*>(const_cast<QMimeData*>(event.mimeData()));
    if (!object || FCancelled) return false;
    auto* pages = qobject_cast<QTabWidget*>(FWindow.Part(QStringLiteral("DirectoryPageControl")));
    GP_CatchLogContinue("TConsoleForm.DirectoryPageControlDragOver", [&] {
        // Gives -1 beside the tabs, which then counts as not accepted.
        const int tab = pages->tabBar()->tabAt(event.position().toPoint());
        // A dragged contact goes only to a tab whose group may take it; anything else may open a tab.
        bool accept = tab >= 0;
        if (auto* contact = dynamic_cast<TContactDragObject*>(object); contact && tab >= 0) {
            // A page that is not a directory frame gives null here, so it refuses a dragged
            // contact.
            const TDirectoryFrame* frame = dynamic_cast<TDirectoryFrame*>(pages->widget(tab));
            const QString group = frame ? frame->GroupRef() : QString();
            accept = frame && contact->CanDrop(&group);
        }
        object->DragOverTarget(QStringLiteral("DirectoryPageControl"), true, tab, accept);
        // Resting starts again on each new tab.
        if (object->TabChanged() || !FHover->isActive()) FHover->start();
    });
    // The tabs only open; the drop itself is a list's.
    if (event.type() == QEvent::DragEnter)
        event.acceptProposedAction();
    else
        event.ignore();
    return true;
}

void TWindowDragDrop::HoverAction() {
    GP_CatchLogContinue("TCustomDragControlObjectEX.HoverAction", [&] {
        auto* pages = qobject_cast<QTabWidget*>(FWindow.Part(QStringLiteral("DirectoryPageControl")));
        const auto* object =
            FDrag ? dynamic_cast<const TCustomDragControlObjectEX*>(FDrag->mimeData()) : nullptr;
        // The timer is not stopped when the pointer moves from the tabs onto a list, so it can
        // fire there. Checking the last target keeps the page from changing under the pointer in
        // that case.
        if (!FDragging || !pages || !object || object->LastTarget != QLatin1String("DirectoryPageControl"))
            return;
        if (object->HoverSwitchesTab(true, pages->currentIndex())) pages->setCurrentIndex(object->TabIndex);
    });
}

// Takes back a held call, retrieves a parked one or picks up a ringing one, by selecting what was
// dragged and then running the action the operator would otherwise use. While hovering it stops
// after the rule, so nothing is selected or triggered.
bool TWindowDragDrop::DropOnCurrentCalls(QDropEvent&, const TCustomDragControlObjectEX& object, bool drop) {
    if (!GP_CallDropOnCurrentCallsAllowed(Facts(object))) return false;
    if (!drop) return true;
    if (object.Source() == dsCallProgress) {
        // As a double click on the held call: it is taken back.
        TCallListKind kind = clkHeldCalls;
        int32_t callID = -1;
        GP_DraggedCall(&object, kind, callID);
        auto* progress =
            qobject_cast<QAbstractItemView*>(FWindow.Part(QStringLiteral("CallProgressListView")));
        if (!progress) return false;
        // The order matters: the retrieve action works on the selected call, so the selection
        // comes first, then the tool button state that depends on it, then the action.
        progress->setCurrentIndex(FPanels.CallProgress().index(FPanels.CallProgress().RowOf(callID)));
        progress->setFocus();
        FPanels.SetupToolButtonState();
        FPanels.RetrieveAction();
    } else if (object.Source() == dsParkDevices) {
        // As a double click on the park device dragged, which becomes the selected one again should the
        // selection have moved since the drag started.
        auto* parks = qobject_cast<QAbstractItemView*>(FWindow.Part(QStringLiteral("ParkedDevicesList")));
        if (!parks) return false;
        const QString dragged = QString::fromUtf8(object.data(QString::fromLatin1(kParkDeviceMimeType)));
        const TParkDevicesModel& devices = FPanels.ParkDevices();
        int draggedRow = -1;
        // Searches by DDID, since rows may have shifted since the drag began, and stops at the
        // first match: with devices A, B and C, dragging C gives row 2. A device no longer listed
        // leaves -1 and the drop is refused.
        for (int row = 0; row < devices.rowCount() && draggedRow < 0; ++row)
            if (const TParkDevice* device = devices.DeviceAt(row); device && device->DDID == dragged)
                draggedRow = row;
        if (draggedRow < 0) return false;
        parks->setCurrentIndex(devices.index(draggedRow));
        parks->setFocus();
        FParkPage.ParkListDoubleClick();
    } else if (object.Source() == dsDirectory) {
        // The call ringing at the contact's phone is picked up, from the directory list it was dragged
        // from; the drag over found it ringing, which is when the pick-up is offered.
        if (FDragSourceControl) FDragSourceControl->setFocus();
        if (QAction* answer = FWindow.Actions().Action(QStringLiteral("CallControlBLFAnswerAction"))) {
            // A disabled action ignores trigger, so it is enabled first.
            answer->setEnabled(true);
            answer->trigger();
        }
    }
    return true;
}

// Puts the dragged active call on hold. The call is made the current row before the button states
// are set up, so that the hold action's state refers to this call.
bool TWindowDragDrop::DropOnCallProgress(QDropEvent&, const TCustomDragControlObjectEX& object, bool drop) {
    if (!GP_CallDropOnCallProgressAllowed(Facts(object))) return false;
    if (!drop) return true;
    TCallListKind kind = clkCurrentCalls;
    int32_t callID = -1;
    GP_DraggedCall(&object, kind, callID);
    if (auto* current = qobject_cast<QAbstractItemView*>(FWindow.Part(QStringLiteral("CurrentCallList"))))
        current->setCurrentIndex(FPanels.CurrentCalls().index(FPanels.CurrentCalls().RowOf(callID)));
    FPanels.SetupToolButtonState();
    if (QAction* hold = FWindow.Actions().Action(QStringLiteral("CallControlHoldAction"));
        hold && hold->isEnabled())
        hold->trigger();
    return true;
}

// Sorts the drag by what it carries: a contact goes to the group rule, a queued call is routed, an
// active call is handed to the row's contact. Anything else is refused.
bool TWindowDragDrop::DropOnDirectory(QAbstractItemView& list, QDropEvent& event,
                                      const TCustomDragControlObjectEX& object, bool drop) {
    auto& directory = static_cast<TDirectoryListView&>(list);
    TDirectoryFrame* frame = FrameOf(&directory);
    if (auto* contact = dynamic_cast<const TContactDragObject*>(&object); contact && frame)
        return GP_DropContactOnGroup(FWindow, *const_cast<TContactDragObject*>(contact), *frame, drop);
    if (!frame || (object.Source() != dsCurrentCalls && object.Source() != dsQueuedCalls)) return false;
    // The row under the mouse becomes the selected one.
    const int row = directory.indexAt(event.position().toPoint()).row();
    // Empty space below the rows has no valid index, which gives row -1.
    if (row < 0) return false;
    // Runs while hovering too, so the selection follows the pointer. Moves within one row do not
    // select it again.
    if (directory.SelectedRow() != row) directory.SelectRow(row);
    if (object.Source() == dsQueuedCalls) return RouteQueuedCall(directory, row, object, drop);
    TCallDropFacts facts = Facts(object);
    const TPhoneDisplayObject* number = directory.Model().NumberAt(row);
    // Only the row under the mouse can tell this, so it is added after Facts. A number of blanks
    // alone is not dialable.
    facts.RowDialable = directory.Model().ContactAt(row) && number && !number->Number().trimmed().isEmpty();
    if (!GP_CallDropOnDirectoryAllowed(facts)) return false;
    if (!drop) return true;
    // As a double click on the row: the call goes to the contact.
    TCallListKind kind = clkCurrentCalls;
    int32_t callID = -1;
    GP_DraggedCall(&object, kind, callID);
    if (auto* current = qobject_cast<QAbstractItemView*>(FWindow.Part(QStringLiteral("CurrentCallList"))))
        current->setCurrentIndex(FPanels.CurrentCalls().index(FPanels.CurrentCalls().RowOf(callID)));
    directory.setFocus();
    // Set up once for the call just selected, before the row is entered, and again afterwards
    // because entering it may have changed the call's state.
    FPanels.SetupToolButtonState();
    frame->EnterOnSelected(true);
    FPanels.SetupToolButtonState();
    return true;
}

// Checks the row's number and the call on every drag event, so a phone that becomes busy during
// the drag stops taking the call, even at the moment of the drop.
bool TWindowDragDrop::RouteQueuedCall(TDirectoryListView& directory, int row,
                                      const TCustomDragControlObjectEX& object, bool drop) {
    const TCustomContactRepository* contact = directory.Model().ContactAt(row);
    const TPhoneDisplayObject* number = directory.Model().NumberAt(row);
    if (!contact || !DragNumberTakesQueuedCall(number)) return false;
    TCallListKind kind = clkQueueCalls;
    int32_t callID = -1;
    const auto* call = GP_DraggedCall(&object, kind, callID)
                           ? dynamic_cast<const TCustomCallObject*>(
                                 FPanels.QueuedCalls().CallAt(FPanels.QueuedCalls().RowOf(callID)))
                           : nullptr;
    // The call may have left its queue already; without it there is no queue to route from.
    if (!call) return false;
    if (!drop) return true;
    // The call goes from its queue straight to the contact's number; a refusal is only logged.
    const QString queue = call->DestinationUnique;
    const QString destination = number->Number().trimmed();
    const QString key = GP_GetBLFResourceKey(*number);
    const QString group = contact->RRGRef();
    TICDAgent& agent = CC_Agent();
    // A reference to the shared route-call slot, not a copy, so the request and the sender work on
    // the same variable.
    int32_t& slot = G_InvokeIDs->RouteCall;
    // The text mirrors the arguments of the call: queue Q1, call 42 and number 201 read as
    // ICDRouteCall(Q1,42,2,201,...). Keep the two in step when changing either.
    CC_SendRequest(
        "TDirectoryFrame.DirectoryListViewDragDrop",
        QStringLiteral("ICDRouteCall(%1,%2,2,%3,%4,%5)").arg(queue).arg(callID).arg(destination, key, group),
        QStringLiteral("ICDRouteCall"), slot,
        [&] { return agent.ICDRouteCall(slot, queue, callID, 2, destination, key, group); });
    return true;
}
