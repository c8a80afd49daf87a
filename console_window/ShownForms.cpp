#include "console_window/ShownForms.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

TShownForms::TShownForms(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

TShownForms::~TShownForms() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool TShownForms::Matches(const QWidget* widget, const QString& name) {
    return widget->isWindow() && widget->isVisible() && widget->objectName() == name;
}

bool TShownForms::Shown(const QString& name) const {
    if (const auto kept = FKept.constFind(name); kept != FKept.cend()) {
        // None shown when last asked, and no top-level widget shown or renamed since.
        if (!kept->Found) return false;
        if (kept->Form && Matches(kept->Form.data(), name)) return true;
        // The form found has gone: another form of that name may still be shown.
    }
    QWidget* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (Matches(widget, name)) {
            shown = widget;
            break;
        }
    FKept.insert(name, TKept{shown != nullptr, shown});
    return shown != nullptr;
}

bool TShownForms::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        Forget();
        // A shown form renamed may be the one asked for, or no longer the one found.
        if (type == QEvent::Show)
            connect(watched, &QObject::objectNameChanged, this, &TShownForms::Forget, Qt::UniqueConnection);
    }
    return QObject::eventFilter(watched, event);
}
