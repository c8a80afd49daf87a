/*
 * Lets the operator pick one phrase per queue and sends the changed picks to the server. The view
 * model checks its inputs, sorts copies of both lists and puts each queue on its current phrase;
 * the dialog mirrors that state. A new current row goes to the view model first, then ShowPhrases
 * and UpdateActions redraw from it. Picks stay local, marked per queue and in one shared flag,
 * until ApplyChanges has sent them and the answers are in. Row numbers in the lists double as view
 * model indexes, so neither side may be reordered alone.
 */
#include "dialogs/AutoGreetForm.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "session/calls/QueuesList.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// One limit for the whole batch: with three changed queues the wait is still at most 15 seconds,
// not 45.
constexpr int32_t kAmendAnswerWaitMs = 15000;

// The phrases, once auto greet and the server are known to be there (checked in this order).
const std::vector<TAutoGreetPhrase>* AutoGreetCheckedPhrases(bool available, IAutoGreetServer* server,
                                                             const std::vector<TAutoGreetPhrase>* phrases) {
    if (!available) throw EAutoGreetError("AllowAutoGreet not permitted");
    if (!server) throw EAutoGreetError("No server connections specified");
    // May still be null here; TPhraseViewModels refuses that, so a missing server is reported
    // before missing phrases.
    return phrases;
}
} // namespace

// Phrases.

TPhraseViewModels::TPhraseViewModels(const std::vector<TAutoGreetPhrase>* phrases) {
    if (!phrases) throw EAutoGreetError("No phrases specified");
    FPhrases = *phrases;
    // Stable, so phrases with equal names keep the order the caller gave them.
    std::stable_sort(FPhrases.begin(), FPhrases.end(),
                     [](const TAutoGreetPhrase& a, const TAutoGreetPhrase& b) { return a.Name < b.Name; });
    // Inserted after the sort, so that None sits at NoneIndex whatever the names are: "Welcome",
    // "Busy" becomes None (0), "Busy" (1), "Welcome" (2).
    FPhrases.insert(FPhrases.begin(), TAutoGreetPhrase{QString(), strNONE_TEXT});
}

const TAutoGreetPhrase& TPhraseViewModels::Phrase(int32_t index) const {
    if (index < 0 || index >= Count()) throw EAutoGreetError("Index out of range");
    return FPhrases[size_t(index)];
}

int32_t TPhraseViewModels::IndexOfID(const QString& id) const {
    if (id.isEmpty()) return NoneIndex;
    // Starts behind None. A queue whose phrase is not in the list therefore shows None, but it is
    // not marked as changed, so ApplyChanges leaves its stored phrase alone.
    for (int32_t index = 1; index < Count(); ++index)
        if (FPhrases[size_t(index)].ID == id) return index;
    return NoneIndex;
}

// Queues.

TQueueViewModel::TQueueViewModel(TCustomQueue* queue, int32_t phraseIndex, bool* modified)
    : FQueue(queue), FPhraseIndex(phraseIndex), FModified(modified) {
    if (!queue) throw EAutoGreetError("No queue specified");
}

// Picking the current phrase again marks nothing. Any other pick marks the queue and, through the
// pointer, the view model's shared flag; going from 2 to 3 and back to 2 still counts as a change,
// since the first phrase is not remembered.
void TQueueViewModel::SetPhraseIndex(int32_t index) {
    if (index == FPhraseIndex) return;
    FPhraseIndex = index;
    FChanged = true;
    if (FModified) *FModified = true;
}

// The dialog's view model.

TAutoGreetFormViewModel::TAutoGreetFormViewModel(bool autoGreetAvailable, IAutoGreetServer* server,
                                                 const std::vector<TAutoGreetPhrase>* phrases,
                                                 const std::vector<TCustomQueue*>* queues, bool canAmend)
    : FServer(server), FPhrases(AutoGreetCheckedPhrases(autoGreetAvailable, server, phrases)),
      FCanAmend(canAmend) {
    if (!queues) throw EAutoGreetError("No queues specified");
    // Only the pointers are copied and sorted. The queues stay the caller's and must outlive this
    // view model, which reads their reference and skill value again in ApplyChanges.
    std::vector<TCustomQueue*> sorted = *queues;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TCustomQueue* a, const TCustomQueue* b) {
        return a && b && a->Name < b->Name;
    });
    // A null queue gets index 0 here merely to avoid reading through it; the constructor of
    // TQueueViewModel then raises. Each entry keeps the address of FModified, so this object must
    // stay where it was built.
    for (TCustomQueue* queue : sorted)
        FQueues.push_back(std::make_unique<TQueueViewModel>(
            queue, queue ? FPhrases.IndexOfID(queue->InternalPhrase) : 0, &FModified));
    FSelected = FQueues.empty() ? -1 : 0;
    FModified = false;
}

TQueueViewModel& TAutoGreetFormViewModel::Queue(int32_t index) {
    if (index < 0 || index >= QueueCount()) throw EAutoGreetError("Index out of range");
    return *FQueues[size_t(index)];
}

// The connection is asked for at each call and not remembered, so the answer can change between
// two calls without any new pick.
bool TAutoGreetFormViewModel::CanApply() const {
    return FCanAmend && FModified && FServer->IsConnectedToPublisher();
}

bool TAutoGreetFormViewModel::CanChoosePhrase() const {
    return FCanAmend && FSelected >= 0 && FServer->IsConnectedToPublisher();
}

int32_t TAutoGreetFormViewModel::SelectedPhraseIndex() const {
    return FSelected >= 0 ? FQueues[size_t(FSelected)]->PhraseIndex() : TPhraseViewModels::NoneIndex;
}

// An index outside the phrases, or no selected queue, is ignored here, whereas SelectQueue raises
// for an index that is too high.
void TAutoGreetFormViewModel::SetSelectedPhrase(int32_t index) {
    if (FSelected < 0 || index < 0 || index >= FPhrases.Count()) return;
    FQueues[size_t(FSelected)]->SetPhraseIndex(index);
}

void TAutoGreetFormViewModel::SelectQueue(int32_t index) {
    if (index >= QueueCount()) throw EAutoGreetError("Index out of range");
    FSelected = index < 0 ? -1 : index;
}

// Sends first and waits once for all answers. If a send fails, amendments sent earlier in the loop
// are not taken back; their queues stay marked and are sent again on the next try.
bool TAutoGreetFormViewModel::ApplyChanges() {
    QList<int32_t> pending;
    for (const auto& queue : FQueues) {
        if (!queue->Changed()) continue;
        // None has an empty identifier, so choosing it sends an empty phrase for the queue.
        const QString phraseID = FPhrases.Phrase(queue->PhraseIndex()).ID;
        const TCustomQueue& q = queue->Queue();
        if (G_LoggingOn)
            GP_WriteTraceLog(
                QStringLiteral(
                    "\"TAutoGreetFormViewModel.ApplyChanges\",\"G_OperatorObj.ICDAmendAgentSkill(%1,%2)\"")
                    .arg(q.Reference, QString::number(q.SkillValue)));
        int32_t invokeId = 0;
        const int32_t result = FServer->AmendAgentSkill(invokeId, q.Reference, q.SkillValue, phraseID);
        if (G_LoggingOn)
            GP_WriteTraceLog(QStringLiteral("\"TAutoGreetFormViewModel.ApplyChanges\",\"G_OperatorObj."
                                            "ICDAmendAgentSkill  - %1\",\"Invoke: %2\"")
                                 .arg(QString::number(result), QString::number(invokeId)));
        if (result != 0) {
            FServer->ShowModifyError();
            return false;
        }
        pending << invokeId;
    }
    // Done only once the server has confirmed each amendment; until then the changes stay marked.
    if (!pending.isEmpty() && !FServer->WaitForAnswers(pending, kAmendAnswerWaitMs)) return false;
    // Reached with nothing pending too, in which case the result is also true. The marks of the
    // queues and the shared flag are cleared together, because CanApply looks at the flag and the
    // loop above at the marks.
    for (const auto& queue : FQueues)
        queue->ClearChanged();
    FModified = false;
    return true;
}

// The dialog.

TAutoGreetAssignmentForm::TAutoGreetAssignmentForm(bool autoGreetAvailable, IAutoGreetServer* server,
                                                   const std::vector<TAutoGreetPhrase>* phrases,
                                                   const std::vector<TCustomQueue*>* queues, bool canAmend,
                                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AutoGreetAssignmentForm"));
    setWindowTitle(QStringLiteral("Auto Greet Phrase Assignment"));
    // The failure is traced and raised again, so the caller gets no dialog object. The controls
    // below can rely on FViewModel being set.
    try {
        FViewModel =
            std::make_unique<TAutoGreetFormViewModel>(autoGreetAvailable, server, phrases, queues, canAmend);
    } catch (const std::exception& error) {
        GP_WriteTraceLog(QStringLiteral("\"TAutoGreetAssignmentForm.FormCreate\",\"%1\"")
                             .arg(QString::fromUtf8(error.what())));
        throw;
    }
    auto* layout = new QVBoxLayout(this);
    auto* description = new QLabel(QStringLiteral("Use the below options to select a single pre-recorded "
                                                  "phrase, per queue, to automatically greet callers "
                                                  "with when you answer a call. To record new phrases or "
                                                  "edit existing phrases, contact your Supervisor. "));
    description->setObjectName(QStringLiteral("DescriptionLabel"));
    description->setWordWrap(true);
    auto* instructions = new QLabel(
        QStringLiteral("Select a Queue from the Queues pane, and then select a Phrase from the Phrases pane "
                       "to greet callers "
                       "with. To remove auto greet for a selected queue, select None from the Phrase list."));
    instructions->setObjectName(QStringLiteral("InstructionsLabel"));
    instructions->setWordWrap(true);
    layout->addWidget(description);
    layout->addWidget(instructions);
    const auto makeList = [this](const char* name, const QString& caption) {
        auto* list = new QTreeWidget(this);
        list->setObjectName(QLatin1String(name));
        list->setRootIsDecorated(false);
        list->setColumnCount(1);
        list->setHeaderLabels({caption});
        list->header()->setSectionsMovable(false);
        list->header()->setSectionResizeMode(QHeaderView::Stretch);
        // The filter goes on both objects: mouse events arrive at the viewport, key events at the
        // list itself.
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
        return list;
    };
    FQueues = makeList("QueuesListView", strQUEUES_TEXT);
    FPhrases = makeList("PhrasesListView", strPHRASES_TEXT);
    auto* lists = new QHBoxLayout;
    lists->addWidget(FQueues);
    lists->addWidget(FPhrases);
    layout->addLayout(lists);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    FOK = new QPushButton(QStringLiteral("&OK"), this);
    FOK->setObjectName(QStringLiteral("OKButton"));
    FOK->setDefault(true);
    FCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    FCancel->setObjectName(QStringLiteral("CancelButton"));
    FApply = new QPushButton(QStringLiteral("&Apply"), this);
    FApply->setObjectName(QStringLiteral("ApplyButton"));
    buttons->addWidget(FOK);
    buttons->addWidget(FCancel);
    buttons->addWidget(FApply);
    layout->addLayout(buttons);

    // The lists are filled before the signals are connected, in view model order, which makes a
    // row's position its index there.
    FFilling = true;
    for (int32_t index = 0; index < FViewModel->QueueCount(); ++index)
        new QTreeWidgetItem(FQueues, QStringList{FViewModel->Queue(index).Queue().Name});
    for (int32_t index = 0; index < FViewModel->Phrases().Count(); ++index) {
        auto* item = new QTreeWidgetItem(FPhrases, QStringList{FViewModel->Phrases().Phrase(index).Name});
        // Without Qt::ItemIsUserCheckable a click on the box does not toggle it; the check mark is
        // set by ShowPhrases alone and so follows the view model.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    if (FViewModel->SelectedQueueIndex() >= 0)
        FQueues->setCurrentItem(FQueues->topLevelItem(FViewModel->SelectedQueueIndex()));
    FFilling = false;
    // Needed explicitly, as selecting the first queue above happened before the connections and
    // triggered nothing.
    ShowPhrases();
    connect(FQueues, &QTreeWidget::currentItemChanged, this, [this] { QueuesListViewChange(); });
    connect(FPhrases, &QTreeWidget::currentItemChanged, this, [this] { PhrasesListViewChange(); });
    connect(FApply, &QPushButton::clicked, this, [this] { RunApply(); });
    connect(FOK, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(FCancel, &QPushButton::clicked, this, [this] {
        if (!FApplying) reject();
    });
    UpdateActions();
    resize(560, 420);
}

void TAutoGreetAssignmentForm::ShowPhrases() {
    // The chosen phrase is checked, selected and in view.
    FFilling = true;
    // With no queue selected this is None's index, so None gets the check mark.
    const int32_t chosen = FViewModel->SelectedPhraseIndex();
    for (int32_t index = 0; index < FPhrases->topLevelItemCount(); ++index)
        FPhrases->topLevelItem(index)->setCheckState(0, index == chosen ? Qt::Checked : Qt::Unchecked);
    if (QTreeWidgetItem* item = FPhrases->topLevelItem(chosen)) {
        // Emits currentItemChanged when the row differs; FFilling keeps PhrasesListViewChange from
        // taking that for a pick by the operator and calling back into this method.
        FPhrases->setCurrentItem(item);
        FPhrases->scrollToItem(item);
    }
    FFilling = false;
}

void TAutoGreetAssignmentForm::QueuesListViewChange() {
    if (FFilling) return;
    GP_CatchLogContinue("TAutoGreetAssignmentForm.QueuesListViewChange", [&] {
        QTreeWidgetItem* item = FQueues->currentItem();
        // Must precede ShowPhrases, which reads the phrase of the selected queue. Picks made for
        // the queue left behind stay in its view model entry and reappear on return.
        FViewModel->SelectQueue(item ? FQueues->indexOfTopLevelItem(item) : -1);
        ShowPhrases();
        UpdateActions();
    });
}

void TAutoGreetAssignmentForm::PhrasesListViewChange() {
    if (FFilling) return;
    GP_CatchLogContinue("TAutoGreetAssignmentForm.PhrasesListViewChange", [&] {
        if (QTreeWidgetItem* item = FPhrases->currentItem())
            FViewModel->SetSelectedPhrase(FPhrases->indexOfTopLevelItem(item));
        // Moves the check mark to the new pick. If the view model ignored the pick, this puts the
        // current row back on the phrase it holds.
        ShowPhrases();
        UpdateActions();
    });
}

// Nothing here follows the view model by itself, so call this after each change to the selection,
// the picks or FApplying. A changed connection shows only at the next call.
void TAutoGreetAssignmentForm::UpdateActions() {
    const bool choose = FViewModel->CanChoosePhrase();
    FPhrases->setEnabled(choose);
    FQueues->setEnabled(!FApplying);
    FOK->setEnabled(!FApplying);
    FCancel->setEnabled(!FApplying);
    FApply->setEnabled(FViewModel->CanApply() && !FApplying);
}

// The result starts as false and is set only from ApplyChanges, so an early return or an exception
// counts as not applied.
bool TAutoGreetAssignmentForm::RunApply() {
    bool applied = false;
    GP_CatchLogContinue("TAutoGreetAssignmentForm.ApplyButtonClick", [&] {
        if (!FViewModel->CanApply()) return;
        FApplying = true;
        // Called before the wait so that the buttons and the queue list are disabled while the
        // answers are outstanding.
        UpdateActions();
        applied = FViewModel->ApplyChanges();
    });
    // Stands outside the guarded block, so the early return above passes through here too; a flag
    // left set would keep the buttons disabled and the window from closing.
    FApplying = false;
    UpdateActions();
    return applied;
}

void TAutoGreetAssignmentForm::OKButtonClick() {
    GP_CatchLogContinue("TAutoGreetAssignmentForm.OKButtonClick", [&] {
        // With nothing to apply the dialog closes at once. Otherwise it closes only after RunApply
        // succeeded.
        if (FViewModel->CanApply() && !RunApply()) return; // the choices stay for another try
        accept();
    });
}

// Keeps the dialog open while ApplyChanges is still working with the view model that the dialog
// owns.
void TAutoGreetAssignmentForm::closeEvent(QCloseEvent* event) {
    if (FApplying)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

bool TAutoGreetAssignmentForm::eventFilter(QObject* watched, QEvent* event) {
    QTreeWidget* list = watched == FQueues || watched == FQueues->viewport()     ? FQueues
                        : watched == FPhrases || watched == FPhrases->viewport() ? FPhrases
                                                                                 : nullptr;
    if (list) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // In a Qt item view Ctrl+Space can deselect the current row without changing the
            // current item. Swallowing it keeps the highlighted row and the view model's choice
            // the same.
            if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) return true;
        }
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            // A click below the last row changes nothing; it only focuses the list.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // itemAt expects viewport coordinates, hence the test that the event came from the
            // viewport.
            if (watched == list->viewport() && !list->itemAt(mouse->position().toPoint())) {
                list->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
