/*
 * Shows the available queues and those in emergency side by side and moves queues between them.
 * SetEnvironment reads both groups from the session and SetQueues fills the lists. Arrow buttons,
 * double clicks and drops between the lists all end in AddItems, which asks for confirmation,
 * requests the mode change queue by queue and moves an item when its request succeeds. Selection,
 * focus and key events then bring the buttons' enabled states and the default button back in step
 * with the lists.
 */
#include "dialogs/EmergencyQueuesForm.h"

#include "call_handling/SessionUtilities.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "session/calls/QueuesList.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Item data slot for the queue's reference, stored beside the visible name: SetQueues writes it
// and AddItems reads it to address the queue.
constexpr int kQueueRefRole = Qt::UserRole + 1;

QPushButton* EmergencyButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // Inside a QDialog, push buttons are auto-default unless told otherwise, and one with the
    // focus would then take over Enter. Turning this off leaves the choice to SetDefaultBtnState.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TEmergencyQueuesList::TEmergencyQueuesList(QWidget* parent) : QListWidget(parent) {
    // With sorting on, a queue added by a move lands at its place by name, not at the end.
    setSortingEnabled(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

bool TEmergencyQueuesList::FromPartner(const QDropEvent* event) const {
    // The source is null for a drag from another application, so without the first test an unset
    // Partner would match it. Drags that start in this same list are refused as well.
    return Partner && event->source() == Partner;
}

void TEmergencyQueuesList::dragEnterEvent(QDragEnterEvent* event) {
    if (FromPartner(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TEmergencyQueuesList::dragMoveEvent(QDragMoveEvent* event) {
    if (FromPartner(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TEmergencyQueuesList::dropEvent(QDropEvent* event) {
    // The dialog moves the queues itself, once the server accepted each; the list never takes the drop.
    event->setDropAction(Qt::IgnoreAction);
    // Reporting IgnoreAction back to the drag keeps the source view from removing the dragged
    // rows, as it would after a MoveAction. AddItems takes the accepted rows out itself, and
    // refused ones stay.
    event->accept();
    if (FromPartner(event) && OnDrop) OnDrop(Partner, this);
}

TEmergencyForm::TEmergencyForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EmergencyForm"));
    setWindowTitle(QStringLiteral("Emergency"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Available Queues:"), this), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Queues In Emergency:"), this), 0, 2);
    FAvailableQueuesListBox = new TEmergencyQueuesList(this);
    FAvailableQueuesListBox->setObjectName(QStringLiteral("AvailableQueuesListBox"));
    FEmergencyQueuesListBox = new TEmergencyQueuesList(this);
    FEmergencyQueuesListBox->setObjectName(QStringLiteral("EmergencyQueuesListBox"));
    // The partner links must be set in both directions: drops are accepted from the partner alone,
    // and a double click uses it as the target.
    FAvailableQueuesListBox->Partner = FEmergencyQueuesListBox;
    FEmergencyQueuesListBox->Partner = FAvailableQueuesListBox;
    layout->addWidget(FAvailableQueuesListBox, 1, 0);
    layout->addWidget(FEmergencyQueuesListBox, 1, 2);
    auto* arrows = new QVBoxLayout;
    FAddSelectedButton = EmergencyButton(QStringLiteral(">"), "AddSelectedButton", this);
    FAddAllButton = EmergencyButton(QStringLiteral(">>"), "AddAllButton", this);
    FRemoveSelectedButton = EmergencyButton(QStringLiteral("<"), "RemoveSelectedButton", this);
    FRemoveAllButton = EmergencyButton(QStringLiteral("<<"), "RemoveAllButton", this);
    arrows->addStretch(1);
    for (QPushButton* button : {FAddSelectedButton, FAddAllButton, FRemoveSelectedButton, FRemoveAllButton})
        arrows->addWidget(button);
    arrows->addStretch(1);
    layout->addLayout(arrows, 1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    FOKButton = EmergencyButton(QStringLiteral("&OK"), "OKButton", this);
    bottom->addWidget(FOKButton);
    layout->addLayout(bottom, 2, 0, 1, 3);

    connect(FOKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(FAddSelectedButton, &QPushButton::clicked, this,
            [this] { AddItems(FAvailableQueuesListBox, FEmergencyQueuesListBox, false); });
    connect(FAddAllButton, &QPushButton::clicked, this,
            [this] { AddItems(FAvailableQueuesListBox, FEmergencyQueuesListBox, true); });
    connect(FRemoveSelectedButton, &QPushButton::clicked, this,
            [this] { AddItems(FEmergencyQueuesListBox, FAvailableQueuesListBox, false); });
    connect(FRemoveAllButton, &QPushButton::clicked, this,
            [this] { AddItems(FEmergencyQueuesListBox, FAvailableQueuesListBox, true); });
    for (TEmergencyQueuesList* list : {FAvailableQueuesListBox, FEmergencyQueuesListBox}) {
        list->OnDrop = [this](TEmergencyQueuesList* source, TEmergencyQueuesList* target) {
            AddItems(source, target, false);
        };
        // Moves the list's whole selection, not just the clicked row; a plain click has already
        // reduced the selection to that row.
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this, list] { AddItems(list, list->Partner, false); });
        connect(list, &QListWidget::itemSelectionChanged, this,
                [this, list] { SetAddRemoveButtonStates(list); });
        // Lets eventFilter see the list's focus and key events, which a selection signal alone
        // would not report.
        list->installEventFilter(this);
    }
    resize(460, 300);
}

void TEmergencyForm::SetEnvironment() {
    GP_CatchLogContinue("TEmergencyForm.SetEnvironment", [&] {
        const TEmergencyQueues queues = GP_GetQueuesForEmergency();
        const auto entries = [](const std::vector<std::pair<QString, TICDQueue*>>& from) {
            std::vector<TQueueEntry> to;
            // The queue pointer is dereferenced untested, so the session must supply a non-null
            // queue with each name.
            for (const auto& [name, location] : from)
                to.emplace_back(name, location->Reference);
            return to;
        };
        SetQueues(entries(queues.Available), entries(queues.InEmergency));
    });
}

void TEmergencyForm::SetQueues(const std::vector<TQueueEntry>& available,
                               const std::vector<TQueueEntry>& inEmergency) {
    const auto fill = [](QListWidget* list, const std::vector<TQueueEntry>& entries) {
        list->clear();
        for (const auto& [name, reference] : entries) {
            // Constructing the item with the list as parent inserts and sorts it at once. The
            // reference is set through the pointer, so it does not matter which row the item
            // landed in.
            auto* item = new QListWidgetItem(name, list);
            item->setData(kQueueRefRole, reference);
        }
    };
    fill(FAvailableQueuesListBox, available);
    fill(FEmergencyQueuesListBox, inEmergency);
    // After a refill nothing is selected, so the default button becomes ">>" when there are
    // available queues and OK when there are none.
    SetAddRemoveButtonStates(FAvailableQueuesListBox);
}

void TEmergencyForm::AddItems(TEmergencyQueuesList* source, TEmergencyQueuesList* target, bool all) {
    GP_CatchLogContinue("TEmergencyForm.AddItems", [&] {
        // The source list alone decides the direction: from the available list queues go into
        // emergency, from the other one they come out. The texts and the mode sent both follow
        // from this flag.
        const bool on = source == FAvailableQueuesListBox;
        QString caption, text;
        if (on) {
            caption = strSET_EMERGENCY_MODE;
            text = (all ? strALL_QUEUES_INTO_EMERGENCY : strSELECTED_QUEUES_INTO_EMERGENCY) +
                   QStringLiteral("\r") + strCALLS_NO_LONGER_APPEAR + QStringLiteral("\r\r") +
                   strSURE_TO_CONTINUE;
        } else {
            caption = strREMOVE_EMERGENCY_MODE;
            text = (all ? strALL_QUEUES_OUT_OF_EMERGENCY : strSELECTED_QUEUES_OUT_OF_EMERGENCY) +
                   QStringLiteral("\r\r") + strSURE_TO_CONTINUE;
        }
        // Shown with line breaks as the platform writes them.
        QString shown = text;
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // No is preselected, and any answer but Yes leaves both lists and the queues' modes as
        // they were.
        if (QMessageBox::question(this, caption, shown, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) != QMessageBox::Yes)
            return;
        // A function set in SetQueueEmergencyMode takes the place of the session call; its result
        // decides in the same way whether the item moves.
        const auto set = SetQueueEmergencyMode ? SetQueueEmergencyMode : [](const QString& ref, bool mode) {
            return GP_SetQueueEmergencyMode(ref, mode);
        };
        int row = 0;
        // The row advances only past items that stay, because taking one out slides the next into
        // the same row. With A, B, C selected and B refused: A leaves row 0, B is now row 0 and is
        // passed, C leaves row 1, and the loop ends with B left.
        while (row < source->count()) {
            // Once the last selected item has been moved or refused, the remaining rows need no
            // visit.
            if (!all && source->selectedItems().isEmpty()) break;
            QListWidgetItem* item = source->item(row);
            if (!all && !item->isSelected()) {
                ++row;
                continue;
            }
            if (set(item->data(kQueueRefRole).toString(), on)) {
                // takeItem hands the item's ownership to this code, and addItem below passes it on
                // to the target list; between the two no list would delete it.
                QListWidgetItem* moved = source->takeItem(row);
                moved->setSelected(false);
                target->addItem(moved);
            } else {
                // A refused queue stays where it is but loses its selection, so the test at the
                // top of the loop can see that nothing is left to do.
                item->setSelected(false);
                ++row;
            }
        }
        SetAddRemoveButtonStates(source);
    });
}

// Enabled states are worked out from both lists whichever one is passed; the argument matters just
// for the choice of default button.
void TEmergencyForm::SetAddRemoveButtonStates(TEmergencyQueuesList* list) {
    GP_CatchLogContinue("TEmergencyForm.SetAddRemoveButtonStates", [&] {
        FAddSelectedButton->setEnabled(!FAvailableQueuesListBox->selectedItems().isEmpty());
        FAddAllButton->setEnabled(FAvailableQueuesListBox->count() > 0);
        FRemoveSelectedButton->setEnabled(!FEmergencyQueuesListBox->selectedItems().isEmpty());
        FRemoveAllButton->setEnabled(FEmergencyQueuesListBox->count() > 0);
        // Must follow the four calls above, since the choice reads the buttons' enabled states.
        SetDefaultBtnState(list);
    });
}

// Picks the button Enter presses for the given list. For the available list holding three queues,
// one selected gives ">", none selected gives ">>", and an empty list gives OK. A pointer to
// neither list, null included, also gives OK.
void TEmergencyForm::SetDefaultBtnState(TEmergencyQueuesList* list) {
    GP_CatchLogContinue("TEmergencyForm.SetDefaultBtnState", [&] {
        QPushButton* chosen = nullptr;
        const bool selection = list && !list->selectedItems().isEmpty();
        if (list == FAvailableQueuesListBox) {
            if (FAddSelectedButton->isEnabled() && selection)
                chosen = FAddSelectedButton;
            else if (FAddAllButton->isEnabled())
                chosen = FAddAllButton;
        } else if (list == FEmergencyQueuesListBox) {
            if (FRemoveSelectedButton->isEnabled() && selection)
                chosen = FRemoveSelectedButton;
            else if (FRemoveAllButton->isEnabled())
                chosen = FRemoveAllButton;
        }
        // The flag is cleared on the whole set before one button gets it, so no earlier choice
        // remains beside the new one.
        for (QPushButton* button :
             {FAddSelectedButton, FAddAllButton, FRemoveSelectedButton, FRemoveAllButton, FOKButton})
            button->setDefault(false);
        (chosen ? chosen : FOKButton)->setDefault(true);
    });
}

bool TEmergencyForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Gaining the focus, or releasing a key there, makes that list the one the default button
    // serves. Losing the focus changes no selection or count, so that branch recomputes just the
    // default.
    if (type == QEvent::FocusIn || type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease) {
        if (auto* list = dynamic_cast<TEmergencyQueuesList*>(watched)) SetAddRemoveButtonStates(list);
    } else if (type == QEvent::FocusOut) {
        if (auto* list = dynamic_cast<TEmergencyQueuesList*>(watched)) SetDefaultBtnState(list);
    }
    // The event is observed, not consumed: the list still handles it unless the base filter says
    // otherwise.
    return QDialog::eventFilter(watched, event);
}
