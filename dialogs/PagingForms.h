#pragma once
// Paging a person or a page group about a caller, with a predefined message and optional free text; with
// a call at hand the call may be parked in the service queue at the same time ("park and page"). The
// group picker lets the operator page a group instead.

#include "session/calls/XMLMsgPage.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QListWidget;
class QResizeEvent;
class TLocalCall;

struct TPagingMessageChoice {
    QString Caption;
    QString Text;
    QString Reference;
    bool FreeText = false;
    int32_t Priority = -1;
};

struct TPagingMessageGroup {
    QString Name;
    int32_t Timeout = -1;
    bool Expanded = false;
    std::vector<TPagingMessageChoice> Messages;
};

// Whom the page goes to: a number that takes whisper pages (with its contact's details) or a page group.
struct TPagingTarget {
    bool IsGroup = false;
    QString Number;      // the phone's number
    QString ContactName; // the phone's contact
    QString GroupRef, GroupName;
    QString NoUR, RID, DDID, RRG; // the phone row's references for the park and page
    bool IsEmpty() const { return IsGroup ? GroupRef.isEmpty() : Number.isEmpty(); }
};

struct TPagingGroupChoice {
    QString Reference;
    QString Name;
};

class TSelectPageGroupForm final : public QDialog {
public:
    explicit TSelectPageGroupForm(QWidget* parent = nullptr);
    void SetEnvironment(const std::vector<TPagingGroupChoice>& groups);
    // The chosen group; empty reference: none.
    TPagingGroupChoice Selected() const;
    // The warning shown for OK without a selection (replaceable by the tests).
    std::function<void(const QString& text)> Warn;

private:
    void PageButtonClick();
    void SetOkState();

    QListWidget* FList;
    QPushButton* FOk;
    std::vector<TPagingGroupChoice> FGroups;
};

// The node Tab (or Shift+Tab, backwards) moves to in the messages tree: the next node as shown, entering an
// expanded group at its first child (backwards: at its last); none at the ends, where Tab leaves the tree
// (backwards, the tree's first node is not walked back onto).
QTreeWidgetItem* GP_PagingTreeTabTarget(const QTreeWidget& tree, QTreeWidgetItem* current, bool backwards);

class TPagingForm final : public QDialog {
public:
    explicit TPagingForm(std::vector<TPagingMessageGroup> messages, QWidget* parent = nullptr);

    // The service queue exists (the park and page needs it).
    void SetServiceQueueAvailable(bool value) { FServiceQueue = value; }
    // The groups the picker offers for a target.
    std::function<std::vector<TPagingGroupChoice>(const TPagingTarget& target)> CandidateGroups;
    // Runs the group picker (a test may answer it); the default shows TSelectPageGroupForm.
    std::function<TPagingGroupChoice(const std::vector<TPagingGroupChoice>&)> PickGroup;
    // Sends: the page itself (true when sent), and the park and page (true when the move was sent).
    std::function<bool(const TXMLMsgPage& page, const TPagingTarget& target, int32_t callID)> SendPage;
    std::function<bool(const TXMLMsgPage& page, const TPagingTarget& target, TLocalCall* call)> ParkAndPage;

    void SetEnvironment(TLocalCall* call, const TPagingTarget& target, bool isGroup);
    // The page message from the selected message and the fields; nothing selected gives an empty one.
    TXMLMsgPage GetPageMessage() const;
    bool PagePossible() const;
    const TPagingTarget& Target() const { return FTarget; }

    void PageButtonClick();
    void ParkButtonClick();
    void SelectGroupButtonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const TPagingMessageChoice* SelectedMessage() const;
    const TPagingMessageGroup* GroupOf(const QTreeWidgetItem* item) const;
    void SetButtonStates();
    void ShowTarget();

    std::vector<TPagingMessageGroup> FMessages;
    QLineEdit* FToEdit;
    QLineEdit* FNameEdit;
    QLineEdit* FCompanyEdit;
    QCheckBox* FUrgent;
    QTreeWidget* FTree;
    QLineEdit* FMemo; // one line of at most 100 characters
    QPushButton* FSelectGroup;
    QPushButton* FPark;
    QPushButton* FPage;
    TLocalCall* FCall = nullptr;
    TPagingTarget FTarget;
    bool FServiceQueue = false;
};
