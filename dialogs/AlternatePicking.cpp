/*
 * Keeps the rules of a pick as functions without state of their own; one reads the references off
 * an editor list that another is then given to check a choice against.
 */
#include "dialogs/AlternatePicking.h"

#include "core/StringConstants.h"

#include <QTreeWidget>

static_assert(int(arrItemRef) == int(Qt::UserRole));

QDialog* G_AlternatePickerForm = nullptr;

QString GP_AlternatePickerRefusal(TFormType type, const QString& chosen, const QString& edited,
                                  const QStringList& assistants, const QStringList& alternates) {
    // An empty edited reference skips this test, so an empty choice does not count as the contact
    // itself.
    if (!edited.isEmpty() && chosen == edited)
        return type == ftSelectCallFWD ? strFWD_CANT_BE_ADDED_TO_ITSELF : strCONTACT_CANT_BE_ADDED_TO_ITSELF;
    if (type == ftSelectCallFWD) return QString();
    if (assistants.contains(chosen)) return strCONTACT_ALREADY_USED_AS_ASSISTANT;
    if (alternates.contains(chosen)) return strCONTACT_ALREADY_USED_AS_ALTERNATE;
    return QString();
}

// With changed 3 and both flags false, 1, 2, 4, 5 and 6 are cleared; with andSearching alone none;
// with both flags 4, 5 and 6.
QList<int32_t> GP_AlternatePickerEditsToClear(int32_t changed, bool andSearching, bool clearOnAndSearching) {
    QList<int32_t> cleared;
    for (int32_t number = 1; number <= kAlternatePickerEdits; ++number) {
        if (number < changed && !andSearching) cleared << number;
        if (number > changed && !(andSearching && !clearOnAndSearching)) cleared << number;
    }
    return cleared;
}

QStringList GP_AlternateRowRefs(const QTreeWidget* list) {
    QStringList refs;
    if (!list) return refs;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        refs << list->topLevelItem(row)->data(0, arrContactRef).toString();
    return refs;
}
