#pragma once
// The alternates of one name field of a contact (first name, last name or department): alternate
// spellings that the directory search also matches. The operator adds, replaces and deletes them here;
// the caller's working and removed lists change only when the dialog closes with OK after a change.
//
// Main thread.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// One keyword-like entry of a contact (a keyword or an alternate name): the text the operator sees, the
// value last known on the server and the item that stores it (none for an entry not stored yet).
struct TWorkingKeyword {
    QString Text;
    QString StoredValue;
    QString ItemRef;
    QString PropertyName;
    // The position the server holds the stored entry at (its sequence); 0 for a new entry.
    int32_t StoredSequence = 0;
};
using TWorkingKeywords = std::vector<std::unique_ptr<TWorkingKeyword>>;

class TAlternatesForm : public QDialog {
public:
    explicit TAlternatesForm(QWidget* parent = nullptr);
    ~TAlternatesForm() override;

    // Must be called before the dialog is shown. working holds the entries (of any property; those of
    // propertyName are edited), removed receives the stored entries deleted here, on OK.
    void SetEnvironment(TWorkingKeywords& working, TWorkingKeywords& removed, bool readOnly,
                        const QString& propertyName, const QString& fieldCaption, const QString& mainValue);

    // The most alternates one field may have.
    void SetMaxAlternates(int32_t count) { FMaxAlternates = count; }

    void AddButtonClick();
    void ReplaceButtonClick();
    void DeleteButtonClick();
    void OKButtonClick();

    QListWidget& AlternatesListBox() const { return *FList; }
    QLineEdit& AlternateEdit() const { return *FEdit; }
    QPushButton& AddButton() const { return *FAdd; }
    QPushButton& ReplaceButton() const { return *FReplace; }
    QPushButton& DeleteButton() const { return *FDelete; }
    QPushButton& OKButton() const { return *FOK; }
    bool Modified() const { return FModified; }

    // The messages shown to the operator go through here (tests record them).
    std::function<void(const QString& text)> ShowMessage;
    // A question with Yes and No; true for Yes.
    std::function<bool(const QString& text, const QString& caption)> AskYesNo;

private:
    void BuildControls();
    void SetupFont();
    void ButtonStates();
    void ButtonsAfterChange();
    void ListClick();
    void FocusEdit(bool selectAll);
    TWorkingKeyword* EntryOf(int row) const;
    int RowOf(const TWorkingKeyword* entry) const;
    bool HeldByAnother(const QString& text, const TWorkingKeyword* except) const;
    void ShowDangerousInputMessage(const QString& offending);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QGroupBox* FGroup = nullptr;
    QListWidget* FList = nullptr;
    QLineEdit* FEdit = nullptr;
    QPushButton *FAdd = nullptr, *FReplace = nullptr, *FDelete = nullptr, *FOK = nullptr, *FCancel = nullptr;

    TWorkingKeywords* FWorkingList = nullptr; // not owned
    TWorkingKeywords* FRemovedList = nullptr; // not owned
    // The copies the list box shows, owned until OK hands them over.
    TWorkingKeywords FEntries;
    // The stored entries deleted here, owned until OK.
    TWorkingKeywords FOwnRemoved;
    QString FMainValue;
    QString FFieldCaption;
    QString FPropertyName;
    int32_t FMaxAlternates = 500;
    bool FModified = false;
    bool FReadOnly = false;
};
