/*
 * Recomputes which separators of an entry list are visible, and does so for each menu found in a
 * window whenever that menu is about to open.
 */
#include "console_window/MenuSeparators.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

void GP_UpdateSeparators(const QList<QAction*>& entries) {
    bool pending = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QAction* entry = entries[i];
        if (!entry->isSeparator()) {
            if (entry->isVisible()) pending = false;
            continue;
        }
        if (pending) {
            entry->setVisible(false);
        } else {
            bool before = false;
            for (qsizetype j = 0; j < i && !before; ++j)
                before = !entries[j]->isSeparator() && entries[j]->isVisible();
            bool after = false;
            for (qsizetype j = i + 1; j < entries.size() && !after; ++j)
                after = !entries[j]->isSeparator() && entries[j]->isVisible();
            entry->setVisible(before && after);
        }
        // Set even after hiding one: in A, separator, separator, B the first is shown and the
        // second hidden, until a visible entry clears the flag.
        pending = true;
    }
}

void GP_TidySeparatorsBeforeShow(QWidget& window) {
    for (QMenu* menu : window.findChildren<QMenu*>())
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { GP_UpdateSeparators(menu->actions()); });
}
