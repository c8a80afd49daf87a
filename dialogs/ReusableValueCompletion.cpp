/*
 * Gives a line edit a drop-down of a field's stored values and adds newly saved text to the same
 * store, both keyed by field name.
 */
#include "dialogs/ReusableValueCompletion.h"

#include "core/ServiceRegistry.h"
#include "directory/ReusableValues.h"

#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

bool GP_OfferReusableValues(QLineEdit& edit, const QString& fieldName) {
    IReusableValues& store = GP_Service<IReusableValues>();
    if (fieldName.isEmpty() || !store.OffersValues(fieldName)) {
        // A completer the edit owns is freed by the edit.
        if (edit.completer()) edit.setCompleter(nullptr);
        return false;
    }
    QCompleter* completer = edit.completer();
    // Only a completer parented to the edit counts as one built here; another is replaced, because
    // the cast below relies on the model being a QStringListModel.
    if (!completer || completer->parent() != &edit) {
        completer = new QCompleter(&edit);
        completer->setModel(new QStringListModel(completer));
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setCompletionMode(QCompleter::PopupCompletion);
        completer->setMaxVisibleItems(5);
        edit.setCompleter(completer);
    }
    static_cast<QStringListModel*>(completer->model())->setStringList(store.Values(fieldName));
    return true;
}

void GP_StoreReusableValue(const QString& fieldName, const QString& text) {
    if (text.trimmed().isEmpty()) return;
    GP_Service<IReusableValues>().AddValue(fieldName, text);
}
