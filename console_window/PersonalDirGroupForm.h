#pragma once
// The personal directory group form: a new group, or the details of a group's tab. Its name and
// description, the operator's own system directory groups it takes its contacts from, up to three field
// filters joined by AND, and whether they also match phonetically. OK sends the details to the CT server
// (for a new group also its right and its allocation to the operator) and keeps the form open while any
// server step fails; nothing is made on the console side until every step succeeded.
//
// Main thread; modal.

#include "core/ServiceRegistry.h"
#include "dialogs/DialogReplies.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

// A field the filter rows may name.
struct TGroupFormField {
    enum TKind : uint8_t { fkText, fkNumber, fkContactType };
    QString Caption;
    TKind Kind = fkText;
    int32_t MaxLength = 40;
};

// One filter row: the field's caption, the condition's text and the value.
struct TGroupFormRow {
    QString Field;
    QString Condition;
    QString Value;
    bool operator==(const TGroupFormRow&) const = default;
};

// One of the operator's system directory groups, by its allocation.
struct TGroupFormSystemGroup {
    QString Name;
    QString AllocationRef;
    bool Used = false;
};

struct TPersonalGroupFormSetup {
    bool NewGroup = true;
    // The operator may change the group (the right, and for a tab his own unshared group).
    bool Editable = false;
    // Connected to the publisher, which holds the groups.
    bool Connected = true;
    QString OwnerName;
    QString GroupRef;
    QString Name;
    QString Description;
    bool PhoneticOffered = false;
    bool Phonetic = false;
    // Number values take only the characters of numbers.
    bool NumericNumbers = false;
    bool DeleteVisible = false;
    bool DeleteEnabled = false;
    // The tab's stored filter could not be read whole: OK saves it corrected.
    bool FilterUnreadable = false;
    // The tab's stored filter is empty.
    bool EmptyFilter = false;
    std::vector<TGroupFormField> Fields;
    std::vector<TGroupFormRow> Rows;
    std::vector<TGroupFormSystemGroup> Groups;
};

// What OK and Delete ask of the server and the operator.
class IPersonalGroupServer {
public:
    virtual ~IPersonalGroupServer() = default;
    // Sends the group's details and waits for the answer; for a new group (empty groupRef) the server's
    // confirmation gives the open form the new group's reference meanwhile (TakeGroupReference). False
    // when not sent or not confirmed.
    virtual bool SaveDetails(const QString& groupRef, const QString& name, const QString& description) = 0;
    // Gives the operator the right to the new group and allocates it to him; false on any failure.
    virtual bool AllocateNewGroup(const QString& groupRef) = 0;
    // Deletes the shown group (asking the operator).
    virtual void DeleteGroup() = 0;
    virtual void Inform(const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool Ask(const QString& text) = 0;
};

class TPersonalDirGroupForm : public QDialog, private IPersonalDirGroupWindow {
public:
    static constexpr int32_t kRows = 3;

    TPersonalDirGroupForm(const TPersonalGroupFormSetup& setup, IPersonalGroupServer& server,
                          QWidget* parent = nullptr);

    // After OK: what was saved.
    const QString& GroupRef() const { return FGroupRef; }
    QString GroupName() const;
    QString GroupDescription() const;
    const std::vector<TGroupFormRow>& FilterRows() const { return FFilterRows; }
    // The allocation references of the system groups the filter uses.
    QStringList UsedGroups() const;
    bool Phonetic() const;
    bool FilterChanged() const { return FFilterChanged; }
    bool DetailsChanged() const { return FDetailsChanged; }
    bool Deleted() const { return FDeleted; }

    // The controls, by role.
    QLineEdit* NameEdit() const { return FName; }
    QLineEdit* DescriptionEdit() const { return FDescription; }
    QCheckBox* UseGroupsCheck() const { return FUseGroups; }
    QListWidget* AvailableGroups() const { return FAvailable; }
    QListWidget* UsedGroupsList() const { return FUsed; }
    QComboBox* FieldBox(int row) const { return FFilter[size_t(row)].Field; }
    QComboBox* ConditionBox(int row) const { return FFilter[size_t(row)].Condition; }
    QComboBox* ValueBox(int row) const { return FFilter[size_t(row)].Value; }
    QPushButton* NewButton(int row) const { return FFilter[size_t(row)].New; }
    QPushButton* RemoveButton(int row) const { return FFilter[size_t(row)].Remove; }
    QCheckBox* PhoneticCheck() const { return FPhonetic; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* DeleteButton() const { return FDelete; }
    int VisibleRows() const { return FShownRows; }

    // The name's or description's text holds markup; the offending characters, empty when none.
    static QString DangerousInput(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TRowControls {
        QWidget* Panel = nullptr;
        QComboBox* Field = nullptr;
        QComboBox* Condition = nullptr;
        QComboBox* Value = nullptr;
        QPushButton* New = nullptr;
        QPushButton* Remove = nullptr;
        QLabel* And = nullptr;
    };

    void Build();
    void Fill();
    void FieldChanged(int row);
    void AddRow();
    void RemoveRow(int row);
    void ShowRows(int count);
    void MoveGroups(bool toUsed, bool all);
    void SetButtonStates();
    void Changed(bool details);
    const TGroupFormField* FieldOf(int row) const;
    bool Validate();
    bool DuplicateFilter(int row);
    void OkClicked();
    // IPersonalDirGroupWindow: the confirmation of the new group, while OK waits for it.
    void TakeGroupReference(const QString& reference) override { FGroupRef = reference; }
    void SetReadOnly(bool readOnly);

    TPersonalGroupFormSetup FSetup;
    IPersonalGroupServer& FServer;
    QString FGroupRef;
    // The form is the open personal group window while it exists.
    TScopedService<IPersonalDirGroupWindow> FWindowService{this};
    QLineEdit* FName = nullptr;
    QLineEdit* FDescription = nullptr;
    QLabel* FOwner = nullptr;
    QCheckBox* FUseGroups = nullptr;
    QWidget* FGroupArea = nullptr;
    QListWidget* FAvailable = nullptr;
    QListWidget* FUsed = nullptr;
    QPushButton* FAdd = nullptr;
    QPushButton* FAddAll = nullptr;
    QPushButton* FRemoveGroup = nullptr;
    QPushButton* FRemoveAll = nullptr;
    std::array<TRowControls, kRows> FFilter;
    QCheckBox* FPhonetic = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
    QPushButton* FDelete = nullptr;
    int FShownRows = 1;
    bool FFilling = false;
    bool FModified = false;
    bool FDetailsChanged = false;
    bool FFilterChanged = false;
    bool FDeleted = false;
    std::vector<TGroupFormRow> FFilterRows;
};
