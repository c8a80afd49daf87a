#include "core/gui/StandardIcons.h"

#include <QHash>
#include <QObject>

#include <algorithm>

#include <utility>

namespace {

using TKey = std::pair<const QStyle*, int>;

// Main thread only, as every style is.
QHash<TKey, QIcon>& Icons() {
    static QHash<TKey, QIcon> icons;
    return icons;
}

} // namespace

QIcon GP_StandardIcon(QStyle* style, QStyle::StandardPixmap picture) {
    if (!style) return {};
    QHash<TKey, QIcon>& icons = Icons();
    const TKey key{style, int(picture)};
    if (const auto found = icons.constFind(key); found != icons.cend()) return found.value();
    const bool known =
        std::any_of(icons.keyBegin(), icons.keyEnd(), [style](const TKey& k) { return k.first == style; });
    // A style that goes leaves its pictures, so that another made at its address reads its own.
    if (!known)
        QObject::connect(style, &QObject::destroyed, [style] {
            Icons().removeIf([style](const auto& entry) { return entry.key().first == style; });
        });
    const QIcon icon = style->standardIcon(picture);
    icons.insert(key, icon);
    return icon;
}
