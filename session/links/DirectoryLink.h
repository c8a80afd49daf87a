#pragma once
// What the session asks of the directory: its frames and search thread, the personal directory group
// actions and filter buttons, the database connection, and the contacts a released search list held.
// Optional: until the directory registers itself, the absent form below answers "no directory" and does
// nothing.

#include "core/ServiceRegistry.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TCustomSearchList;
class TObject;

class IDirectoryLink {
public:
    static constexpr const char* ServiceName = "IDirectoryLink";
    class TAbsent;
    virtual ~IDirectoryLink() = default;

    // The New Personal Directory Group action for the role.
    virtual void SetupNewPDGAction() = 0;
    virtual void SetFilterButtonStates() = 0;
    // The display columns available to the lists, copied from the preferences.
    virtual void CopyAvailableDisplayColumns() = 0;
    // The directory searches the database directly and is connected to it.
    virtual bool IsDirectDBConnected() = 0;
    // The directory frames open (0 without a directory).
    virtual int32_t DirectoryFrameCount() = 0;
    // The other operators listed, -1 when there is no list.
    virtual int32_t OtherOperatorCount() = 0;
    // The directory frames' controls for the agent's logged-in state.
    virtual void SetupDirectoryFrameControls() = 0;
    // Marks whether the database details step has finished (the flag the search thread creation reads).
    virtual void SetDBDetailsFinished(bool finished) = 0;
    // The directory search is the database search thread: tells it to disconnect and answers true; false
    // with the in-memory search.
    virtual bool DisconnectDBSearchThread() = 0;
    virtual void CreateSearchThread() = 0;
    // The database search thread reconnects; nothing while the search thread is not the database one.
    virtual void ReconnectDB() = 0;
    // Removes the list from the contact's referrers and answers whether none remain.
    virtual bool CanDestroyContact(TObject* contact, TCustomSearchList* list) = 0;
    // The item references through which other contacts name this one as alternate or assistant (the
    // database search thread's lookup).
    virtual QStringList FindAlternatesForList(const QString& contactRef) = 0;
    // The directory groups allocated to the operator: the reusable data reads its values for them again.
    virtual void SetDirectoryGroups(const QStringList& groupRefs) = 0;
};

class IDirectoryLink::TAbsent final : public IDirectoryLink {
public:
    void SetupNewPDGAction() override {}
    void SetFilterButtonStates() override {}
    void CopyAvailableDisplayColumns() override {}
    bool IsDirectDBConnected() override { return false; }
    int32_t DirectoryFrameCount() override { return 0; }
    int32_t OtherOperatorCount() override { return -1; }
    void SetupDirectoryFrameControls() override {}
    void SetDBDetailsFinished(bool /*finished*/) override {}
    bool DisconnectDBSearchThread() override { return false; }
    void CreateSearchThread() override {}
    void ReconnectDB() override {}
    bool CanDestroyContact(TObject* /*contact*/, TCustomSearchList* /*list*/) override { return false; }
    QStringList FindAlternatesForList(const QString& /*contactRef*/) override { return {}; }
    void SetDirectoryGroups(const QStringList& /*groupRefs*/) override {}
};
