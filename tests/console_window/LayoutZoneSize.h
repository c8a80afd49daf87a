#pragma once
// What a stored layout text gives a docked panel.

#include "console_window/DockLayoutModel.h"

#include <QLatin1String>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The size the layout text gives the panel (by its dock's name) along the direction: that of the zone
// holding it among the children of the nearest split of that direction; -1 when no such split holds it.
inline int LayoutZoneSize(const QString& text, const QString& dockName, Qt::Orientation along) {
    const std::optional<TDockLayoutModel> model = TDockLayoutModel::Parse(text);
    if (!model) return -1;
    std::vector<const TDockZone*> path;
    const std::function<bool(const TDockZone&)> find = [&](const TDockZone& zone) {
        path.push_back(&zone);
        if (zone.IsPanel() && zone.PanelId() == GP_DockPanelId(dockName)) return true;
        for (const TDockZone& child : zone.Children)
            if (find(child)) return true;
        path.pop_back();
        return false;
    };
    for (const TDockSite& site : model->Sites())
        for (const TDockZone& zone : site.Zones)
            if (find(zone))
                for (size_t i = path.size() - 1; i > 0; --i)
                    if (path[i - 1]->Kind == QLatin1String(along == Qt::Horizontal ? "HORZ" : "VERT"))
                        return path[i]->Attribute(QStringLiteral("size")).toInt();
    return -1;
}
