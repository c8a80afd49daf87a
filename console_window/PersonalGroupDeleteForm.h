#pragma once
// The question before a personal directory group is deleted. A group may hold contacts that were created
// in it and exist nowhere else: the operator then chooses to retain some of them in the full directory
// (their group number moves to one of his writable system groups) or to let them go with the group. Without
// such contacts, or without a system group to move them to, the form only asks.
//
// Yes moves the retained contacts itself, one by one; when any of them cannot be moved the operator is
// told, the contacts still in the group are listed again and the form stays open for another choice.
// Closed from outside while it moves (the connection went), it stops before the next contact and cancels.
//
// Main thread; modal.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QTreeWidget;
class QPushButton;

// A contact created in the group: what the list shows and what a move needs.
struct TGroupMemberContact {
    QString ContactRef;
    QString GroupNumberRef;
    bool BLF = false;
    QStringList Cells; // the shown columns' texts
    QString HasBoss;   // its own reference when it is another contact's assistant or alternate
};

class TPersonalGroupDeleteForm : public QDialog {
public:
    // contacts: empty when there is nothing to move; columns: the captions of the shown cells.
    TPersonalGroupDeleteForm(const QString& groupName, bool shared, const QStringList& columns,
                             std::vector<TGroupMemberContact> contacts, QWidget* parent = nullptr);

    // How a retained contact is moved to the full directory (true once the server took it), and how the
    // group's own contacts are read again after a move failed. Without them Yes only closes the form.
    using TMoveContact = std::function<bool(const TGroupMemberContact&)>;
    using TReadContacts = std::function<std::vector<TGroupMemberContact>()>;
    void SetMoves(TMoveContact move, TReadContacts read);

    // The contacts to move to the full directory, as the operator left them when he said Yes.
    std::vector<TGroupMemberContact> RetainedContacts() const;
    // The contacts that go with the group: those not retained (all of them with "Delete contacts").
    std::vector<TGroupMemberContact> GoingContacts() const;
    bool RetainChosen() const;

    QLabel* TitleLabel() const { return FTitle; }
    QLabel* QuestionLabel() const { return FQuestion; }
    QRadioButton* RetainOption() const { return FRetain; }
    QRadioButton* DeleteOption() const { return FDelete; }
    QTreeWidget* ContactsList() const { return FList; }
    QCheckBox* SelectAll() const { return FSelectAll; }
    QCheckBox* UnselectAll() const { return FUnselectAll; }
    QPushButton* YesButton() const { return FYes; }
    QPushButton* NoButton() const { return FNo; }
    QProgressBar* Progress() const { return FProgress; }
    // Whether the retained contacts are being moved.
    bool Moving() const { return FMoving; }

    // While the contacts move, a close from outside stops the moves at the next contact and cancels.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetupData(std::vector<TGroupMemberContact> contacts);
    void SetAll(bool retained);
    void FollowChecks();
    void YesClicked();
    void SetControlsEnabled(bool enabled);

    std::vector<TGroupMemberContact> FContacts;
    QLabel* FTitle = nullptr;
    QLabel* FQuestion = nullptr;
    QRadioButton* FRetain = nullptr;
    QRadioButton* FDelete = nullptr;
    QWidget* FContactArea = nullptr;
    QTreeWidget* FList = nullptr;
    QCheckBox* FSelectAll = nullptr;
    QCheckBox* FUnselectAll = nullptr;
    QPushButton* FYes = nullptr;
    QPushButton* FNo = nullptr;
    QProgressBar* FProgress = nullptr;
    QWidget* FDescription = nullptr;
    TMoveContact FMove;
    TReadContacts FRead;
    bool FSetting = false;
    bool FMoving = false;
    bool FForcedClose = false;
};
