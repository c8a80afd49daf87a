/*
 * Builds a modal delete question and, on Yes, carries out the moves it offers before closing. The
 * ticks in FList are the one record of what is retained: row i stands for FContacts[i], and
 * RetainedContacts and GoingContacts read them back by that index. Ticks and options lead to
 * FollowChecks, which works out the state of the boxes and of Yes afresh. YesClicked runs the
 * moves through the callbacks given to SetMoves, which has to be called before the operator can
 * answer. FMoving and FForcedClose let reject, keyPressEvent and closeEvent tell a running move
 * from an idle form.
 */
#include "console_window/PersonalGroupDeleteForm.h"

#include "call_handling/ReplyWait.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

// Builds all the widgets whether or not there are contacts and hides those that do not apply, so
// the other methods can use every pointer without a null test. The signals are connected after
// SetupData has filled the list, so the first fill runs none of the handlers.
TPersonalGroupDeleteForm::TPersonalGroupDeleteForm(const QString& groupName, bool shared,
                                                   const QStringList& columns,
                                                   std::vector<TGroupMemberContact> contacts, QWidget* parent)
    : QDialog(parent), FContacts(std::move(contacts)) {
    setObjectName(QStringLiteral("DeletePDGForm"));
    setWindowTitle(shared ? QStringLiteral("Delete Shared Personal Directory Group")
                          : QStringLiteral("Delete Personal Directory Group"));
    auto* layout = new QVBoxLayout(this);
    FTitle =
        new QLabel(shared ? QStringLiteral("If you delete this shared Personal Directory Group it will no "
                                           "longer exist on the system and will be removed from everyone's "
                                           "screen.")
                          : QStringLiteral("If you delete this Personal Directory Group it will no longer "
                                           "exist on the system."),
                   this);
    FTitle->setObjectName(QStringLiteral("TitleLabel"));
    FTitle->setWordWrap(true);
    QFont big = FTitle->font();
    big.setPixelSize(16);
    FTitle->setFont(big);
    FTitle->setStyleSheet(QStringLiteral("color: blue"));
    layout->addWidget(FTitle);

    const bool members = !FContacts.empty();
    auto* description = new QLabel(
        QStringLiteral(
            "There are contacts that were created in this Personal Directory Group. Before you can "
            "continue you need to specify what to do with these contacts from the options below."),
        this);
    description->setWordWrap(true);
    description->setVisible(members);
    layout->addWidget(description);
    FDescription = description;
    // Both radio buttons have the form as parent, and Qt makes such siblings exclusive by itself;
    // giving one of them another parent would let both be chosen at once.
    FRetain = new QRadioButton(QStringLiteral("Retain contacts in the full directory"), this);
    FRetain->setObjectName(QStringLiteral("MoveContactsRadioButton"));
    FDelete = new QRadioButton(QStringLiteral("Delete contacts"), this);
    FDelete->setObjectName(QStringLiteral("DeleteContactsRadioButton"));
    for (QRadioButton* option : {FRetain, FDelete}) {
        option->setVisible(members);
        layout->addWidget(option);
    }

    FContactArea = new QGroupBox(QStringLiteral(" Retain Contacts "), this);
    auto* area = new QVBoxLayout(FContactArea);
    auto* select = new QLabel(QStringLiteral("Select the contacts you wish to retain in the full directory. "
                                             "Selected contacts will be retained whilst unselected contacts "
                                             "will be deleted and no longer exist in the system."),
                              FContactArea);
    select->setWordWrap(true);
    area->addWidget(select);
    auto* moved = new QLabel(
        QStringLiteral("Any contacts that are retained will be visible by all Operators."), FContactArea);
    QFont bold = moved->font();
    bold.setBold(true);
    moved->setFont(bold);
    area->addWidget(moved);
    auto* boxes = new QHBoxLayout;
    FSelectAll = new QCheckBox(QStringLiteral("Select all"), FContactArea);
    FUnselectAll = new QCheckBox(QStringLiteral("Unselect all"), FContactArea);
    boxes->addWidget(FSelectAll);
    boxes->addWidget(FUnselectAll);
    boxes->addStretch(1);
    area->addLayout(boxes);
    FList = new QTreeWidget(FContactArea);
    FList->setObjectName(QStringLiteral("ContactsListView"));
    FList->setRootIsDecorated(false);
    // Column 0 has no caption and holds only the tick, so the cells start at column 1. SetupData
    // puts the same empty text before each contact's Cells; the two must stay in step.
    FList->setHeaderLabels(QStringList{QString()} + columns);
    area->addWidget(FList);
    // The list stays hidden until Retain is chosen; the toggled handler below shows it and fits
    // the form's size to it.
    FContactArea->setVisible(false);
    layout->addWidget(FContactArea);

    FQuestion = new QLabel(
        (shared
             ? QStringLiteral("Are you sure you want to delete the \"%1\" shared Personal Directory Group?")
             : QStringLiteral("Are you sure you want to delete the \"%1\" Personal Directory Group?"))
            .arg(groupName),
        this);
    FQuestion->setObjectName(QStringLiteral("AreYouSureLabel"));
    FQuestion->setWordWrap(true);
    layout->addWidget(FQuestion);
    auto* buttons = new QHBoxLayout;
    FProgress = new QProgressBar(this);
    FProgress->setObjectName(QStringLiteral("ProgressBar"));
    FProgress->setTextVisible(false);
    FProgress->setVisible(false);
    buttons->addWidget(FProgress, 1);
    buttons->addStretch(1);
    FYes = new QPushButton(QStringLiteral("&Yes"), this);
    FYes->setObjectName(QStringLiteral("YesButton"));
    FNo = new QPushButton(QStringLiteral("&No"), this);
    FNo->setObjectName(QStringLiteral("NoButton"));
    // No is the default button, so an Enter that no other button takes leaves the group alone.
    FNo->setDefault(true);
    buttons->addWidget(FYes);
    buttons->addWidget(FNo);
    layout->addLayout(buttons);

    // Neither option is chosen at first: Yes waits for a choice while there are contacts.
    SetupData(std::move(FContacts));
    // Choosing Retain with nothing ticked ticks every contact again, since Yes would otherwise
    // stay disabled. A partial choice is kept when the operator goes to Delete and back.
    connect(FRetain, &QRadioButton::toggled, this, [this](bool on) {
        if (on && FUnselectAll->isChecked()) SetAll(true);
        FContactArea->setVisible(on);
        adjustSize();
        FollowChecks();
    });
    connect(FDelete, &QRadioButton::toggled, this, [this] { FollowChecks(); });
    // The two boxes listen to clicked, not toggled: FollowChecks sets them with setChecked, which
    // emits no clicked, so its updates do not come back here as orders to tick the whole list.
    connect(FSelectAll, &QCheckBox::clicked, this, [this](bool on) {
        if (on) SetAll(true);
    });
    connect(FUnselectAll, &QCheckBox::clicked, this, [this](bool on) {
        if (on) SetAll(false);
    });
    connect(FList, &QTreeWidget::itemChanged, this, [this] {
        if (!FSetting) FollowChecks();
    });
    connect(FYes, &QPushButton::clicked, this, [this] { YesClicked(); });
    connect(FNo, &QPushButton::clicked, this, &QDialog::reject);
    FollowChecks();
}

// The move callback runs once for each retained contact, inside YesClicked, and returning false
// counts as a failure; the read callback runs only after at least one failure.
void TPersonalGroupDeleteForm::SetMoves(TMoveContact move, TReadContacts read) {
    FMove = std::move(move);
    FRead = std::move(read);
}

// Every contact listed and retained; the option chosen stays.
void TPersonalGroupDeleteForm::SetupData(std::vector<TGroupMemberContact> contacts) {
    // The parameter is taken by value, so the constructor can pass FContacts itself: it is moved
    // out into the parameter and back in here.
    FContacts = std::move(contacts);
    FSetting = true;
    FList->clear();
    for (const TGroupMemberContact& contact : FContacts) {
        auto* item = new QTreeWidgetItem(QStringList{QString()} + contact.Cells);
        // The rows are added in the order of FContacts and the list is not sorted; sorting it
        // would make the index lookups return the wrong contacts.
        item->setCheckState(0, Qt::Checked);
        FList->addTopLevelItem(item);
    }
    for (int column = 0; column < FList->columnCount(); ++column)
        FList->resizeColumnToContents(column);
    if (FList->topLevelItemCount() > 0) FList->setCurrentItem(FList->topLevelItem(0));
    FSetting = false;
    // Nothing left to decide about: the form only asks.
    if (FContacts.empty())
        for (QWidget* option :
             {FDescription, static_cast<QWidget*>(FRetain), static_cast<QWidget*>(FDelete), FContactArea})
            option->setVisible(false);
    FollowChecks();
}

// Enabling goes in two steps: the buttons and options are switched on first, then FollowChecks may
// switch Yes off again if the choice is incomplete. The two boxes are left to FollowChecks because
// their state depends on the ticks.
void TPersonalGroupDeleteForm::SetControlsEnabled(bool enabled) {
    for (QWidget* control : {static_cast<QWidget*>(FYes), static_cast<QWidget*>(FNo),
                             static_cast<QWidget*>(FRetain), static_cast<QWidget*>(FDelete)})
        control->setEnabled(enabled);
    if (enabled) {
        FollowChecks();
    } else {
        FSelectAll->setEnabled(false);
        FUnselectAll->setEnabled(false);
    }
    FList->setEnabled(enabled);
}

void TPersonalGroupDeleteForm::YesClicked() {
    const std::vector<TGroupMemberContact> retained = RetainedContacts();
    // Nothing to retain covers an empty group, Delete chosen and no move callback alike: the form
    // just accepts and the caller goes on.
    if (retained.empty() || !FMove) {
        accept();
        return;
    }
    // Yes handled while another request of the console's waits for the server (a save of the operator's
    // records, say): the moves start once it is over rather than waiting inside it.
    if (GP_ReplyWaitRunning(TReplyWaitKind::ServerRequest)) {
        // The zero timer returns to the event loop and tries again on each pass until the other
        // wait ends. The ticks are read afresh each time, and with the form as context the call is
        // dropped if the form is destroyed.
        QTimer::singleShot(0, this, [this] { YesClicked(); });
        return;
    }
    SetControlsEnabled(false);
    FMoving = true;
    FForcedClose = false;
    // Each contact takes two steps, one before its move and one after, so the bar advances even
    // during a slow one. With 3 contacts the range is 0 to 6, and it stands at 3 while the second
    // is moving.
    FProgress->setRange(0, int(retained.size()) * 2);
    FProgress->setValue(0);
    FProgress->setVisible(true);
    int32_t failures = 0;
    for (const TGroupMemberContact& contact : retained) {
        if (FForcedClose) break;
        FProgress->setValue(FProgress->value() + 1);
        // A failure does not end the loop: the remaining contacts are still tried and only the
        // count is kept.
        if (!FMove(contact)) ++failures;
        FProgress->setValue(FProgress->value() + 1);
    }
    FProgress->setVisible(false);
    FMoving = false;
    // A stop wins over the result, even one that came during the last move with no failures.
    // Contacts already moved stay moved; the form only reports a cancel.
    if (FForcedClose) {
        done(QDialog::Rejected);
        return;
    }
    if (failures == 0) {
        accept();
        return;
    }
    // What could not be moved is still in the group: listed again, every contact retained.
    SetupData(FRead ? FRead() : std::vector<TGroupMemberContact>());
    SetControlsEnabled(true);
    QMessageBox::information(this, QStringLiteral("Delete Personal Directory Group"),
                             QStringLiteral("There have been problems moving %1 of your contacts to the %2.")
                                 .arg(failures)
                                 .arg(QStringLiteral("Full Directory")));
}

// During a move this only leaves a mark, as YesClicked is still on the stack; its loop sees the
// mark before the next contact and closes the form itself.
void TPersonalGroupDeleteForm::reject() {
    if (FMoving) {
        FForcedClose = true;
        return;
    }
    QDialog::reject();
}

void TPersonalGroupDeleteForm::keyPressEvent(QKeyEvent* event) {
    // The operator waits for the moves: Esc does not stop them.
    if (FMoving && event->key() == Qt::Key_Escape) {
        // QDialog would turn Esc into reject, which during a move counts as a stop from outside,
        // so the key is swallowed here.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TPersonalGroupDeleteForm::closeEvent(QCloseEvent* event) {
    if (FMoving) {
        // QDialog's own handler would call reject and so stop the moves; ignoring the event keeps
        // the window's close button from doing that.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// FSetting holds back the itemChanged handler, so FollowChecks runs once at the end and not after
// each row with the list half changed.
void TPersonalGroupDeleteForm::SetAll(bool retained) {
    FSetting = true;
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        FList->topLevelItem(i)->setCheckState(0, retained ? Qt::Checked : Qt::Unchecked);
    FSetting = false;
    FollowChecks();
}

// Recomputes everything from the ticks, so it can be called at any time and in any order. With 2
// of 3 ticked both boxes are clear and enabled; with 3 of 3 Select all is checked and disabled, so
// a click on either box can only turn it on.
void TPersonalGroupDeleteForm::FollowChecks() {
    int retained = 0;
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        retained += FList->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
    const int all = FList->topLevelItemCount();
    FSelectAll->setChecked(all > 0 && retained == all);
    FSelectAll->setEnabled(retained < all);
    FUnselectAll->setChecked(retained == 0);
    FUnselectAll->setEnabled(retained > 0);
    // Retain needs at least one tick, Delete ignores the ticks, and an empty group needs no
    // choice. With Retain and 0 of 3 ticked Yes is off; switching to Delete turns it on.
    FYes->setEnabled(FContacts.empty() || (FRetain->isChecked() && retained > 0) || FDelete->isChecked());
}

// The test for contacts matters after a failed move: if the new reading is empty, the hidden
// Retain button may still be checked but no longer counts.
bool TPersonalGroupDeleteForm::RetainChosen() const {
    return !FContacts.empty() && FRetain->isChecked();
}

// Complements RetainedContacts: with A ticked and B not, Retain gives B here and A there, while
// Delete gives both here and none there. With neither option chosen all of them go.
std::vector<TGroupMemberContact> TPersonalGroupDeleteForm::GoingContacts() const {
    std::vector<TGroupMemberContact> going;
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        if (!RetainChosen() || FList->topLevelItem(i)->checkState(0) != Qt::Checked)
            going.push_back(FContacts[size_t(i)]);
    return going;
}

std::vector<TGroupMemberContact> TPersonalGroupDeleteForm::RetainedContacts() const {
    std::vector<TGroupMemberContact> retained;
    if (!RetainChosen()) return retained;
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        if (FList->topLevelItem(i)->checkState(0) == Qt::Checked) retained.push_back(FContacts[size_t(i)]);
    return retained;
}
