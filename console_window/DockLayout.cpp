#include "console_window/DockLayout.h"

#include "core/LoggingFrontEnd.h"

#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QSet>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

namespace {

// A panel's dock. One whose content is made when first needed makes it as the dock first shows: before the
// dock and the window lay it out (setVisible), or at the latest as it shows (a dock shown with the window,
// not shown by itself).
class TPanelDock final : public QDockWidget {
public:
    using QDockWidget::QDockWidget;
    std::function<void()> BeforeFirstShow;

    void setVisible(bool visible) override {
        if (visible) MakeContent();
        QDockWidget::setVisible(visible);
    }
    void MakeContent() {
        if (BeforeFirstShow) std::exchange(BeforeFirstShow, nullptr)();
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShowToParent) MakeContent();
        return QDockWidget::event(event);
    }
};

const QString kMainSiteId = QStringLiteral("ConsoleForm.LMDDockSite1");

// The model's main site, where the panels docked in the window stand (the last of that id); nullptr
// without one.
template <class TModel> auto MainSiteOf(TModel& model) -> decltype(model.Sites().data()) {
    decltype(model.Sites().data()) main = nullptr;
    for (auto& site : model.Sites())
        if (site.Id() == kMainSiteId) main = &site;
    return main;
}
const QString kFloatingSitePrefix = QStringLiteral("ConsoleForm.FloatingSite");

bool IsSplit(const TDockZone& zone) {
    return zone.Kind == QLatin1String("HORZ") || zone.Kind == QLatin1String("VERT");
}

void LogLayoutFailure(const QString& text) {
    GP_WriteTraceLog(QStringLiteral("\"EXCEPTION\",\"GP_Set_LMD_LayoutXML\",\"") + text + QLatin1Char('"'));
}

// Drops the panel's zone from the tree; a split left with one child keeps it.
bool RemovePanelZone(std::vector<TDockZone>& zones, const QString& panelId) {
    for (auto it = zones.begin(); it != zones.end(); ++it) {
        if (it->IsPanel() && it->PanelId() == panelId) {
            zones.erase(it);
            return true;
        }
        if (RemovePanelZone(it->Children, panelId)) {
            if (it->Children.empty()) zones.erase(it);
            return true;
        }
    }
    return false;
}

TDockZone PanelZone(const QString& panelId, bool visible) {
    TDockZone zone;
    zone.SetAttribute(QStringLiteral("kind"), QStringLiteral("PANEL"));
    zone.SetAttribute(QStringLiteral("id"), panelId);
    zone.SetAttribute(QStringLiteral("visible"), visible ? QStringLiteral("1") : QStringLiteral("0"));
    return zone;
}

// A zone as the docks stand: a panel, or a split of zones side by side (HORZ) or one above the other (VERT).
// Extent is the size written for it: its bounds', or more where a panel in it is owed more than the window
// leaves it.
struct TPlacedZone {
    QString Kind;
    QString PanelId;
    QRect Bounds;
    QSize Extent;
    std::vector<TPlacedZone> Children;

    int ExtentAlong(bool row) const { return row ? Extent.width() : Extent.height(); }
};

struct TPlacedPanel {
    QString Id;
    QRect Bounds;
};

QRect BoundsOf(const std::vector<TPlacedPanel>& panels) {
    QRect bounds;
    for (const TPlacedPanel& panel : panels)
        bounds = bounds.united(panel.Bounds);
    return bounds;
}

// Splits the panels into runs that no line across the given axis cuts through; one run when none.
std::vector<std::vector<TPlacedPanel>> Runs(std::vector<TPlacedPanel> panels, Qt::Orientation along) {
    const auto start = [along](const QRect& r) { return along == Qt::Horizontal ? r.left() : r.top(); };
    const auto end = [along](const QRect& r) { return along == Qt::Horizontal ? r.right() : r.bottom(); };
    std::stable_sort(panels.begin(), panels.end(), [&](const TPlacedPanel& a, const TPlacedPanel& b) {
        return start(a.Bounds) < start(b.Bounds);
    });
    std::vector<std::vector<TPlacedPanel>> runs;
    int reach = 0;
    for (const TPlacedPanel& panel : panels) {
        if (runs.empty() || start(panel.Bounds) > reach) runs.emplace_back();
        runs.back().push_back(panel);
        reach = runs.back().size() == 1 ? end(panel.Bounds) : std::max(reach, end(panel.Bounds));
    }
    return runs;
}

// The docks' arrangement as nested splits: a row when the panels fall into columns, else a column of rows.
// Panels that overlap (tabbed) make one tab zone.
TPlacedZone PlaceZones(const std::vector<TPlacedPanel>& panels, bool rightToLeft) {
    TPlacedZone zone;
    zone.Bounds = BoundsOf(panels);
    zone.Extent = zone.Bounds.size();
    if (panels.size() == 1) {
        zone.Kind = QStringLiteral("PANEL");
        zone.PanelId = panels.front().Id;
        return zone;
    }
    for (const Qt::Orientation along : {Qt::Horizontal, Qt::Vertical}) {
        std::vector<std::vector<TPlacedPanel>> runs = Runs(panels, along);
        if (runs.size() < 2) continue;
        zone.Kind = along == Qt::Horizontal ? QStringLiteral("HORZ") : QStringLiteral("VERT");
        // Right to left, a row is written from its right end, as it was read.
        if (along == Qt::Horizontal && rightToLeft) std::reverse(runs.begin(), runs.end());
        for (const std::vector<TPlacedPanel>& run : runs)
            zone.Children.push_back(PlaceZones(run, rightToLeft));
        return zone;
    }
    zone.Kind = QStringLiteral("TABS");
    for (const TPlacedPanel& panel : panels)
        zone.Children.push_back(PlaceZones({panel}, rightToLeft));
    return zone;
}

// Raises the extents of the zones to what their panels are owed (owed: a panel's sizes, 0 where it is owed
// none), so that a panel squeezed by a window too small for the layout is written at the size it is owed,
// not at the one it was left. A split takes its children's growth along its direction and the most any
// child grew across it, its separators as they are; tabs overlap, they take the most any grew.
void RaiseToOwed(TPlacedZone& zone, const std::function<QSize(const QString&)>& owed) {
    if (zone.Kind == QLatin1String("PANEL")) {
        zone.Extent = zone.Extent.expandedTo(owed(zone.PanelId));
        return;
    }
    QSize sum(0, 0), most(0, 0);
    for (TPlacedZone& child : zone.Children) {
        RaiseToOwed(child, owed);
        const QSize grown = child.Extent - child.Bounds.size();
        sum += grown;
        most = most.expandedTo(grown);
    }
    if (zone.Kind == QLatin1String("HORZ"))
        zone.Extent += QSize(sum.width(), most.height());
    else if (zone.Kind == QLatin1String("VERT"))
        zone.Extent += QSize(most.width(), sum.height());
    else
        zone.Extent += most;
}

// Whether the zone holds a panel of the set, anywhere below it.
bool HoldsAny(const TDockZone& zone, const QSet<QString>& ids) {
    if (zone.IsPanel()) return ids.contains(zone.PanelId());
    return std::any_of(zone.Children.begin(), zone.Children.end(),
                       [&](const TDockZone& child) { return HoldsAny(child, ids); });
}

// The zones of the text that hold shown panels, a split left with one such child standing for it.
const TDockZone* ShownPart(const TDockZone& zone, const QSet<QString>& ids,
                           std::vector<const TDockZone*>* children = nullptr) {
    if (zone.IsPanel()) return ids.contains(zone.PanelId()) ? &zone : nullptr;
    std::vector<const TDockZone*> shown;
    for (const TDockZone& child : zone.Children)
        if (HoldsAny(child, ids)) shown.push_back(&child);
    if (shown.size() == 1) return ShownPart(*shown.front(), ids, children);
    if (children) *children = shown;
    return shown.empty() ? nullptr : &zone;
}

// Whether the text's zone and the docks' zone are the same tree of shown panels.
bool SameTree(const TDockZone& text, const TPlacedZone& placed, const QSet<QString>& ids) {
    std::vector<const TDockZone*> children;
    const TDockZone* part = ShownPart(text, ids, &children);
    if (!part) return false;
    if (part->IsPanel()) return placed.Kind == QLatin1String("PANEL") && placed.PanelId == part->PanelId();
    if (part->Kind != placed.Kind || children.size() != placed.Children.size()) return false;
    for (size_t i = 0; i < children.size(); ++i)
        if (!SameTree(*children[i], placed.Children[i], ids)) return false;
    return true;
}

QString FractionText(double value) {
    return QString::number(value, 'g', 15);
}

// The sizes of the docks written into the text's zones (the trees are the same): each shown child of a split
// its extent along the split and its share of it. Values that did not change stay as written.
void WriteSizes(TDockZone& text, const TPlacedZone& placed, const QSet<QString>& ids) {
    std::vector<const TDockZone*> shown;
    const TDockZone* part = ShownPart(text, ids, &shown);
    if (!part || part->IsPanel()) return;
    auto* split = const_cast<TDockZone*>(part);
    const bool row = split->Kind == QLatin1String("HORZ");
    int total = 0;
    for (const TPlacedZone& child : placed.Children)
        total += child.ExtentAlong(row);
    bool changed = false;
    for (size_t i = 0; i < shown.size(); ++i) {
        const int extent = placed.Children[i].ExtentAlong(row);
        changed = changed || shown[i]->Attribute(QStringLiteral("size")).toInt() != extent;
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        auto* child = const_cast<TDockZone*>(shown[i]);
        const int extent = placed.Children[i].ExtentAlong(row);
        if (changed && split->Kind != QLatin1String("TABS")) {
            if (child->Attribute(QStringLiteral("size")).toInt() != extent)
                child->SetAttribute(QStringLiteral("size"), QString::number(extent));
            if (total > 0) child->SetAttribute(QStringLiteral("dsize"), FractionText(double(extent) / total));
        }
        WriteSizes(*child, placed.Children[i], ids);
    }
}

// A new zone tree from the docks; the panels' own attributes (auto-hide, space zone) are kept.
TDockZone WrittenZone(const TPlacedZone& placed, const QHash<QString, TDockZone>& panels, int extent,
                      int total) {
    TDockZone zone;
    if (placed.Kind == QLatin1String("PANEL")) zone = panels.value(placed.PanelId);
    zone.Children.clear();
    zone.SetAttribute(QStringLiteral("kind"), placed.Kind);
    if (placed.Kind == QLatin1String("PANEL")) {
        zone.SetAttribute(QStringLiteral("id"), placed.PanelId);
        zone.SetAttribute(QStringLiteral("visible"), QStringLiteral("1"));
    }
    if (extent > 0) {
        zone.SetAttribute(QStringLiteral("size"), QString::number(extent));
        if (total > 0) zone.SetAttribute(QStringLiteral("dsize"), FractionText(double(extent) / total));
    }
    const bool row = placed.Kind == QLatin1String("HORZ");
    int sum = 0;
    for (const TPlacedZone& child : placed.Children)
        sum += child.ExtentAlong(row);
    for (const TPlacedZone& child : placed.Children) {
        const int childExtent = placed.Kind == QLatin1String("TABS") ? 0 : child.ExtentAlong(row);
        zone.Children.push_back(WrittenZone(child, panels, childExtent, sum));
    }
    return zone;
}

// Where the dock stands in the window along the direction: its first and last pixel.
std::pair<int, int> Span(const QWidget& window, const QDockWidget& dock, Qt::Orientation along) {
    const QRect bounds(dock.mapTo(&window, QPoint()), dock.size());
    return along == Qt::Horizontal ? std::pair(bounds.left(), bounds.right())
                                   : std::pair(bounds.top(), bounds.bottom());
}

int Along(Qt::Orientation along, const QSize& size) {
    return along == Qt::Horizontal ? size.width() : size.height();
}

void CollectPanelZones(const TDockZone& zone, QHash<QString, TDockZone>& panels) {
    if (zone.IsPanel()) panels.insert(zone.PanelId(), zone);
    for (const TDockZone& child : zone.Children)
        CollectPanelZones(child, panels);
}

} // namespace

const std::vector<TDockPanelInfo>& GP_DockPanels() {
    static const std::vector<TDockPanelInfo> panels = {
        {"ActiveCallsToolbarPanel", "Active Calls"}, {"CallHistoryPanel", "Call History"},
        {"CallsAreaBasePanel", "Queued Calls"},      {"ContactSidebarPanel", "Contact Details"},
        {"HoldQueueListPanel", "Call Progress"},     {"PanelDirectories", "Directories"},
        {"ParkDevicesPanel", "Call Park"},           {"QueueListPanel", "Queues"},
        {"SpeedDialPanel", "Speed Dials"},
    };
    return panels;
}

TDockLayout::TDockLayout(QMainWindow& window) : QObject(&window), FWindow(window) {
    FWindow.setDockOptions(QMainWindow::AllowNestedDocks | QMainWindow::AnimatedDocks);
    FWindow.setDockNestingEnabled(true);
    FWindow.installEventFilter(this);
}

bool TDockLayout::eventFilter(QObject* watched, QEvent* event) {
    // A press on the window itself, not on a panel or bar in it, is on a separator between the docks: the
    // window moves it while the button is down. A press a part of a panel leaves unanswered (a caption)
    // reaches the window too, but there a part of the window lies under it.
    if (watched == &FWindow && event->type() == QEvent::MouseButtonPress)
        if (const auto* press = static_cast<QMouseEvent*>(event);
            press->button() == Qt::LeftButton && !FWindow.childAt(press->position().toPoint()))
            FSeparatorDragged = true;
    if (watched == &FWindow && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        FSeparatorDragged = false;
    if (event->type() == QEvent::Resize) {
        if (watched == &FWindow) {
            const QSize oldWindow = std::exchange(FWindowSize, FWindow.size());
            const QHash<QDockWidget*, QSize> oldSizes = std::exchange(FSizesBeforeResize, {});
            if (oldWindow.isValid() && oldWindow != FWindowSize) GiveSpaceToSpaceZone(oldWindow, oldSizes);
        } else if (auto* dock = qobject_cast<QDockWidget*>(watched)) {
            // The window's layout resizes the panels before the window itself hears of its new size: what
            // they had is kept for it.
            const QSize old = static_cast<QResizeEvent*>(event)->oldSize();
            if (FWindowSize.isValid() && FWindow.size() != FWindowSize && old.isValid() &&
                !FSizesBeforeResize.contains(dock))
                FSizesBeforeResize.insert(dock, old);
        }
    }
    // A new reading direction arranges the rows again, mirrored; the text stays as it was.
    if (watched == &FWindow && event->type() == QEvent::LayoutDirectionChange && FModel &&
        FWindow.layoutDirection() != FArrangedDirection)
        SetLayoutText(LayoutText());
    return QObject::eventFilter(watched, event);
}

QDockWidget* TDockLayout::AddPanel(const QString& name, const QString& caption, QWidget* content) {
    auto* dock = new TPanelDock(caption, &FWindow);
    dock->setObjectName(name);
    content->setObjectName(name + QStringLiteral("Frame"));
    dock->setWidget(content);
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    FWindow.addDockWidget(Qt::LeftDockWidgetArea, dock);
    FDocks.push_back(dock);
    dock->installEventFilter(this);
    // Undocked, the panel takes its undock size (a floating site of a layout text places it after this).
    connect(dock, &QDockWidget::topLevelChanged, this, [this, dock](bool floating) {
        const QSize size = FUndockSizes.value(dock);
        if (floating && size.isValid() && dock->size() != size) dock->resize(size);
    });
    return dock;
}

void TDockLayout::MakeOnFirstShow(QDockWidget& dock, std::function<void()> make) {
    if (auto* panel = dynamic_cast<TPanelDock*>(&dock)) panel->BeforeFirstShow = std::move(make);
}

QDockWidget* TDockLayout::Dock(const QString& name) const {
    for (QDockWidget* dock : FDocks)
        if (dock->objectName() == name) return dock;
    return nullptr;
}

QDockWidget* TDockLayout::FirstDock(const TDockZone& zone) const {
    if (zone.IsPanel()) return Dock(GP_DockComponentName(zone.PanelId()));
    for (const TDockZone* child : ArrangedChildren(zone))
        if (QDockWidget* dock = FirstDock(*child)) return dock;
    return nullptr;
}

std::vector<const TDockZone*> TDockLayout::ArrangedChildren(const TDockZone& zone) const {
    std::vector<const TDockZone*> children;
    for (const TDockZone& child : zone.Children)
        children.push_back(&child);
    // Right to left, a row of panels runs from the right: the text keeps its own order.
    if (zone.Kind == QLatin1String("HORZ") && FWindow.layoutDirection() == Qt::RightToLeft)
        std::reverse(children.begin(), children.end());
    return children;
}

void TDockLayout::Arrange(const TDockZone& zone) {
    if (zone.Kind == QLatin1String("TABS")) {
        QDockWidget* first = FirstDock(zone);
        for (const TDockZone& child : zone.Children)
            if (QDockWidget* dock = FirstDock(child); dock && dock != first)
                FWindow.tabifyDockWidget(first, dock);
        return;
    }
    if (!IsSplit(zone)) return;
    const Qt::Orientation orientation = zone.Kind == QLatin1String("HORZ") ? Qt::Horizontal : Qt::Vertical;
    // The children side by side first, then each split within its own place.
    const std::vector<const TDockZone*> children = ArrangedChildren(zone);
    QList<QDockWidget*> firsts;
    QList<int> sizes;
    for (const TDockZone* child : children)
        if (QDockWidget* dock = FirstDock(*child)) {
            // A hidden panel waits in its place without taking a share of the space.
            if (!firsts.isEmpty() && child->IsPanel() &&
                child->Attribute(QStringLiteral("visible")) == QLatin1String("0")) {
                FWindow.splitDockWidget(firsts.back(), dock, orientation);
                continue;
            }
            if (!firsts.isEmpty()) FWindow.splitDockWidget(firsts.back(), dock, orientation);
            firsts << dock;
            sizes << std::max(1, child->Attribute(QStringLiteral("size")).toInt());
        }
    for (const TDockZone& child : zone.Children)
        Arrange(child);
    if (firsts.size() > 1) FWindow.resizeDocks(firsts, sizes, orientation);
}

void TDockLayout::ApplySizes() {
    if (!FModel || FArrangementChanged) return;
    const TDockSite* main = MainSiteOf(std::as_const(*FModel));
    if (!main || main->Zones.empty()) return;
    std::function<void(const TDockZone&)> apply = [&](const TDockZone& zone) {
        if (!IsSplit(zone)) return;
        QList<QDockWidget*> firsts;
        QList<int> sizes;
        for (const TDockZone* child : ArrangedChildren(zone)) {
            QDockWidget* dock = FirstDock(*child);
            if (!dock || dock->isFloating() || !dock->isVisibleTo(&FWindow)) continue;
            firsts << dock;
            sizes << std::max(1, child->Attribute(QStringLiteral("size")).toInt());
        }
        if (firsts.size() > 1)
            FWindow.resizeDocks(firsts, sizes,
                                zone.Kind == QLatin1String("HORZ") ? Qt::Horizontal : Qt::Vertical);
        for (const TDockZone& child : zone.Children)
            apply(child);
    };
    apply(main->Zones.front());
    KeepTextSizes();
}

void TDockLayout::KeepTextSizes() {
    FLayoutSizes[Qt::Horizontal].clear();
    FLayoutSizes[Qt::Vertical].clear();
    const TDockSite* main = FModel ? MainSiteOf(std::as_const(*FModel)) : nullptr;
    if (!main || main->Zones.empty()) return;
    // The panels of the zone that take its size along the direction: all but those in a split of the
    // same direction below it.
    std::function<void(const TDockZone&, Qt::Orientation, int)> owe = [&](const TDockZone& zone,
                                                                          Qt::Orientation along, int size) {
        if (zone.IsPanel()) {
            if (QDockWidget* dock = Dock(GP_DockComponentName(zone.PanelId())))
                FLayoutSizes[along].insert(dock, size);
            return;
        }
        if (IsSplit(zone) && (zone.Kind == QLatin1String("HORZ")) == (along == Qt::Horizontal)) return;
        for (const TDockZone& child : zone.Children)
            owe(child, along, size);
    };
    std::function<void(const TDockZone&)> walk = [&](const TDockZone& zone) {
        if (IsSplit(zone)) {
            const Qt::Orientation along = zone.Kind == QLatin1String("HORZ") ? Qt::Horizontal : Qt::Vertical;
            for (const TDockZone& child : zone.Children)
                if (const int size = child.Attribute(QStringLiteral("size")).toInt(); size > 0)
                    owe(child, along, size);
        }
        for (const TDockZone& child : zone.Children)
            walk(child);
    };
    walk(main->Zones.front());
}

void TDockLayout::KeepLayoutSize(QDockWidget* dock, const QSize& old) {
    if (!dock || dock->isFloating() || !old.isValid()) return;
    for (const Qt::Orientation along : {Qt::Horizontal, Qt::Vertical})
        if (Along(along, dock->size()) != Along(along, old))
            FLayoutSizes[along].insert(dock, Along(along, dock->size()));
}

void TDockLayout::ForgetLayoutSizes(QDockWidget* dock) {
    FLayoutSizes[Qt::Horizontal].remove(dock);
    FLayoutSizes[Qt::Vertical].remove(dock);
}

bool TDockLayout::ResizedByOperator() const {
    const QSize least = FWindow.minimumSize().expandedTo(FWindow.minimumSizeHint());
    return FSeparatorDragged && FWindow.size() == FWindowSize && FWindow.width() >= least.width() &&
           FWindow.height() >= least.height();
}

std::vector<QDockWidget*> TDockLayout::TabOrderedDocks() const {
    std::vector<QDockWidget*> order;
    const auto add = [&](QDockWidget* dock) {
        if (dock && !dock->isFloating() && std::find(order.begin(), order.end(), dock) == order.end())
            order.push_back(dock);
    };
    if (FArrangementChanged) {
        std::vector<TPlacedPanel> placed;
        for (QDockWidget* dock : FDocks)
            if (!dock->isFloating() && dock->isVisibleTo(&FWindow) && dock->width() > 0 && dock->height() > 0)
                placed.push_back({GP_DockPanelId(dock->objectName()),
                                  QRect(dock->mapTo(&FWindow, QPoint()), dock->size())});
        std::function<void(const TPlacedZone&)> walk = [&](const TPlacedZone& zone) {
            if (zone.Kind == QLatin1String("PANEL")) add(Dock(GP_DockComponentName(zone.PanelId)));
            for (const TPlacedZone& child : zone.Children)
                walk(child);
        };
        if (!placed.empty()) walk(PlaceZones(placed, FWindow.layoutDirection() == Qt::RightToLeft));
    }
    std::function<void(const TDockZone&)> walk = [&](const TDockZone& zone) {
        if (zone.IsPanel()) add(Dock(GP_DockComponentName(zone.PanelId())));
        for (const TDockZone& child : zone.Children)
            walk(child);
    };
    if (FModel)
        for (const TDockSite& site : FModel->Sites())
            if (site.Id() == kMainSiteId)
                for (const TDockZone& zone : site.Zones)
                    walk(zone);
    return order;
}

void TDockLayout::AssignTabOrder() {
    FTabOrderPending = false;
    FTabOrderDeferred = false;
    // The docks stand where the last change put them: the order reads their places after a change of the
    // arrangement, and a shown window has them settled for the code that follows. A window not shown yet
    // lays them out when it shows.
    if (FArrangementChanged || FWindow.isVisible())
        if (QLayout* layout = FWindow.layout()) layout->activate();
    std::vector<QDockWidget*> docks = TabOrderedDocks();
    for (QDockWidget* dock : FDocks)
        if (!dock->isFloating() && std::find(docks.begin(), docks.end(), dock) == docks.end())
            docks.push_back(dock);
    // The window's stops outside the panels come first, then each panel's own, in the order they had among
    // themselves.
    std::vector<std::vector<QWidget*>> stops(docks.size() + 1);
    int steps = 0;
    for (QWidget* widget = FWindow.nextInFocusChain(); widget && widget != &FWindow && ++steps < 100000;
         widget = widget->nextInFocusChain()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() || widget->window() != &FWindow)
            continue;
        const auto in = std::find_if(docks.begin(), docks.end(),
                                     [&](const QDockWidget* dock) { return dock->isAncestorOf(widget); });
        stops[in == docks.end() ? 0 : size_t(in - docks.begin()) + 1].push_back(widget);
    }
    // The chain starts right after the window itself, which takes part for that while: a window without
    // focus would be passed over, and a stop found already after the one before it would stay behind it.
    const Qt::FocusPolicy policy = FWindow.focusPolicy();
    FWindow.setFocusPolicy(Qt::TabFocus);
    QWidget* previous = &FWindow;
    for (const std::vector<QWidget*>& group : stops)
        for (QWidget* widget : group) {
            QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    FWindow.setFocusPolicy(policy);
}

void TDockLayout::ScheduleTabOrder() {
    if (FTabOrderPending) return;
    FTabOrderPending = true;
    QMetaObject::invokeMethod(
        this, [this] { AssignTabOrder(); }, Qt::QueuedConnection);
}

bool TDockLayout::AutoHidden(const QDockWidget* dock) const {
    if (!FModel || !dock) return false;
    const QString id = GP_DockPanelId(dock->objectName());
    // 1: in an auto-hide zone, 0: in another, -1: not below this zone.
    std::function<int(const TDockZone&)> find = [&](const TDockZone& zone) {
        const bool autoHide = zone.Attribute(QStringLiteral("autohide")) == QLatin1String("1");
        if (zone.IsPanel()) return zone.PanelId() == id ? int(autoHide) : -1;
        for (const TDockZone& child : zone.Children)
            if (const int found = find(child); found >= 0) return autoHide ? 1 : found;
        return -1;
    };
    for (const TDockSite& site : FModel->Sites())
        for (const TDockZone& zone : site.Zones)
            if (const int found = find(zone); found >= 0) return found == 1;
    return false;
}

bool TDockLayout::UsableDockZone(const QDockWidget* dock) const {
    return dock && !dock->isFloating() && dock->isVisibleTo(&FWindow) && !AutoHidden(dock);
}

QDockWidget* TDockLayout::FindSpaceZoneCandidate() const {
    for (const char* name :
         {"HoldQueueListPanel", "ParkDevicesPanel", "SpeedDialPanel", "CallsAreaBasePanel"})
        if (QDockWidget* dock = Dock(QString::fromLatin1(name)); UsableDockZone(dock)) return dock;
    return nullptr;
}

void TDockLayout::SetSpaceZone() {
    QDockWidget* zone = nullptr;
    QDockWidget* directories = Dock(QStringLiteral("PanelDirectories"));
    if (directories && !directories->isFloating() && directories->isVisibleTo(&FWindow)) {
        if (!AutoHidden(directories)) zone = directories;
    } else {
        zone = FindSpaceZoneCandidate();
    }
    if (zone) FSpaceZone = zone;
}

void TDockLayout::GiveSpaceToSpaceZone(const QSize& oldWindow, const QHash<QDockWidget*, QSize>& oldSizes) {
    if (!UsableDockZone(FSpaceZone)) return;
    const QSize newWindow = FWindow.size();
    const QSize least = FWindow.minimumSize().expandedTo(FWindow.minimumSizeHint());
    for (const Qt::Orientation along : {Qt::Horizontal, Qt::Vertical}) {
        // A window smaller than its least size (a platform may let it be) has its panels at their least
        // sizes, as at that size: only what it grows beyond is gained. A window pushed out to its least
        // size by what the panels now need (a larger font) was resized by nobody: the panels keep what
        // the layout gave them.
        int change = Along(along, newWindow) - Along(along, oldWindow);
        if (change > 0)
            change = Along(along, newWindow) - std::max(Along(along, oldWindow), Along(along, least));
        if (change == 0 || (change < 0 && Along(along, newWindow) > Along(along, oldWindow))) continue;
        FitAlong(along, change, oldSizes);
    }
}

void TDockLayout::FitAlong(Qt::Orientation along, int change, const QHash<QDockWidget*, QSize>& oldSizes) {
    QDockWidget* space = FSpaceZone;
    const int spaceLeast = Along(along, space->minimumSize().expandedTo(space->minimumSizeHint()));
    int spaceSize = Along(along, oldSizes.value(space, space->size())) + change;
    // Too small for the space zone: the panels share the loss.
    if (spaceSize < spaceLeast) return;
    const auto [spaceStart, spaceEnd] = Span(FWindow, *space, along);
    QList<QDockWidget*> docks;
    QList<int> sizes;
    // The panels beside the space zone (not in its own column or row), by where they stand: those in one
    // place share a zone, the zone is owed the most any of them is owed.
    std::map<std::pair<int, int>, std::vector<qsizetype>> beside;
    for (QDockWidget* dock : FDocks) {
        if (dock == space || dock->isFloating() || !dock->isVisibleTo(&FWindow)) continue;
        if (const auto place = Span(FWindow, *dock, along);
            place.second < spaceStart || place.first > spaceEnd)
            beside[place].push_back(docks.size());
        docks << dock;
        sizes << Along(along, oldSizes.value(dock, dock->size()));
    }
    // What the window gains goes first to the panels beside the space zone that are smaller than they are
    // owed (squeezed by a window too small for them), in the order they stand, as far as the space zone
    // keeps its least size; the space zone takes the rest.
    int room = change > 0 ? std::min(change, spaceSize - spaceLeast) : 0;
    for (const auto& [place, members] : beside) {
        int owed = 0;
        for (const qsizetype i : members)
            owed = std::max(owed, FLayoutSizes[along].value(docks[i], 0) - sizes[i]);
        const int given = std::min(owed, room);
        if (given <= 0) continue;
        room -= given;
        spaceSize -= given;
        for (const qsizetype i : members)
            sizes[i] += given;
    }
    // The space zone last: the splits that hold it take its size over that of the panels beside it.
    docks << space;
    sizes << spaceSize;
    FWindow.resizeDocks(docks, sizes, along);
}

void TDockLayout::ResizeZones(const QList<QDockWidget*>& docks, const QList<int>& sizes,
                              Qt::Orientation along) {
    QDockWidget* space = FSpaceZone;
    const bool spaceUsable = UsableDockZone(space) && !docks.contains(space);
    const auto [spaceStart, spaceEnd] = spaceUsable ? Span(FWindow, *space, along) : std::pair(0, -1);
    int change = 0;
    for (qsizetype i = 0; i < docks.size() && i < sizes.size(); ++i) {
        FLayoutSizes[along].insert(docks[i], sizes[i]);
        const QDockWidget* dock = docks[i];
        if (!spaceUsable || dock->isFloating() || !dock->isVisibleTo(&FWindow)) continue;
        // A panel in the space zone's own column (or row) takes its size with it.
        const auto [start, end] = Span(FWindow, *dock, along);
        if (end < spaceStart || start > spaceEnd) change += sizes[i] - Along(along, dock->size());
    }
    // Room given back goes to the space zone, the other panels keeping their sizes.
    if (change < 0) {
        QList<QDockWidget*> all;
        QList<int> allSizes;
        for (QDockWidget* dock : FDocks)
            if (dock != space && !docks.contains(dock) && !dock->isFloating() &&
                dock->isVisibleTo(&FWindow)) {
                all << dock;
                allSizes << Along(along, dock->size());
            }
        all << docks << space;
        allSizes << sizes << Along(along, space->size()) - change;
        FWindow.resizeDocks(all, allSizes, along);
        return;
    }
    FWindow.resizeDocks(docks, sizes, along);
}

void TDockLayout::PlaceFloating(const TDockSite& site) {
    std::vector<const TDockZone*> panels;
    std::function<void(const TDockZone&)> collect = [&](const TDockZone& zone) {
        if (zone.IsPanel()) panels.push_back(&zone);
        for (const TDockZone& child : zone.Children)
            collect(child);
    };
    for (const TDockZone& zone : site.Zones)
        collect(zone);
    const QRect bounds(
        site.Attribute(QStringLiteral("left")).toInt(), site.Attribute(QStringLiteral("top")).toInt(),
        site.Attribute(QStringLiteral("width")).toInt(), site.Attribute(QStringLiteral("height")).toInt());
    int offset = 0;
    for (const TDockZone* zone : panels) {
        QDockWidget* dock = Dock(GP_DockComponentName(zone->PanelId()));
        if (!dock) continue;
        dock->setFloating(true);
        if (bounds.width() > 0 && bounds.height() > 0) dock->setGeometry(bounds.translated(offset, offset));
        offset += 24;
        dock->setVisible(zone->Attribute(QStringLiteral("visible")) != QLatin1String("0"));
    }
}

bool TDockLayout::SetLayoutText(const QString& text, bool tabOrderLater) {
    QString error;
    std::optional<TDockLayoutModel> model = TDockLayoutModel::Parse(text, &error);
    const TDockSite* main = model ? MainSiteOf(std::as_const(*model)) : nullptr;
    if (!model || !main || main->Zones.empty()) {
        LogLayoutFailure(model ? QStringLiteral("No main dock site") : error);
        return false;
    }
    // The panels the text places are measured as they are arranged: one whose content is made when first
    // shown has it made first.
    for (QDockWidget* dock : FDocks)
        if (auto* panel = dynamic_cast<TPanelDock*>(dock);
            panel && model->FindPanel(GP_DockPanelId(dock->objectName())))
            panel->MakeContent();
    const bool updates = FWindow.updatesEnabled();
    FWindow.setUpdatesEnabled(false);
    for (QDockWidget* dock : FDocks) {
        dock->setFloating(false);
        FWindow.removeDockWidget(dock);
    }
    const TDockZone& root = main->Zones.front();
    FArrangedDirection = FWindow.layoutDirection();
    if (QDockWidget* first = FirstDock(root)) {
        FWindow.addDockWidget(Qt::LeftDockWidgetArea, first);
        first->show();
    }
    // Every dock is in the site while it is split, and shown; the zones' visibility comes last.
    std::function<void(const TDockZone&)> showAll = [&](const TDockZone& zone) {
        if (zone.IsPanel())
            if (QDockWidget* dock = Dock(GP_DockComponentName(zone.PanelId()))) dock->show();
        for (const TDockZone& child : zone.Children)
            showAll(child);
    };
    Arrange(root);
    showAll(root);
    // Panels the text does not place wait, hidden, at the site's edge.
    for (QDockWidget* dock : FDocks)
        if (!model->FindPanel(GP_DockPanelId(dock->objectName()))) {
            FWindow.addDockWidget(Qt::RightDockWidgetArea, dock);
            dock->hide();
        }
    for (const TDockSite& site : model->Sites())
        if (&site != main) PlaceFloating(site);
    std::function<void(const TDockZone&)> applyVisible = [&](const TDockZone& zone) {
        if (zone.IsPanel())
            if (QDockWidget* dock = Dock(GP_DockComponentName(zone.PanelId())))
                dock->setVisible(zone.Attribute(QStringLiteral("visible")) != QLatin1String("0"));
        for (const TDockZone& child : zone.Children)
            applyVisible(child);
    };
    applyVisible(root);
    FWindow.setUpdatesEnabled(updates);
    FModel = std::move(model);
    FArrangementChanged = false;
    KeepTextSizes();
    SetSpaceZone();
    if (!tabOrderLater) {
        AssignTabOrder();
    } else if (!FTabOrderDeferred) {
        FTabOrderDeferred = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FTabOrderDeferred) AssignTabOrder();
            },
            Qt::QueuedConnection);
    }
    return true;
}

void TDockLayout::ReadBackMainSite(TDockLayoutModel& model) {
    TDockSite* main = MainSiteOf(model);
    if (!main || main->Zones.empty()) return;
    std::vector<TPlacedPanel> placed;
    QSet<QString> ids;
    for (QDockWidget* dock : FDocks)
        if (!dock->isFloating() && dock->isVisibleTo(&FWindow) && dock->width() > 0 && dock->height() > 0) {
            const QString id = GP_DockPanelId(dock->objectName());
            placed.push_back({id, QRect(dock->mapTo(&FWindow, QPoint()), dock->size())});
            ids.insert(id);
        }
    if (placed.empty()) return;
    const bool rightToLeft = FWindow.layoutDirection() == Qt::RightToLeft;
    TPlacedZone arranged = PlaceZones(placed, rightToLeft);
    // A panel smaller than it is owed was squeezed by the window, not by the operator (a size he gave a
    // panel by hand is the one it is owed): it is written at the size it is owed.
    RaiseToOwed(arranged, [this](const QString& id) {
        QDockWidget* dock = Dock(GP_DockComponentName(id));
        return QSize(FLayoutSizes[Qt::Horizontal].value(dock, 0), FLayoutSizes[Qt::Vertical].value(dock, 0));
    });
    TDockZone& root = main->Zones.front();
    if (SameTree(root, arranged, ids)) {
        WriteSizes(root, arranged, ids);
        return;
    }
    // Panels moved within the site: the tree is written anew; the hidden panels keep their zones' values
    // and wait at the end of the outer split.
    QHash<QString, TDockZone> panels;
    CollectPanelZones(root, panels);
    TDockZone written = WrittenZone(arranged, panels, 0, 0);
    if (written.IsPanel()) {
        TDockZone outer;
        outer.SetAttribute(QStringLiteral("kind"), QStringLiteral("HORZ"));
        outer.Children.push_back(std::move(written));
        written = std::move(outer);
    }
    std::function<void(const TDockZone&)> keepHidden = [&](const TDockZone& zone) {
        if (zone.IsPanel() && !ids.contains(zone.PanelId())) {
            TDockZone hidden = zone;
            hidden.SetAttribute(QStringLiteral("visible"), QStringLiteral("0"));
            written.Children.push_back(std::move(hidden));
        }
        for (const TDockZone& child : zone.Children)
            keepHidden(child);
    };
    keepHidden(root);
    root = std::move(written);
    model.SetRestructured();
}

void TDockLayout::ReadBack(TDockLayoutModel& model) {
    for (QDockWidget* dock : FDocks) {
        const QString id = GP_DockPanelId(dock->objectName());
        const bool visible = dock->isVisibleTo(&FWindow) || (dock->isFloating() && !dock->isHidden());
        TDockSite* site = nullptr;
        TDockZone* zone = model.FindPanel(id, &site);
        // A panel the text does not place stays out of it while hidden.
        if (!zone && !visible) continue;
        const bool inFloatingSite = site && site->Id() != kMainSiteId;
        if (zone && inFloatingSite == dock->isFloating()) {
            // A zone without the attribute is a shown one.
            const bool stored = zone->Attribute(QStringLiteral("visible")) != QLatin1String("0");
            if (stored != visible)
                zone->SetAttribute(QStringLiteral("visible"),
                                   visible ? QStringLiteral("1") : QStringLiteral("0"));
            if (inFloatingSite) {
                const QRect bounds = dock->geometry();
                site->SetAttribute(QStringLiteral("left"), QString::number(bounds.left()));
                site->SetAttribute(QStringLiteral("top"), QString::number(bounds.top()));
                site->SetAttribute(QStringLiteral("width"), QString::number(bounds.width()));
                site->SetAttribute(QStringLiteral("height"), QString::number(bounds.height()));
            }
            continue;
        }
        // The panel moved between the main site and a floating one: the arrangement is written anew.
        model.SetRestructured();
        auto& sites = model.Sites();
        for (TDockSite& each : sites)
            RemovePanelZone(each.Zones, id);
        sites.erase(
            std::remove_if(sites.begin(), sites.end(),
                           [](const TDockSite& s) { return s.Id() != kMainSiteId && s.Zones.empty(); }),
            sites.end());
        if (dock->isFloating()) {
            int number = 1;
            while (std::any_of(sites.begin(), sites.end(), [&](const TDockSite& s) {
                return s.Id() == kFloatingSitePrefix + QString::number(number);
            }))
                ++number;
            TDockSite floating;
            floating.SetAttribute(QStringLiteral("id"), kFloatingSitePrefix + QString::number(number));
            const QRect bounds = dock->geometry();
            floating.SetAttribute(QStringLiteral("left"), QString::number(bounds.left()));
            floating.SetAttribute(QStringLiteral("top"), QString::number(bounds.top()));
            floating.SetAttribute(QStringLiteral("width"), QString::number(bounds.width()));
            floating.SetAttribute(QStringLiteral("height"), QString::number(bounds.height()));
            floating.Zones.push_back(PanelZone(id, visible));
            sites.push_back(std::move(floating));
        } else {
            for (TDockSite& each : sites)
                if (each.Id() == kMainSiteId) {
                    if (each.Zones.empty()) {
                        TDockZone root;
                        root.SetAttribute(QStringLiteral("kind"), QStringLiteral("HORZ"));
                        each.Zones.push_back(root);
                    }
                    TDockZone panel = PanelZone(id, visible);
                    const bool horizontal = each.Zones.front().Kind == QLatin1String("HORZ");
                    panel.SetAttribute(QStringLiteral("size"),
                                       QString::number(horizontal ? dock->width() : dock->height()));
                    each.Zones.front().Children.push_back(std::move(panel));
                }
        }
    }
}

QString TDockLayout::LayoutText() {
    if (!FModel) {
        // Nothing set yet: the docks as they stand, side by side.
        TDockSite main;
        main.SetAttribute(QStringLiteral("id"), kMainSiteId);
        TDockZone root;
        root.SetAttribute(QStringLiteral("kind"), QStringLiteral("HORZ"));
        main.Zones.push_back(root);
        std::vector<TDockSite> sites;
        sites.push_back(std::move(main));
        FModel = TDockLayoutModel::FromSites(std::move(sites));
    }
    ReadBack(*FModel);
    if (FArrangementChanged) ReadBackMainSite(*FModel);
    return FModel->Text();
}

void TDockLayout::SetMultiWindowMode(bool value, const std::function<bool(const QString&)>& canUndock) {
    FMultiWindow = value;
    QMainWindow::DockOptions options = QMainWindow::AllowNestedDocks | QMainWindow::AnimatedDocks;
    if (value) options |= QMainWindow::AllowTabbedDocks;
    FWindow.setDockOptions(options);
    for (QDockWidget* dock : FDocks) {
        QDockWidget::DockWidgetFeatures features = dock->features() & QDockWidget::DockWidgetClosable;
        if (value && canUndock && canUndock(dock->objectName()))
            features |= QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
        dock->setFeatures(features);
        // Back to the site when the panel may no longer float.
        if (dock->isFloating() && !(features & QDockWidget::DockWidgetFloatable)) dock->setFloating(false);
    }
}

void TDockLayout::SetClosable(const QString& name, bool closable) {
    if (QDockWidget* dock = Dock(name))
        dock->setFeatures(closable ? dock->features() | QDockWidget::DockWidgetClosable
                                   : dock->features() & ~QDockWidget::DockWidgetClosable);
}

void TDockLayout::DockBack(const QString& name) {
    if (QDockWidget* dock = Dock(name); dock && dock->isFloating()) dock->setFloating(false);
}

void TDockLayout::KeepUndockSize(QDockWidget* dock) {
    if (!dock || dock->isFloating() || !dock->isVisibleTo(&FWindow) || dock->size().isEmpty()) return;
    FUndockSizes.insert(dock, dock->size());
}

bool TDockLayout::Floating(const QString& name) const {
    const QDockWidget* dock = Dock(name);
    return dock && dock->isFloating();
}
