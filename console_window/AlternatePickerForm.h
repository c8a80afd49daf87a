#pragma once
// The alternate picker: a modal directory search in which the operator picks a contact, either as the
// assistant or an alternate of the contact being edited in the contact details form, or as the call
// forward destination of the status window. It searches the active directory tab's index with its own
// search state and shows the result in the directory style.
//
// Main thread; the searches run on the directory's search thread.

#include "dialogs/AlternatePicking.h"
#include "directory/DirectoryColumns.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class TContactSortList;
class TCustomContactRepository;
class TDirectoryListView;
class TDisplayColumn;
class TSearchInfo;
class TSearchThread;

// Where the picker searches: the active directory tab's index, search thread, sort and search columns and
// list columns.
struct TAlternatePickerSource {
    TContactSortList* SortList = nullptr;
    TSearchThread* Thread = nullptr;
    TDisplayColumn* SortColumn = nullptr;
    TDisplayColumn* DefaultSortColumn = nullptr;
    std::array<TDisplayColumn*, kAlternatePickerEdits> SearchFields{};
    std::vector<TListColumn> Columns;
    // The filter toggle is offered while logged in with in-memory search; checked from the preference.
    bool FilterOffered = false;
    bool FilterChecked = false;
    bool AndSearching = false;
    bool ClearOnAndSearching = false;
    bool EnterStartsSearch = false;
    int32_t SearchDelayMs = 0;
};

class TAlternatePickerForm : public QDialog {
public:
    explicit TAlternatePickerForm(const TAlternatePickerSource& source, QWidget* parent = nullptr);
    ~TAlternatePickerForm() override;

    // For the status window: picking the contact's call forward destination.
    void SetEnvironment(const QString& captionText, TCustomContactRepository* contact, TFormType type);
    // For the contact editor: adding a row to the target list or replacing its selected row's contact.
    void SetEnvironment(const TAlternatePick& pick);

    // The contact selected in the result list; nullptr for none.
    TCustomContactRepository* SelectedContact() const;
    // Selects the row of that contact when the result list shows it; false otherwise.
    bool SelectContact(const QString& contactRef);
    void AddButtonClick();

    QLineEdit* SearchEdit(int32_t number) const;
    TDirectoryListView& AlternateDirectoryListView() const { return *FList; }
    QPushButton* AddButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QToolButton* AlternateToggleContactsAction = nullptr;
    TFormType FormType() const { return FFormType; }

    // The target list's column texts for a chosen contact (the editor's columns).
    std::function<QStringList(const TCustomContactRepository& contact)> RowTexts;
    // The messages shown to the operator go through here (tests record them); unassigned: a message box.
    std::function<void(const QString& text)> ShowMessage;
    std::function<bool(const QString& text, const QString& caption)> AskYesNo;

protected:
    // Up and Down in a search edit move the list's selection; Escape in any but the first goes back.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Ask(const QString& text, const QString& caption);
    void SearchEditChange(int32_t number);
    void StartSearch(bool showAll);
    void ToggleFilter();
    void ColumnClicked(int32_t logical);
    void ButtonStates();
    void Tell(const QString& text);

    TAlternatePickerSource FSource;
    std::unique_ptr<TSearchInfo> FSearchInfo;
    TDirectoryListView* FList = nullptr;
    std::array<QLineEdit*, kAlternatePickerEdits> FEdits{};
    std::array<QLabel*, kAlternatePickerEdits> FLabels{};
    QTimer* FDelay = nullptr;
    TFormType FFormType = ftSelectAlternate;
    QString FEditedContactRef;
    TAlternatePick FPick;
};
