#pragma once
// The call lists' right-click menus and hints. Each list has its own pop-up menu over the window's
// actions; a right click selects the row under the mouse, works the action states out again and opens the
// menu, so that it offers what the selected call allows. The active calls list and the call progress list
// show the call's held notes as their hint.

#include "call_handling/ActionStates.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractItemView;
class QMenu;
class QPoint;
class TCallPanels;
class TConsoleActionRegistry;
class TConsoleWindow;

// What the held-call and queued-call menus' states are worked out from: the window's selections and focus.
struct TCallListMenuFacts {
    TCallsInProgressFacts Held;
    TQueueCallMenuFacts Queued;

    bool operator==(const TCallListMenuFacts&) const = default;
};
TCallListMenuFacts GP_CallListMenuFacts(TCallPanels& panels, TConsoleWindow& window);
// Those of the named actions that are shown now (names: a list that lives as long as the program).
QSet<QString> GP_VisibleActions(const TConsoleActionRegistry& actions, std::span<const char* const> names);
TActionStates GP_ComputeCallListMenuStates(const TCallListMenuFacts& facts);

class TCallListMenus final : public QObject {
    Q_OBJECT
public:
    // The menus become children of the window, so that their own items (such as the held-call menu's
    // clear) are found by name when the action states are applied.
    TCallListMenus(TConsoleWindow& window, TCallPanels& panels);

    // The menu of a list by its name ("CurrentCallListPopupActionBar", "QueuedCallsPopupActionBar",
    // "HoldQueuePopupActionBar", "QueuesPopupActionBar"), or nullptr.
    QMenu* Menu(const QString& name) const;
    // What a right click at pos of the view does: the row there selected, the states refreshed, the menu
    // shown there (not waiting for it to close). nullptr when the view has no menu.
    QMenu* PopUp(QAbstractItemView& view, const QPoint& pos);

    // The hint of a row: the held notes, trimmed; empty over no call. (A drag runs its own event loop,
    // which shows no hints.)
    QString HintAt(const QAbstractItemView& view, int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // nullptr in the list: a separator.
    QMenu* MakeMenu(const char* name, std::initializer_list<const char*> actions);
    void AddActions(QMenu& menu, std::initializer_list<const char*> actions);
    QMenu* MenuOf(const QAbstractItemView& view) const;

    TConsoleWindow& FWindow;
    TCallPanels& FPanels;
    QPointer<QAbstractItemView> FCurrentView, FQueuedView, FProgressView, FQueuesView;
    QMenu* FCurrentMenu = nullptr;
    QMenu* FQueuedMenu = nullptr;
    QMenu* FProgressMenu = nullptr;
    QMenu* FQueuesMenu = nullptr;
};
