/*
 * Keeps style icons after the first request, in two ways. GP_StandardIcon holds one table shared
 * by all callers, keyed by style and picture, whose entries go when their style is destroyed.
 * TKeptButtonPicturesStyle keeps five button pictures inside the style itself, and
 * GP_KeepButtonPictures installs it, which has to happen before the first widget is made.
 */
#include "core/gui/StandardIcons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QObject>
#include <QStyleOption>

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
    // A style without entries is new here and gets its one destroyed handler; this must be checked
    // before the insert below.
    const bool known =
        std::any_of(icons.keyBegin(), icons.keyEnd(), [style](const TKey& k) { return k.first == style; });
    // A style that goes leaves its pictures, so that another made at its address reads its own.
    if (!known)
        QObject::connect(style, &QObject::destroyed, [style] {
            // The style is half destroyed by now, so its pointer is compared and not used.
            Icons().removeIf([style](const auto& entry) { return entry.key().first == style; });
        });
    const QIcon icon = style->standardIcon(picture);
    icons.insert(key, icon);
    return icon;
}

TKeptButtonPicturesStyle::TKeptButtonPicturesStyle(const QString& key) : QProxyStyle(key) {}

QIcon TKeptButtonPicturesStyle::standardIcon(StandardPixmap picture, const QStyleOption* option,
                                             const QWidget* widget) const {
    switch (picture) {
    case SP_TitleBarNormalButton:
    case SP_TitleBarCloseButton:
    case SP_DockWidgetCloseButton:
    case SP_ToolBarHorizontalExtensionButton:
    case SP_ToolBarVerticalExtensionButton:
        break;
    default:
        return QProxyStyle::standardIcon(picture, option, widget);
    }
    // The style reads the direction from the option, or from the application without one.
    const bool rightToLeft = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
    // Doubling leaves the lowest bit for the direction: picture 3 is key 6 left to right and 7
    // right to left.
    const int key = int(picture) * 2 + int(rightToLeft);
    if (const auto found = FPictures.constFind(key); found != FPictures.cend()) return found.value();
    const QIcon icon = QProxyStyle::standardIcon(picture, option, widget);
    FPictures.insert(key, icon);
    return icon;
}

void GP_KeepButtonPictures() {
    if (!qApp) return;
    QStyle* style = QApplication::style();
    if (!style || dynamic_cast<TKeptButtonPicturesStyle*>(style) ||
        style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0 ||
        !QApplication::allWidgets().isEmpty())
        return;
    // The proxy builds its own base from the name, so it does not lean on the style object being
    // replaced.
    QApplication::setStyle(new TKeptButtonPicturesStyle(style->name()));
}
