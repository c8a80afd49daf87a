#pragma once
// The Queues and Directories tool bars of the main window and the View actions that show them, and the
// directory's search switches of the Filter Searching menu: Use Phonetics, Use AND Searching and the
// call-filter toggle. The Queues tool bar sits over the queues list and carries the availability and
// emergency actions; the Directories tool bar sits over the directory tabs and carries the personal
// directory group actions. The call-filter toggle is reached by its key (F11) alone.
//
// Main thread.

#include <QObject>

class QToolBar;
class QWidget;
class TConsoleWindow;

class TWindowToolBars final : public QObject {
public:
    // Makes the two tool bars in their panels (queuesPanel, directoriesPanel: the panels' frames, whose
    // layouts hold the caption first) and binds the actions.
    TWindowToolBars(TConsoleWindow& window, QWidget& queuesPanel, QWidget& directoriesPanel);

    QToolBar& QueuesToolBar() const { return *FQueues; }
    QToolBar& DirectoriesToolBar() const { return *FDirectories; }

    // After login: the View actions take the operator's stored choices (within what the role allows) and
    // the tool bars show as their actions say.
    void ApplyViewPreferences();

    // The handlers of the View actions; fromOperator: the operator chose it (his choice is stored).
    void ViewQueuesToolbarActionExecute(bool fromOperator);
    void ViewDirectoryToolbarActionExecute(bool fromOperator);

    // The Filter Searching switches: the operator's choice is stored as his preference, and the active
    // tab's search runs again under it.
    void UsePhoneticsActionExecute();
    void UseANDSearchingActionExecute();
    // The call-filter toggle: while the operator filters by call and the filter data is in, the full
    // directory switches between all contacts and the selected call's filter list.
    void FilterActionExecute();

private:
    bool Checked(const char* action) const;

    TConsoleWindow& FWindow;
    QToolBar* FQueues = nullptr;
    QToolBar* FDirectories = nullptr;
};

// The window's tool bars; nullptr before they are made.
TWindowToolBars* GP_WindowToolBars(TConsoleWindow& window);
