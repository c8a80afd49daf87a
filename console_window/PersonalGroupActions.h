#pragma once
// The window's personal directory group actions: New, Details and Delete for the active tab, Remove
// Contact From Group for its selected contact, and the server requests they make. A group is made, renamed or
// refiltered through the group form; deleting asks first and, for contacts created in the group, retains the
// chosen ones in the full directory before the server deletes the group. The tabs follow the server's change
// events.
//
// Main thread.

#include <QObject>
#include <QString>
#include <QStringList>

class TConsoleWindow;
class TDirectoryFrame;

class TPersonalGroupActions : public QObject {
public:
    explicit TPersonalGroupActions(TConsoleWindow& window);

    void NewGroup();
    void GroupDetails();
    // Asks, moves the retained contacts and deletes the tab's group; true when the server deleted it.
    bool DeleteGroup(TDirectoryFrame& frame);
    // The contact items that name any of the contacts as an assistant or an alternate are deleted on the
    // server.
    void ClearAlternatesData(const QStringList& contactRefs);
    // Asks, then has the server take the selected contact's number out of the active tab's group.
    void RemoveContact();
    // New is offered while the directory is searched in the database, the publisher and the database are
    // up and fewer tabs are open than the site allows.
    void SetupNewAction();

    // The "Personal Directory Group" sub-menu (New, Details, Delete, Sharing, Remove Contact From Group),
    // put at the end of the directory pop-up and of the Options menu; it shows only while one of its
    // entries does.
    void BuildMenus();

private:
    void ShowForm(TDirectoryFrame* frame);

    TConsoleWindow& FWindow;
    bool FSettingUp = false;
};

struct TToolButtonFacts;
struct TDirectoryFacts;
// The directory's facts the action states read: the active tab, the operator's rights over groups (for
// the tool buttons and for the directory pop-up).
void GP_FillPersonalGroupFacts(TConsoleWindow& window, TToolButtonFacts& facts);
void GP_FillPersonalGroupFacts(TConsoleWindow& window, TDirectoryFacts& facts);

// The window's one set of group actions, bound once.
TPersonalGroupActions& GP_BindPersonalGroupActions(TConsoleWindow& window);
