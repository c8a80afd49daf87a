#pragma once
// Makes a two-column (field, value) tree list editable in place: a click on a row opens an edit box, or a
// drop list for a field chosen from a list, over its value cell; Enter or leaving the editor writes the
// value back, Escape drops it; Tab and Shift+Tab go on to the next or previous field.
//
// Each row carries its field (a contact property name, or kNewContactTypeField) and two values: the one
// shown and the one stored (a list entry's key where the two differ).
//
// Main thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QLineEdit;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The field of the contact-type row.
inline const QString kNewContactTypeField = QStringLiteral("#CONTACT_TYPE");

class TListViewHelper : public QObject {
public:
    static constexpr int kFieldRole = 0x0100 + 10;  // Qt::UserRole + 10
    static constexpr int kStoredRole = 0x0100 + 11; // the stored value
    static constexpr int kValueRole = 0x0100 + 12;  // the display value (the cell may show a hint instead)

    TListViewHelper(QTreeWidget& listView, QWidget* owner);
    ~TListViewHelper() override;

    // In single-click mode a click on any row opens its editor after a short delay; otherwise only a
    // click on the row already selected does (after the double-click time).
    void SetSingleClickMode(bool on);
    int ClickDelay() const { return FClickDelay; }

    void BeginEdit(QTreeWidgetItem* row);
    void EndEdit();
    // After the open edit ends: the next (or previous) row's edit is armed. False when the focus left the
    // list instead (past the last row: to onPastLast; before the first: to the control before the list).
    bool EditNextField(bool backward);
    bool Editing() const { return FEditing; }
    // True while an edit is about to start.
    bool IsListViewEditing() const { return FClickTimer.isActive(); }
    QLineEdit& EditBox() const { return *FEditBox; }
    QListWidget& ListBox() const { return *FListBox; }
    QTreeWidgetItem* EditedRow() const { return FEditedRow; }

    // The entries offered for a list field (empty: the field is typed into).
    std::function<QStringList(const QString& field)> ListEntries;
    // The stored values of those entries, in their order (a region's or group's reference; an empty key
    // stores nothing); unassigned or shorter: an entry stores its text.
    std::function<QStringList(const QString& field)> EntryKeys;
    // A field that takes only the characters of a telephone number.
    std::function<bool(const QString& field)> NumericOnly;
    // Whether the row may be edited at all (the contact type while only one type may be added: no).
    std::function<bool(QTreeWidgetItem* row)> CanEdit;
    // The longest value of a field.
    std::function<int(const QString& field)> MaxLength;
    // The text typed into a field that offers stored values, as it is written back (the field's letter
    // case); unassigned: as typed.
    std::function<QString(const QString& field, const QString& text)> FormatEditedText;
    // A value was written back (changed: it differs from before).
    std::function<void(QTreeWidgetItem* row, bool changed)> OnValueWritten;
    // Tab past the last row.
    std::function<void()> OnPastLast;

    // Shows a row's display value in its cell (a hint for an empty row the owner marks).
    std::function<void(QTreeWidgetItem* row)> ShowValue;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void RowClicked();
    void FillList(const QString& field, const QString& current);

    QTreeWidget& FListView;
    QWidget* FOwner;
    QLineEdit* FEditBox;
    class QValidator* FNumberValidator = nullptr;
    QListWidget* FListBox;
    QTimer FClickTimer;
    QTreeWidgetItem* FEditedRow = nullptr;
    QTreeWidgetItem* FLastClickedRow = nullptr;
    int FClickDelay = 0;
    bool FSingleClickMode = false;
    bool FEditing = false;
    bool FCommit = false;
    bool FEnding = false;
};
