#include "console_window/DockLayout.h"

#include "core/LoggingFrontEnd.h"

#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>

#include <algorithm>

namespace {

const QString kMainSiteId = QStringLiteral("ConsoleForm.LMDDockSite1");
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
    // A new reading direction arranges the rows again, mirrored; the text stays as it was.
    if (watched == &FWindow && event->type() == QEvent::LayoutDirectionChange && FModel &&
        FWindow.layoutDirection() != FArrangedDirection)
        SetLayoutText(LayoutText());
    return QObject::eventFilter(watched, event);
}

QDockWidget* TDockLayout::AddPanel(const QString& name, const QString& caption, QWidget* content) {
    auto* dock = new QDockWidget(caption, &FWindow);
    dock->setObjectName(name);
    content->setObjectName(name + QStringLiteral("Frame"));
    dock->setWidget(content);
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    FWindow.addDockWidget(Qt::LeftDockWidgetArea, dock);
    FDocks.push_back(dock);
    return dock;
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
            if (!firsts.isEmpty()) FWindow.splitDockWidget(firsts.back(), dock, orientation);
            firsts << dock;
            sizes << std::max(1, child->Attribute(QStringLiteral("size")).toInt());
        }
    for (const TDockZone& child : zone.Children)
        Arrange(child);
    if (firsts.size() > 1) FWindow.resizeDocks(firsts, sizes, orientation);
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

bool TDockLayout::SetLayoutText(const QString& text) {
    QString error;
    std::optional<TDockLayoutModel> model = TDockLayoutModel::Parse(text, &error);
    const TDockSite* main = nullptr;
    if (model)
        for (const TDockSite& site : model->Sites())
            if (site.Id() == kMainSiteId) main = &site;
    if (!model || !main || main->Zones.empty()) {
        LogLayoutFailure(model ? QStringLiteral("No main dock site") : error);
        return false;
    }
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
    return true;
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

bool TDockLayout::Floating(const QString& name) const {
    const QDockWidget* dock = Dock(name);
    return dock && dock->isFloating();
}
