#pragma once
// The queue views of the window: whether the queues list holds one row for all queues, one row per queue
// of the operator, or both, whether each row draws its statistics, and whether the queues panel is shown
// at all. The queued calls list always has a queue to show: with the panel hidden it shows all queues.
// Main thread.

#include <QObject>

class TCallPanels;
class TConsoleWindow;

class TWindowQueueViews final : public QObject {
public:
    // Binds the handlers to the window's view actions; lives as long as the panels.
    TWindowQueueViews(TConsoleWindow& window, TCallPanels& panels);

    void ViewAllQueuesAction();
    void ViewIndividualQueuesAction();
    void ViewQueueStatsAction();
    // Shows or hides the queues panel for the views chosen and the operator's role; also run when the
    // stored view preferences are applied and by the layout reset.
    void SetQueuePanelState();
    // Whether a queue of the operator gets a row of its own.
    bool ShowIndividualQueues() const;

private:
    bool Checked(const char* action) const;
    void SelectFirst();
    void SelectFirstWhenNoneSelected();

    TConsoleWindow& FWindow;
    TCallPanels& FPanels;
};
