#pragma once
// Auto greet phrase assignment: per queue of the operator, one recorded phrase (or none) that greets
// callers when the operator answers. The choice is stored on the CT server as part of the operator's skill
// in the queue. The dialog works through a view model that tests drive without a window.

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class QPushButton;
class QTreeWidget;
class TCustomQueue;

// A phrase as the dialog lists it; the session's phrase objects are not owned.
struct TAutoGreetPhrase {
    QString ID;
    QString Name;
};

// What the view model asks of the server connection.
class IAutoGreetServer {
public:
    virtual ~IAutoGreetServer() = default;
    virtual bool IsConnectedToPublisher() const = 0;
    // Sends the skill amendment with the phrase in both phrase fields; 0 when sent, with its invoke id.
    virtual int32_t AmendAgentSkill(int32_t& invokeId, const QString& queueRef, int32_t skillValue,
                                    const QString& phraseID) = 0;
    // Waits until the server has answered each of the requests (at most timeoutMs); false on a time-out or
    // a refusal, after telling the operator.
    virtual bool WaitForAnswers(const QList<int32_t>& invokeIds, int32_t timeoutMs) = 0;
    // The error box "Unable to modify queue phrases.".
    virtual void ShowModifyError() = 0;
};

class EAutoGreetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPhraseViewModels {
public:
    static constexpr int32_t NoneIndex = 0;
    // The phrases sorted by name, after "None" (empty identifier).
    explicit TPhraseViewModels(const std::vector<TAutoGreetPhrase>* phrases);
    int32_t Count() const { return int32_t(FPhrases.size()); }
    const TAutoGreetPhrase& Phrase(int32_t index) const;
    // The first phrase with the identifier; None for an empty or unknown one.
    int32_t IndexOfID(const QString& id) const;

private:
    std::vector<TAutoGreetPhrase> FPhrases;
};

class TQueueViewModel {
public:
    TQueueViewModel(TCustomQueue* queue, int32_t phraseIndex, bool* modified);
    TCustomQueue& Queue() const { return *FQueue; }
    int32_t PhraseIndex() const { return FPhraseIndex; }
    void SetPhraseIndex(int32_t index);
    bool Changed() const { return FChanged; }
    void ClearChanged() { FChanged = false; }

private:
    TCustomQueue* FQueue;
    int32_t FPhraseIndex;
    bool FChanged = false;
    bool* FModified;
};

class TAutoGreetFormViewModel {
public:
    // Raises "AllowAutoGreet not permitted" when auto greet is not available and "No server connections
    // specified" without a server; the queues are sorted by name, each on its current phrase.
    TAutoGreetFormViewModel(bool autoGreetAvailable, IAutoGreetServer* server,
                            const std::vector<TAutoGreetPhrase>* phrases,
                            const std::vector<TCustomQueue*>* queues, bool canAmend);

    const TPhraseViewModels& Phrases() const { return FPhrases; }
    int32_t QueueCount() const { return int32_t(FQueues.size()); }
    TQueueViewModel& Queue(int32_t index);
    bool CanAmend() const { return FCanAmend; }
    bool Modified() const { return FModified; }
    int32_t SelectedQueueIndex() const { return FSelected; }
    TQueueViewModel* SelectedQueue() { return FSelected < 0 ? nullptr : FQueues[size_t(FSelected)].get(); }

    bool CanApply() const;
    bool CanChoosePhrase() const;
    int32_t SelectedPhraseIndex() const;
    void SetSelectedPhrase(int32_t index);
    // -1 for none; "Index out of range" at or beyond the count.
    void SelectQueue(int32_t index);
    // Sends the changed queues' phrases in list order and waits for the answers (15 seconds).
    bool ApplyChanges();

private:
    IAutoGreetServer* FServer;
    TPhraseViewModels FPhrases;
    std::vector<std::unique_ptr<TQueueViewModel>> FQueues;
    bool FCanAmend;
    bool FModified = false;
    int32_t FSelected = -1;
};

class TAutoGreetAssignmentForm : public QDialog {
    Q_OBJECT
public:
    // Raises what the view model raises, so that the dialog is not shown.
    TAutoGreetAssignmentForm(bool autoGreetAvailable, IAutoGreetServer* server,
                             const std::vector<TAutoGreetPhrase>* phrases,
                             const std::vector<TCustomQueue*>* queues, bool canAmend,
                             QWidget* parent = nullptr);

    TAutoGreetFormViewModel& ViewModel() { return *FViewModel; }
    QTreeWidget* QueuesListView() const { return FQueues; }
    QTreeWidget* PhrasesListView() const { return FPhrases; }
    QPushButton* OKButton() const { return FOK; }
    QPushButton* ApplyButton() const { return FApply; }
    QPushButton* CancelButton() const { return FCancel; }
    // Enables the lists and buttons from the view model's state.
    void UpdateActions();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void QueuesListViewChange();
    void PhrasesListViewChange();
    void ShowPhrases();
    bool RunApply();
    void OKButtonClick();

    std::unique_ptr<TAutoGreetFormViewModel> FViewModel;
    QTreeWidget* FQueues = nullptr;
    QTreeWidget* FPhrases = nullptr;
    QPushButton* FOK = nullptr;
    QPushButton* FCancel = nullptr;
    QPushButton* FApply = nullptr;
    bool FApplying = false;
    bool FFilling = false;
};
