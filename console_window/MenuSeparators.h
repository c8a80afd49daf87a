#pragma once
// Separators of a menu or tool bar shown only where they separate: never first or last, never two without
// a visible entry between them.

#include <QList>

class QAction;
class QWidget;

void GP_UpdateSeparators(const QList<QAction*>& entries);
// Runs the rule on every menu of the window each time it is about to show.
void GP_TidySeparatorsBeforeShow(QWidget& window);
