#pragma once
// The Call History panel of the main window: the operator's call history, newest first, one row per
// entry as the history fills it; Enter (through the console's keyboard commands), a double click, a call
// dropped on a row or the Call entry of its menu dial the entry's number (or transfer or consult the
// current call to it, as the operator's calls say), and Clear History empties it.

#include "call_handling/KeyCommands.h"
#include "call_lists/CallHistoryRows.h"
#include "core/gui/ColWidthChangeListBox.h"

#include <QObject>
#include <QString>

#include <optional>

class TConsoleActionRegistry;
class TUserHistory;

class TCallHistoryPanel final : public QObject {
public:
    TCallHistoryPanel(TConsoleActionRegistry& actions, QObject* parent);
    ~TCallHistoryPanel() override;

    // The list, for the panel's dock ("CallHistoryList").
    QListView& View() { return *FView; }
    TCallHistoryListModel& Model() { return FModel; }

    // The session's history fills the list from now on (nullptr: none, at the session's end).
    void AttachHistory(TUserHistory* history);

    // The selected row; nullptr without one.
    const TCallHistoryRow* SelectedRow() const;
    // The selected row's number; false without a selected row.
    bool SelectedNumber(QString& number) const;
    // Enter or a double click on a row (a call dropped on a row counts as a double click): without calls
    // the entry's number is called; with the operator's selected call, a transfer to the number under way
    // is completed, else his talking or held call is consulted to it (sent blind on a double click when his
    // preference for blind transfers on drag and drop is on).
    void DialSelected(bool doubleClick = false);
    // What the keyboard commands need of the operator's selected current call for a number (its digits).
    THistoryCallFacts CallFacts(const QString& digits) const;
    // Runs the command on the selected entry's number.
    void RunCommand(THistoryCommand command);
    void ClearHistoryActionExecute();
    // The menu's entries from the selected row and the operator's calls.
    void SetCallHistoryMenuStatus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TConsoleActionRegistry& FActions;
    TCallHistoryListModel FModel;
    TCallHistoryDelegate FDelegate;
    TColWidthChangeListBox* FView;
    TUserHistory* FHistory = nullptr;
    bool FMenuFollowed = false;
    // The row selected while the history fills the list again (a call came or went), selected again
    // after it.
    std::optional<TCallHistoryRow> FKeptSelection;
};
