#pragma once
// Puts queues into emergency mode (their calls go to the queues' emergency destinations) and takes them
// out again. A queue moves between "Available Queues:" and "Queues In Emergency:" only once the operator
// confirmed and the CT server accepted the switch for it; every switch takes effect at once, so the dialog
// has only OK.

#include <QDialog>
#include <QListWidget>

#include <functional>
#include <utility>
#include <vector>

class QPushButton;

class TEmergencyQueuesList final : public QListWidget {
public:
    explicit TEmergencyQueuesList(QWidget* parent);
    // The list a drop comes from and where it lands; set by the dialog.
    std::function<void(TEmergencyQueuesList* source, TEmergencyQueuesList* target)> OnDrop;
    TEmergencyQueuesList* Partner = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool FromPartner(const QDropEvent* event) const;
};

class TEmergencyForm final : public QDialog {
public:
    // A queue as listed: its display name and its queue reference.
    using TQueueEntry = std::pair<QString, QString>;

    explicit TEmergencyForm(QWidget* parent = nullptr);

    // Fills both lists with the operator's queues that can be switched.
    void SetEnvironment();
    void SetQueues(const std::vector<TQueueEntry>& available, const std::vector<TQueueEntry>& inEmergency);

    // The switch of one queue; true when the server accepted it. Unset: the session's request.
    std::function<bool(const QString& queueRef, bool emergencyOn)> SetQueueEmergencyMode;
    int32_t HelpContext() const { return 7; }

    // Moves the source list's selected (or, with all, every) queue to the target after asking.
    void AddItems(TEmergencyQueuesList* source, TEmergencyQueuesList* target, bool all);
    void SetAddRemoveButtonStates(TEmergencyQueuesList* list);
    void SetDefaultBtnState(TEmergencyQueuesList* list);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TEmergencyQueuesList* FAvailableQueuesListBox;
    TEmergencyQueuesList* FEmergencyQueuesListBox;
    QPushButton* FAddSelectedButton;
    QPushButton* FAddAllButton;
    QPushButton* FRemoveSelectedButton;
    QPushButton* FRemoveAllButton;
    QPushButton* FOKButton;
};
