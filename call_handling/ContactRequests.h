#pragma once
// The operator's edits of the shared directory, the directory groups and the stored preferences, sent to
// the CT server through the agent. Each procedure decides whether anything needs sending, logs the
// request and its result, and leaves the invoke id where the reply handler clears it; where the caller
// needs the answer first it waits for the reply while other events are handled. Main thread only.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace platform {
class IClock;
}

class TICDUserPreferencesDetails;
class TDirectoryGroup;
class TDirectoryGroupAlloc;

// A request that could not be sent returns the agent's result code; ICDRC_FAILURE when nothing was sent.

// ---- waiting for the server ----

// Waits up to timeoutSeconds for the reply handler to clear invokeId (list form: to empty the list).
// False when a failure report came in (the table's failure flag, cleared here) or on time-out, which is
// logged and, with showMessage, shown to the operator.
bool GP_ServerProcessedRequest(int32_t& invokeId, bool showMessage, int32_t timeoutSeconds,
                               const platform::IClock* clock = nullptr);
bool GP_ServerProcessedRequest(QList<int32_t>& pending, bool showMessage, int32_t timeoutSeconds,
                               const platform::IClock* clock = nullptr);

// ---- user preferences ----

// Stores the record while connected to the publisher and waits 5 s for the answer; true when stored.
bool GP_UpdateUserPreferences(int32_t& invokeId, const TICDUserPreferencesDetails& record, bool showMessage);
// Deletes the record; the invoke id is kept in the table's deletion slot, nothing waits.
void GP_DeleteUserPreferences(const QString& pkid, const QString& ownerReference, const QString& dataUnique);

// The deferred save the console's preference actions ask for: a burst of changes is saved once, 5 s after
// the first of them. Only the first change of a burst queues the save; asking the runtime event queue
// again would replace the pending save with one 5 s after the latest change, and a steady stream of
// changes would then never be saved. Main thread only.
class TDelayedUserPrefsUpdate {
public:
    static constexpr uint64_t DelayMS = 5000;
    // nullptr: the process clock at each request.
    explicit TDelayedUserPrefsUpdate(const platform::IClock* clock = nullptr) : FClock(clock) {}
    void Queue();

private:
    const platform::IClock* FClock;
    bool FPending = false;
    uint64_t FDueAt = 0;
};
// The console's one deferred save of the preferences.
TDelayedUserPrefsUpdate& GP_DelayedUserPrefsUpdate();

// ---- contacts ----

// The contact field keys of the number types 1 to 7 ("INTNL" ... "PAGER"); empty for any other type.
QString GP_GetNumberTypeKey(int32_t numberType);

// What the contact's external source allows: the field keys it holds read-only.
struct TContactFieldAccess {
    QStringList ReadOnlyFields;
    bool IsFieldReadOnly(const QString& key) const { return ReadOnlyFields.contains(key); }
};

// A contact item as stored: its reference, value, sequence and whether the source holds it read-only.
struct TStoredContactItem {
    QString ItemRef;
    QString Value;
    int32_t Sequence = 0;
    bool ReadOnly = false;
    QString PropertyRef;
};

// Deletes one item; an empty reference or no item sends nothing and gives ICDRC_FAILURE. The invoke id
// (0 when not sent) joins pending.
int32_t GP_DeleteContactItemFromServer(QList<int32_t>& pending, const QString& itemRef);
int32_t GP_DeleteContactItemFromServer(QList<int32_t>& pending, const TStoredContactItem* item);
// Brings one item of the contact to the value and sequence: deleted when emptied, amended (or added when
// there is no item) when changed, nothing for a read-only or unchanged item. True when nothing needed
// sending or the request went.
bool GP_SendPropertyToServer(QList<int32_t>& pending, const QString& contactRef, const QString& value,
                             const TStoredContactItem* existing, int32_t sequence,
                             const QString& propertyRef);

// A number as stored on the contact.
struct TStoredContactNumber {
    QString NumberRef;
    QString Number;
    QString RID;
    QString DataSourceType;
};

// The lists the invoke ids of added, amended and deleted numbers join.
struct TContactNumberInvokes {
    QList<int32_t>& Added;
    QList<int32_t>& Amended;
    QList<int32_t>& Deleted;
};

// One contact number as ICDAmendContactNumber sends it (an empty number reference adds the number).
struct TContactNumberAmend {
    QString NumberRef;
    QString ContactRef;
    int32_t NumberType = 0;
    QString Number;
    QString DataSourceType;
    QString RID;
    QString RRGRef;
};

// Sends one ICDAmendContactNumber, logged under procedure with its seven values, then its result and
// invoke id (0 when not sent). The agent's result; ICDRC_NOSERVER without an agent.
int32_t GP_SendContactNumberAmend(const QString& procedure, const TContactNumberAmend& amend,
                                  int32_t& invokeId);

// Brings one number of the contact to the number and RID (contact: the source's access, nullptr for a
// contact not yet known). True when nothing needed sending or the request went.
bool GP_SendNumberToServer(TContactNumberInvokes invokes, bool force, int32_t numberType,
                           const QString& rrgRef, const QString& rid, const QString& number,
                           const TStoredContactNumber* existing, const QString& contactRef,
                           const TContactFieldAccess* contact);

// The contact's information record as stored (texts with their colour flags).
struct TStoredContactInformation {
    QString AbsentMessage;
    QString Notes;
};

// Stores the notes and absent message with the colour of colourName (a notes colour name, "Default" or
// empty for none). contact: the source's access, nullptr without a contact; stored: the information as
// stored, nullptr when there is none yet. True when nothing needed sending or the request went.
bool GP_UpdateContactInfo(int32_t& invokeId, const QString& contactRef, const QString& informationRef,
                          const TContactFieldAccess* contact, const TStoredContactInformation* stored,
                          const QString& colourName, const QString& absentMessage, const QString& notes);

// Creates (empty reference) or amends a contact; true when sent.
bool GP_AmendContactDetails(int32_t& invokeId, const QString& contactRef, int32_t contactType,
                            const QString& text1, const QString& text2, const QString& text3,
                            const QString& text4, const QString& text5);

// Asks, then deletes the contact and the items through which other contacts name it. The result code of
// the delete request; ICDRC_FAILURE when nothing was sent.
int32_t GP_DeleteContactFromServer(const QString& contactRef);

// ---- the colour flag of notes and absent messages ----

// The text trimmed, without a leading "{x}" flag.
QString GP_StripColourFlag(const QString& text);
// "{x}" for one of the eleven notes colour names (exact match); empty for "Default" and anything else.
QString GP_GetColourInd(const QString& colourName);

// ---- directory groups ----

// The operator may amend the group (the write right on the group in the community permissions).
bool GP_DirGroupAmendAllowed(const QString& groupRef);
// The groups allocated to this operator that are not personal groups and that the operator may amend.
std::vector<TDirectoryGroup*> GP_PopulateAmendableDirGroups();
// The console allocations ("TRENV") of the group.
int32_t GP_GroupAllocationsCount(const QString& groupRef);
// A personal group shared with other operators: allocated more than once (by the group's own allocation
// list when the group is known, else by the console's allocations of it).
bool GP_IsSharedGroup(const QString& groupRef);
// This operator's allocation of the group the given allocation is for; nullptr when none.
TDirectoryGroupAlloc* GP_FindSimilarGroupAllocation(const QString& allocationRef);

// One directory-group number request; with wait, true only when the server answered in time.
bool GP_AmendDirGroupNumber(int32_t& invokeId, const QString& groupNumberRef, const QString& groupRef,
                            int32_t timeoutSeconds, bool showMessage, bool wait, bool blf,
                            const QString& rememberRef, const QString& itemRef);
// Tries the groups in order until one request succeeds; the number reference goes with the first only.
bool GP_BatchAmendDirGroupNumber(int32_t& invokeId, const QStringList& groupRefs,
                                 const QString& groupNumberRef, int32_t timeoutSeconds, bool showMessage,
                                 bool wait, bool blf, const QString& rememberRef, const QString& itemRef);
