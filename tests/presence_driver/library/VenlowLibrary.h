/*
 * Gives the tests typed access to the driver's exports without linking against it. A single macro
 * list names the exports; the class expands it to declare one pointer for each, Load() to resolve
 * them and Unload() to clear them. Tests call straight through these pointers, so a successful
 * Load() must come first, and after Unload() they are null until the next one.
 */
#pragma once
// The presence driver library as the console sees it: libVenlow.so loaded at run time by absolute path,
// every export bound by name.

#include "BuildFolders.h"
#include "presence_driver/VenlowDef.h"

#include <QLibrary>
#include <QString>

// X is applied to each name in turn, so an export added here gets its field, its binding and its
// clearing together. The export table test expands the same list and expects 19 names, so its
// count has to change too.
#define VENLOW_EXPORT_LIST(X)                                                                                \
    X(GetTooltips)                                                                                           \
    X(GetCustomString)                                                                                       \
    X(GetLCSDllVersion)                                                                                      \
    X(GetStatusAndNotes)                                                                                     \
    X(GetNotes)                                                                                              \
    X(GetStatusText)                                                                                         \
    X(GetUserStatus)                                                                                         \
    X(GetNextCalendarStateTime)                                                                              \
    X(GetNextCalendarState)                                                                                  \
    X(GetCurrentCalendarState)                                                                               \
    X(GetStatusDirect)                                                                                       \
    X(GetFriendlyName)                                                                                       \
    X(RegisterLCSLogFunction)                                                                                \
    X(GetWindHandle)                                                                                         \
    X(CachedContactCount)                                                                                    \
    X(RemoveFromContactList)                                                                                 \
    X(AddToContactList)                                                                                      \
    X(StartInstantMessage)                                                                                   \
    X(GetStatus)

class VenlowLibrary {
public:
// For GetNotes this declares a pointer named GetNotes with the type of the global function. The
// leading :: is needed because the plain name would mean the member itself.
#define VENLOW_FIELD(name) decltype(&::name) name = nullptr;
    VENLOW_EXPORT_LIST(VENLOW_FIELD)
#undef VENLOW_FIELD

    // Loads the library and binds every export; false with Error() set when any step fails.
    bool Load();
    // Forgets the exports and unloads the library.
    bool Unload();
    QString Error() const {
        return FError;
    }

private:
    // Only the path is set at construction; the library is not mapped until Load().
    QLibrary FLibrary{testsupport::BuildPath(QStringLiteral(VENLOW_LIBRARY_PATH))};
    QString FError;
};
