#pragma once
// Picking another contact from the directory for a contact: as its assistant or one of its alternates in
// the contact details form, or as a call forward destination in the status window. The forms ask the
// window to run the picker (it searches the window's directory); what they share with it is here: the
// rows of the editor's assistant and alternates lists and the rules of a pick.
//
// Main thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class QDialog;
class QTreeWidget;
class TCustomContactRepository;

enum TFormType : int32_t { ftSelectAlternate = 0, ftSelectCallFWD = 1 };

inline constexpr int32_t kAlternatePickerEdits = 6;

// What a row of the contact editor's assistant and alternates lists carries (on column 0): the stored
// item's reference, the contact it names, the contact the server holds for the item and the item's
// position there (both empty for a row not stored yet), and the item's property name.
enum TAlternateRowRole : int32_t {
    arrItemRef = 0x0100, // Qt::UserRole
    arrContactRef = 0x0101,
    arrStoredRef = 0x0102,
    arrStoredSequence = 0x0103,
    arrPropertyName = 0x0104,
};

// The section of the contact editor being picked for.
struct TAlternateItemType {
    QString Name;         // the section's caption, "Assistant" or "Alternate"
    QString PropertyName; // "ASSISTANT_CONTACT_REF" or "ALTERNATE_CONTACT_REF"
};

// A pick for the contact editor: adding a row to the target list, or replacing the contact of its
// selected row; the editor's two lists are read for the contacts they hold already.
struct TAlternatePick {
    TAlternateItemType ItemType;
    QString EditedContactRef;
    bool Add = true;
    QTreeWidget* Alternates = nullptr;
    QTreeWidget* Assistant = nullptr;
    QTreeWidget* Target = nullptr;
};

// Why the chosen contact cannot be taken; empty when it can. chosen and edited are contact references;
// assistants and alternates the contacts the editor's lists hold.
QString GP_AlternatePickerRefusal(TFormType type, const QString& chosen, const QString& edited,
                                  const QStringList& assistants, const QStringList& alternates);
// The search edits (1 to 6) emptied when the operator types into edit number changed.
QList<int32_t> GP_AlternatePickerEditsToClear(int32_t changed, bool andSearching, bool clearOnAndSearching);
// The contacts a list of the editor names, in row order.
QStringList GP_AlternateRowRefs(const QTreeWidget* list);

// The picker while it is open; nullptr otherwise.
extern QDialog* G_AlternatePickerForm;
