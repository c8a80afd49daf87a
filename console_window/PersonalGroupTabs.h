#pragma once
// The tabs of the operator's personal directory groups. A personal group is a named filter searched in the
// directory database: up to three field conditions that its tab's "Directory" document holds, over the
// operator's system groups, together with the contacts added to the group itself. Such tabs exist only
// while the directory is in the database.
//
// Main thread.

#include "directory/db/DBSearchStatement.h"

#include <QString>

#include <cstdint>
#include <vector>

class TCustomDisplayColumnList;
class TDBColumnCatalogue;
class TXMLDirectoryType;

// One personal group allocated to the operator.
struct TPersonalGroup {
    QString Ref;
    QString Name;
    QString Description;
    int32_t Allocations = 0; // more than one: shared with other operators
};

// Whether the operator may change the personal group: with the right to amend personal groups, a group of
// his own (the owner its tab's document names) that is not shared with other operators (fewer than two
// allocations). The server stays the authority; this only keeps the console from offering the change.
struct TPersonalGroupRights {
    bool AmendRight = false;
    QString OperatorRef;
    QString OwnerRef;
    int32_t Allocations = 0;
};
bool GP_PersonalGroupAmendAllowed(const TPersonalGroupRights& rights);

// A group's name as its tab's caption: an "&" shows as itself, never as a mnemonic.
QString GP_TabCaption(const QString& name);

// Whether a personal group's filter may name the column of that caption ("Keyword", "Quick Search", "Type"
// and "Title" never).
bool GP_PersonalGroupFilterField(const QString& caption);

// The database filter of a personal group's document: each "Filter" that names a field becomes a term of
// its condition; invalidFields: a filter names a field that is unknown or cannot be searched in the
// database (the filter is then searched without it).
TDBPersonalGroupFilter GP_PersonalGroupFilter(TXMLDirectoryType* root, const QString& groupRef,
                                              const TCustomDisplayColumnList& catalogue,
                                              const TDBColumnCatalogue& columns,
                                              bool* invalidFields = nullptr);

// The operator's system groups a personal group's document names ("DirectoryGroup", by allocation), which
// its tab searches beside the group itself; an allocation the operator no longer has is looked for as
// another allocation of the same group. groupsRemoved: a named group is no longer allocated to him.
std::vector<TDBAllocation> GP_PersonalGroupSystemGroups(TXMLDirectoryType* root, bool& groupsRemoved);

class QWidget;
class TContactDragObject;
class TDirectoryFrame;
// Whether the contact is in the tab's group already: a number of it in the group, or a row of the tab.
bool GP_ContactInPersonalGroup(const QString& contactRef, TDirectoryFrame& frame);
// A contact dragged onto a tab's list: accepted where its group may take it; the drop asks the server to
// add the contact to the group (the tab searches again once the server's change arrives). A request that
// cannot be sent is reported in a box that does not wait.
bool GP_DropContactOnGroup(QWidget& window, TContactDragObject& contact, TDirectoryFrame& frame, bool drop);
