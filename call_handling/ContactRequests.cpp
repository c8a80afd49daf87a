/*
 * Sends the operator's changes to user preferences, contacts and directory group numbers to the
 * server, and answers questions about groups from the allocation lists held in memory. Requests go
 * through SendRequest, which logs them and hands back an invoke id, with 0 meaning that nothing is
 * outstanding. A caller that needs the outcome passes the same id variable, or its list of ids, to
 * GP_ServerProcessedRequest, which waits until it is cleared, a failure is flagged or time runs
 * out. G_InvokeIDs holds the state shared between requests and waits. Exceptions in the public
 * request functions are logged and become a failure result.
 */
#include "call_handling/ContactRequests.h"

#include "call_handling/ReplyWait.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"
#include "ct_client/codes/ICDCodes.h"
#include "platform/Clock.h"
#include "session/calls/CallsServices.h"
#include "session/contacts/DirectoryGroups.h"
#include "session/links/DirectoryLink.h"
#include "session/messages/InvokeIDs.h"
#include "session/messages/SessionLog.h"
#include "session/model/ICDUserPreferencesDetails.h"
#include "session/processing/DownloadProcessing.h"
#include "session/ui/FormsUI.h"
#include "settings/PreferenceServices.h"

#include <array>

namespace {

constexpr uint16_t kButtonOK = 0x4;     // [mbOK]
constexpr uint16_t kButtonsYesNo = 0x3; // [mbYes, mbNo]
// The dialog result that counts as consent; the delete questions treat any other result as a
// refusal.
constexpr int32_t kAnswerYes = 6;
constexpr int32_t kPreferencesWaitSeconds = 5;
// The allocation type that the group count and the search for a similar allocation match on;
// allocations of other types are passed over there.
const QString kConsoleAllocation = QStringLiteral("TRENV");

// The result can be null, so SendRequest and the permission and allocation lookups test it before
// use.
TICDAgent* RequestAgent() {
    return GP_Service<ICallsHost>().Agent();
}

// The result's name for the log; "Unknown(n)" for a code the table does not know.
QString ResultName(int32_t result) {
    return GP_GetReturnCode(result);
}

// The two lines around every request: what is sent, then its result and invoke id.
void TraceRequest(const QString& procedure, const QString& request) {
    GP_SessionTrace({procedure, request});
}
void TraceResult(const QString& procedure, const QString& request, int32_t result, int32_t invokeId) {
    GP_SessionTrace(
        {procedure, request + " - " + ResultName(result), "Invoke: " + QString::number(invokeId)});
}

// Sends one request: the invoke id is 0 until the agent hands one back for a sent request. Without an
// agent nothing goes and the result is ICDRC_NOSERVER.
template <class F>
int32_t SendRequest(const QString& procedure, const QString& request, const QString& args, int32_t& invokeId,
                    F&& send) {
    invokeId = 0;
    TraceRequest(procedure, request + "(" + args + ")");
    TICDAgent* agent = RequestAgent();
    int32_t id = 0;
    const int32_t result = agent ? send(*agent, id) : ICDRC_NOSERVER;
    // The agent writes to a local id, copied out only on success. A value left behind by a failed
    // call therefore never reaches the caller, who would otherwise wait for a reply to a request
    // that was not sent.
    if (result == ICDRC_SUCCESS) invokeId = id;
    TraceResult(procedure, request, result, invokeId);
    return result;
}

void ShowError(const QString& text) {
    GP_Service<IFormsUI>().MessageDialog(text, mtError, kButtonOK);
}

void MouseOn() {
    GP_Service<ICallsWindow>().MouseOn();
}

// The common end of both waits.
bool FinishServerWait(bool answered, bool showMessage, const QString& invokes) {
    // Tested before answered, because a refused request can also have its id cleared and would
    // then pass as a success. Resetting the flag keeps this failure from being charged to the next
    // wait.
    if (G_InvokeIDs && G_InvokeIDs->RequestFailed) {
        G_InvokeIDs->RequestFailed = false;
        return false;
    }
    if (answered) return true;
    GP_SessionTrace({"GP_ServerProcessedRequest", "ICDEC_TIMEOUT", invokes});
    MouseOn();
    if (showMessage) ShowError(strSERVER_UNABLE_TO_PROCESS_UPDATE);
    return false;
}

// Zero and negative seconds both give 0 instead of wrapping to a huge unsigned value. The cast
// comes before the multiplication, so 5 gives 5000 and 3000000 gives 3000000000, which would not
// fit in an int32_t.
uint64_t SecondsToMs(int32_t seconds) {
    return seconds > 0 ? uint64_t(seconds) * 1000 : 0;
}

// The letter a stored text's colour flag carries; empty without a flag.
QString ColourLetter(const QString& text) {
    const QString trimmed = text.trimmed();
    // The flag is one character in braces at the very start: "{R} Away" gives "R", and so does
    // "{R}" alone, while "Away {R}" gives nothing. The size test comes first so that at(2) stays
    // within the text.
    if (trimmed.size() > 2 && trimmed.at(0) == '{' && trimmed.at(2) == '}') return trimmed.mid(1, 1);
    return {};
}

// A text with the flag in front, trimmed; the text alone without a flag.
QString WithFlag(const QString& flag, const QString& text) {
    // Trimming drops the joining space when the text is empty, so "{R}" with no text stays "{R}"
    // and with "Away" becomes "{R} Away".
    return flag.isEmpty() ? text : (flag + " " + text).trimmed();
}

} // namespace

// ---- waiting for the server ----

bool GP_ServerProcessedRequest(int32_t& invokeId, bool showMessage, int32_t timeoutSeconds,
                               const platform::IClock* clock) {
    try {
        // Kept because invokeId can change during the wait, while the timeout line has to name the
        // request that was waited for.
        const int32_t id = invokeId;
        const bool answered = GP_WaitForReplyFor(
            TReplyWaitKind::ServerRequest, SecondsToMs(timeoutSeconds), [&] { return invokeId == 0; }, clock);
        return FinishServerWait(answered, showMessage, "Invoke: " + QString::number(id));
    } catch (...) {
        GP_LogCaughtException("GP_ServerProcessedRequest");
        return false;
    }
}

// The same wait for a group of requests: it is answered once the list is empty, so ids have to be
// taken out of this very list as the replies come in.
bool GP_ServerProcessedRequest(QList<int32_t>& pending, bool showMessage, int32_t timeoutSeconds,
                               const platform::IClock* clock) {
    try {
        const bool answered = GP_WaitForReplyFor(
            TReplyWaitKind::ServerRequest, SecondsToMs(timeoutSeconds), [&] { return pending.isEmpty(); },
            clock);
        // Collected after the wait, so a timeout logs only the ids still unanswered: of 11, 12 and
        // 13 with 12 answered, the line shows "11,13".
        QStringList ids;
        for (int32_t id : pending)
            ids << QString::number(id);
        return FinishServerWait(answered, showMessage, "Invokes: " + ids.join(','));
    } catch (...) {
        GP_LogCaughtException("GP_ServerProcessedRequest");
        return false;
    }
}

// ---- user preferences ----

bool GP_UpdateUserPreferences(int32_t& invokeId, const TICDUserPreferencesDetails& record, bool showMessage) {
    static const QString kProcedure = QStringLiteral("GP_UpdateUserPreferences");
    try {
        // Cleared before the connection test, so the early return does not leave an old id for the
        // caller to wait on.
        invokeId = 0;
        if (!GP_Service<ICallsConnection>().ConnectedToPublisher()) {
            GP_SessionTrace({kProcedure, "Trying to update user preference record [" + record.Data_Type +
                                             "] whilst not connected to publisher, aborting."});
            return false;
        }
        const QString args = QStringList{record.PKID,        record.User_Unique, record.User_Type,
                                         record.Data_Unique, record.Data_Type,   record.Data_Value}
                                 .join(',');
        const int32_t result = SendRequest(
            kProcedure, "AmendUserPreferences", args, invokeId, [&](TICDAgent& agent, int32_t& id) {
                return agent.AmendUserPreferences(id, record.PKID, record.User_Unique, record.User_Type,
                                                  record.Data_Unique, record.Data_Type, record.Data_Value);
            });
        if (result == ICDRC_SUCCESS)
            return GP_ServerProcessedRequest(invokeId, showMessage, kPreferencesWaitSeconds);
        GP_SessionTrace({kProcedure, "ICDEC_FAILURE", "Invoke: " + QString::number(invokeId)});
        MouseOn();
        // This box reports a request that could not be sent and is held back during shutdown; a
        // timeout after a successful send is reported by GP_ServerProcessedRequest instead.
        if (showMessage && !GP_Service<IFormsUI>().IsShuttingDown())
            ShowError(strSERVER_UNABLE_TO_PROCESS_UPDATE);
        return false;
    } catch (...) {
        GP_LogCaughtException("GP_UpdateUserPreferences");
        return false;
    }
}

// Sends the delete and returns without waiting or reporting a result. The id is kept in
// G_InvokeIDs, so without that object nothing is sent.
void GP_DeleteUserPreferences(const QString& pkid, const QString& ownerReference, const QString& dataUnique) {
    GP_CatchLogContinue("GP_DeleteUserPreferences", [&] {
        if (!G_InvokeIDs) return;
        SendRequest("GP_DeleteUserPreferences", "DeleteUserPreferences",
                    pkid + "," + ownerReference + "," + dataUnique, G_InvokeIDs->DeleteUserPreferences,
                    [&](TICDAgent& agent, int32_t& id) {
                        return agent.DeleteUserPreferences(id, pkid, ownerReference, dataUnique);
                    });
    });
}

// Merges bursts of changes into one delayed event. The first call sets the due time, and later
// calls before it return at once without moving it: with a delay of 2000, a call at 10000 is due
// at 12000, and one at 11500 adds nothing.
void TDelayedUserPrefsUpdate::Queue() {
    const uint64_t now = (FClock ? *FClock : platform::Clock()).TickCount64();
    // Both tests are needed: once the due time has passed, a new event is queued even if FPending
    // is still set, so an event that never ran cannot block later updates for good.
    if (FPending && now < FDueAt) return;
    FPending = true;
    FDueAt = now + DelayMS;
    GP_Service<IPreferenceEvents>().AddOfflineEvent(IPreferenceEvents::DelayedUserPrefsUpdate,
                                                    int32_t(DelayMS));
}

// One shared instance, created on the first call, so that callers see the same pending state and
// their requests can be merged.
TDelayedUserPrefsUpdate& GP_DelayedUserPrefsUpdate() {
    static TDelayedUserPrefsUpdate update;
    return update;
}

// ---- contacts ----

QString GP_GetNumberTypeKey(int32_t numberType) {
    static const std::array<QString, 7> kKeys{"INTNL", "HOME", "MOBLE", "BUSN1", "BUSN2", "FAX", "PAGER"};
    return numberType >= 1 && numberType <= 7 ? kKeys[size_t(numberType - 1)] : QString();
}

int32_t GP_DeleteContactItemFromServer(QList<int32_t>& pending, const QString& itemRef) {
    static const QString kProcedure = QStringLiteral("GP_DeleteContactItemFromServer");
    try {
        // Refused before anything is sent or added to pending, since a blank reference names no
        // item.
        if (itemRef.isEmpty()) {
            GP_SessionTrace({kProcedure, "Error: blank UniqueRef"});
            return ICDRC_FAILURE;
        }
        int32_t invokeId = 0;
        const int32_t result =
            SendRequest(kProcedure, "DeleteContactItem", itemRef, invokeId,
                        [&](TICDAgent& agent, int32_t& id) { return agent.DeleteContactItem(id, itemRef); });
        pending.append(invokeId);
        return result;
    } catch (...) {
        GP_LogCaughtException("GP_DeleteContactItemFromServer");
        return ICDRC_FAILURE;
    }
}

// Takes the reference from a stored item and leaves the rest to the overload above; a null item is
// logged and refused.
int32_t GP_DeleteContactItemFromServer(QList<int32_t>& pending, const TStoredContactItem* item) {
    if (!item) {
        GP_SessionTrace({"GP_DeleteContactItemFromServer", "Error: NIL itemdetails"});
        return ICDRC_FAILURE;
    }
    return GP_DeleteContactItemFromServer(pending, item->ItemRef);
}

// Brings one contact property on the server in line with value by choosing between delete, amend
// and no request. Stored "A" with an empty value is deleted, "A" with "B" is amended, and "B" with
// nothing stored is sent with an empty item reference. The same value at the same sequence sends
// nothing and returns true.
bool GP_SendPropertyToServer(QList<int32_t>& pending, const QString& contactRef, const QString& value,
                             const TStoredContactItem* existing, int32_t sequence,
                             const QString& propertyRef) {
    static const QString kProcedure = QStringLiteral("GP_SendPropertyToServer");
    try {
        if (contactRef.isEmpty()) return false;
        // A read-only item counts as done, so the caller does not take the skipped change for a
        // failed one.
        if (existing && existing->ReadOnly) {
            GP_SessionTrace({kProcedure, "Item read Only:" + propertyRef});
            return true;
        }
        int32_t result = ICDRC_SUCCESS;
        // An entry with neither a value nor a reference counts as not stored, so clearing it again
        // sends no delete.
        const bool stored = existing && (!existing->Value.isEmpty() || !existing->ItemRef.isEmpty());
        if (value.isEmpty() && stored) {
            GP_SessionTrace({kProcedure});
            result = GP_DeleteContactItemFromServer(pending, existing);
        } else if (!value.isEmpty() &&
                   (!existing || existing->Sequence != sequence || existing->Value != value)) {
            // Empty when there is no existing item, which is how a new property differs from an
            // amendment in the same request.
            const QString itemRef = existing ? existing->ItemRef : QString();
            int32_t invokeId = 0;
            result = SendRequest(
                kProcedure, "AmendContactItem",
                QStringList{itemRef, contactRef, propertyRef, value, QString::number(sequence)}.join(','),
                invokeId, [&](TICDAgent& agent, int32_t& id) {
                    return agent.AmendContactItem(id, itemRef, contactRef, propertyRef, value, sequence);
                });
            pending.append(invokeId);
        }
        return result == ICDRC_SUCCESS;
    } catch (...) {
        GP_LogCaughtException("GP_SendPropertyToServer");
        return false;
    }
}

// Sends a single number record. The caller's procedure name is passed in so that the log shows who
// asked. Exceptions are not caught here, so a caller needs its own handler, as
// GP_SendNumberToServer has.
int32_t GP_SendContactNumberAmend(const QString& procedure, const TContactNumberAmend& amend,
                                  int32_t& invokeId) {
    return SendRequest(procedure, "ICDAmendContactNumber",
                       QStringList{amend.NumberRef, amend.ContactRef, QString::number(amend.NumberType),
                                   amend.Number, amend.DataSourceType, amend.RID, amend.RRGRef}
                           .join(','),
                       invokeId, [&](TICDAgent& agent, int32_t& id) {
                           return agent.ICDAmendContactNumber(id, amend.NumberRef, amend.ContactRef,
                                                              amend.NumberType, amend.Number,
                                                              amend.DataSourceType, amend.RID, amend.RRGRef);
                       });
}

// Adds, amends or deletes one of a contact's numbers and files the invoke id under the matching
// list in invokes. It does not wait for replies: true means the request was sent or none was
// needed.
bool GP_SendNumberToServer(TContactNumberInvokes invokes, bool force, int32_t numberType,
                           const QString& rrgRef, const QString& rid, const QString& number,
                           const TStoredContactNumber* existing, const QString& contactRef,
                           const TContactFieldAccess* contact) {
    static const QString kProcedure = QStringLiteral("GP_SendNumberToServer");
    try {
        if (contactRef.isEmpty()) return false;
        // Without a contact no field access is checked and the change goes ahead.
        if (contact) {
            bool readOnly = false;
            // Type 1 is checked under the field "RID" rather than its own key "INTNL"; the other
            // types use the key from GP_GetNumberTypeKey.
            if (numberType == 1) {
                readOnly = contact->IsFieldReadOnly(QStringLiteral("RID"));
                if (readOnly) GP_SessionTrace({kProcedure, "Phone RID read only"});
            } else {
                readOnly = contact->IsFieldReadOnly(GP_GetNumberTypeKey(numberType));
            }
            if (readOnly) {
                GP_SessionTrace({kProcedure, "Phone type read only:" + QString::number(numberType)});
                return true;
            }
        }
        auto amend = [&](const QString& numberRef, const QString& sourceType, QList<int32_t>& list) {
            int32_t invokeId = 0;
            const int32_t result = GP_SendContactNumberAmend(
                kProcedure, {numberRef, contactRef, numberType, number, sourceType, rid, rrgRef}, invokeId);
            // Only sent requests enter the list, so it never receives the 0 of a failed send.
            if (result == ICDRC_SUCCESS) list.append(invokeId);
            return result;
        };
        int32_t result = ICDRC_SUCCESS;
        if (existing) {
            // With stored number 1234, entering 5678 amends it, as does a changed RID with the
            // same number. An unchanged number and RID send nothing unless force is set. Because
            // force is tested first, a forced call with an empty number amends the record rather
            // than deleting it.
            if (force || (!number.isEmpty() && (number != existing->Number || rid != existing->RID))) {
                result = amend(existing->NumberRef, existing->DataSourceType, invokes.Amended);
            } else if (number.isEmpty()) {
                int32_t invokeId = 0;
                result = SendRequest(kProcedure, "ICDDeleteContactNumber", existing->NumberRef, invokeId,
                                     [&](TICDAgent& agent, int32_t& id) {
                                         return agent.ICDDeleteContactNumber(id, existing->NumberRef);
                                     });
                if (result == ICDRC_SUCCESS) invokes.Deleted.append(invokeId);
            }
        } else if (!number.isEmpty()) {
            // Empty references mark a number that has no record yet; an empty number without a
            // record falls through and sends nothing.
            result = amend(QString(), QString(), invokes.Added);
        }
        return result == ICDRC_SUCCESS;
    } catch (...) {
        GP_LogCaughtException("GP_SendNumberToServer");
        return false;
    }
}

// Saves a contact's absence message and notes, which share one record and one colour, stored as a
// flag such as "{R}" at the front of a text. The typed texts are first stripped of flags, then the
// chosen colour is placed, and only then are they compared with the stored ones. The function does
// not wait; invokeId stays 0 when nothing was sent.
bool GP_UpdateContactInfo(int32_t& invokeId, const QString& contactRef, const QString& informationRef,
                          const TContactFieldAccess* contact, const TStoredContactInformation* stored,
                          const QString& colourName, const QString& absentMessage, const QString& notes) {
    static const QString kProcedure = QStringLiteral("GP_UpdateContactInfo");
    try {
        invokeId = 0;
        const bool absentReadOnly = contact && contact->IsFieldReadOnly(QStringLiteral("ABSENT_MESSAGE"));
        const bool notesReadOnly = contact && contact->IsFieldReadOnly(QStringLiteral("NOTES"));
        // With both fields read-only there is nothing to save, and the caller gets false.
        if (absentReadOnly && notesReadOnly) return false;

        const QString storedAbsent = stored ? stored->AbsentMessage : QString();
        const QString storedNotes = stored ? stored->Notes : QString();
        const QString absentLetter = ColourLetter(storedAbsent);
        const QString notesLetter = ColourLetter(storedNotes);
        QString newAbsent = GP_StripColourFlag(absentMessage);
        QString newNotes = GP_StripColourFlag(notes);
        const QString flag = GP_GetColourInd(colourName);

        // With a contact nothing is placed when no colour is chosen and neither stored text carries one.
        const bool placeFlag =
            !contact || !flag.isEmpty() || !absentLetter.isEmpty() || !notesLetter.isEmpty();
        if (placeFlag) {
            // The stored notes go back unchanged because they may not be edited. The colour then
            // has to go on the absence message, unless the notes already carry a flag of their
            // own.
            if (notesReadOnly) {
                newNotes = storedNotes;
                if (notesLetter.isEmpty()) newAbsent = WithFlag(flag, newAbsent);
            } else if (absentReadOnly) {
                newAbsent = storedAbsent;
                // The absence message is fixed here, so the notes take the flag only when it
                // differs. Choosing "{R}" over a stored "{R} Away" leaves the notes without a
                // flag; over "{B} Away" the notes begin with "{R}".
                if (flag.isEmpty() || absentLetter != flag.mid(1, 1)) newNotes = WithFlag(flag, newNotes);
            } else {
                // With both fields editable the notes carry the colour and the absence message
                // stays without a flag: red with the notes "Call back" gives "{R} Call back", and
                // with empty notes just "{R}".
                newNotes = WithFlag(flag, newNotes);
            }
        }

        // Compared after the flag is placed, so a change of colour alone counts as a change.
        // Without a stored record, a text that is not empty counts as new.
        const bool absentChanged = stored ? newAbsent != storedAbsent : !newAbsent.isEmpty();
        const bool notesChanged = stored ? newNotes != storedNotes : !newNotes.isEmpty();
        int32_t result = ICDRC_SUCCESS;
        // The record is deleted only when it exists, both texts are empty and neither field is
        // read-only. In the other cases it is amended, and only if something changed; an empty
        // form without a record sends nothing and still succeeds.
        if (absentReadOnly || notesReadOnly || !newAbsent.isEmpty() || !newNotes.isEmpty() ||
            informationRef.isEmpty()) {
            if (absentChanged || notesChanged) {
                result = SendRequest(kProcedure, "ICDAmendContactInformation",
                                     QStringList{informationRef, contactRef, newAbsent, newNotes}.join(','),
                                     invokeId, [&](TICDAgent& agent, int32_t& id) {
                                         return agent.ICDAmendContactInformation(
                                             id, informationRef, contactRef, newNotes, newAbsent);
                                     });
            }
        } else {
            result = SendRequest(kProcedure, "ICDDeleteContactInformation", informationRef, invokeId,
                                 [&](TICDAgent& agent, int32_t& id) {
                                     return agent.ICDDeleteContactInformation(id, informationRef);
                                 });
        }
        return result == ICDRC_SUCCESS;
    } catch (...) {
        GP_LogCaughtException("GP_UpdateContactInfo");
        return false;
    }
}

// Only sends: true means the request went out, and a caller that needs the server's answer has to
// wait on invokeId afterwards.
bool GP_AmendContactDetails(int32_t& invokeId, const QString& contactRef, int32_t contactType,
                            const QString& text1, const QString& text2, const QString& text3,
                            const QString& text4, const QString& text5) {
    try {
        const QString args =
            QStringList{contactRef, QString::number(contactType), text1, text2, text3, text4, text5}.join(
                ',');
        return SendRequest("GP_AmendContactDetails", "AmendContactDetails", args, invokeId,
                           [&](TICDAgent& agent, int32_t& id) {
                               return agent.AmendContactDetails(id, contactRef, contactType, text1, text2,
                                                                text3, text4, text5);
                           }) == ICDRC_SUCCESS;
    } catch (...) {
        GP_LogCaughtException("GP_AmendContactDetails");
        return false;
    }
}

// Deletes a contact once the operator has agreed, and asks a second time when other contacts refer
// to it. A refusal at either question returns ICDRC_FAILURE without an error box, and nothing has
// been sent by then. The final result covers the sending only; the reply is not waited for.
int32_t GP_DeleteContactFromServer(const QString& contactRef) {
    static const QString kProcedure = QStringLiteral("GP_DeleteContactFromServer");
    try {
        if (contactRef.isEmpty() || !G_InvokeIDs) return ICDRC_FAILURE;
        IFormsUI& forms = GP_Service<IFormsUI>();
        const QString question = strIF_YOU_DELETE_CONTACT_WILL_NO_LONGER_EXIST + "\n\n" +
                                 strSURE_YOU_WANT_TO_DELETE_CONTACT + "\n\n";
        if (forms.MessageDialog(question, mtConfirmation, kButtonsYesNo) != kAnswerYes) return ICDRC_FAILURE;
        GP_SessionTrace({kProcedure, "Will delete " + contactRef});
        // Looked up before anything is sent, because the operator has to know of these references
        // before agreeing to remove them.
        const QStringList referrers = GP_Service<IDirectoryLink>().FindAlternatesForList(contactRef);
        if (!referrers.isEmpty()) {
            const QString again = strCONTACT_USED_ELSEWHERE + "\n" + strCONTACT_WILL_NO_LONGER_BE_USED +
                                  "\n\n" + strSURE_TO_CONTINUE;
            if (forms.MessageDialog(again, mtConfirmation, kButtonsYesNo) != kAnswerYes) return ICDRC_FAILURE;
            // The references are removed ahead of the contact itself, so that the delete requests
            // go out in that order.
            for (const QString& itemRef : referrers) {
                GP_SessionTrace({kProcedure, "Removing Alternate or Assistant property for " + itemRef});
                GP_DeleteContactItemFromServer(G_InvokeIDs->ContactItems, itemRef);
            }
        }
        const int32_t result = SendRequest(
            kProcedure, "ICDDeleteContactDetails", contactRef, G_InvokeIDs->DeleteContact,
            [&](TICDAgent& agent, int32_t& id) { return agent.ICDDeleteContactDetails(id, contactRef); });
        if (result != ICDRC_SUCCESS) ShowError(strMSG_FAILED_SEND_CONTACT_AMEND);
        return result;
    } catch (...) {
        GP_LogCaughtException("GP_DeleteContactFromServer");
        return ICDRC_FAILURE;
    }
}

// ---- the colour flag ----

QString GP_StripColourFlag(const QString& text) {
    QString out = text.trimmed();
    GP_StripFlag(out);
    return out;
}

// Gives the flag for a colour name, "{R}" for the text in strRED_COLOUR_TEXT. The name must match
// exactly, case included; an unknown name gives an empty flag, just like no colour.
QString GP_GetColourInd(const QString& colourName) {
    // The table holds pointers to the colour texts, so the comparison uses their current wording
    // rather than copies.
    const std::array<std::pair<const QString*, char>, 11> colours{{{&strBLUE_COLOUR_TEXT, 'B'},
                                                                   {&strCYAN_COLOUR_TEXT, 'C'},
                                                                   {&strGREEN_COLOUR_TEXT, 'G'},
                                                                   {&strLIME_COLOUR_TEXT, 'L'},
                                                                   {&strMAROON_COLOUR_TEXT, 'M'},
                                                                   {&strNAVY_COLOUR_TEXT, 'N'},
                                                                   {&strOLIVE_COLOUR_TEXT, 'O'},
                                                                   {&strPINK_COLOUR_TEXT, 'P'},
                                                                   {&strRED_COLOUR_TEXT, 'R'},
                                                                   {&strTEAL_COLOUR_TEXT, 'T'},
                                                                   {&strVIOLET_COLOUR_TEXT, 'V'}}};
    if (colourName.isEmpty()) return {};
    for (const auto& [name, letter] : colours)
        if (*name == colourName) return QStringLiteral("{") + QLatin1Char(letter) + QStringLiteral("}");
    return {};
}

// ---- directory groups ----

bool GP_DirGroupAmendAllowed(const QString& groupRef) {
    try {
        TICDAgent* agent = RequestAgent();
        const TPermissions* permissions = agent ? agent->Permissions() : nullptr;
        if (!permissions) return false;
        bool read = false, write = false;
        permissions->GetCommunityInstancePermissions(QStringLiteral("DGP"), groupRef, read, write);
        return write;
    } catch (...) {
        GP_LogCaughtException("GP_DirGroupAmendAllowed");
        return false;
    }
}

// Gathers the groups from the operator's allocations that are not personal and that the operator
// may change. The pointers are those the allocations hold, not copies, so the caller must not
// delete them.
std::vector<TDirectoryGroup*> GP_PopulateAmendableDirGroups() {
    std::vector<TDirectoryGroup*> groups;
    GP_CatchLogContinue("GP_PopulateAmendableDirGroups", [&] {
        if (!G_OperatorAllocationList) return;
        for (int i = 0; i < G_OperatorAllocationList->GetCount(); ++i) {
            TDirectoryGroup* group = G_OperatorAllocationList->GetItem(i)->Group;
            if (group && !group->IsPersonal() && GP_DirGroupAmendAllowed(group->Reference))
                groups.push_back(group);
        }
    });
    return groups;
}

int32_t GP_GroupAllocationsCount(const QString& groupRef) {
    int32_t count = 0;
    GP_CatchLogContinue("GP_GroupAllocationsCount", [&] {
        if (!G_DirectoryGroupAllocList) return;
        for (int i = 0; i < G_DirectoryGroupAllocList->GetCount(); ++i) {
            const TDirectoryGroupAlloc* alloc = G_DirectoryGroupAllocList->GetItem(i);
            // An allocation can be without a group, so the pointer is tested before its reference
            // is read.
            if (alloc->AllocationType == kConsoleAllocation && alloc->Group &&
                alloc->Group->Reference == groupRef)
                ++count;
        }
    });
    return count;
}

// A group is shared when it has more than one allocation. The first allocation found for the group
// decides, through the group's own list of allocations.
bool GP_IsSharedGroup(const QString& groupRef) {
    bool shared = false;
    GP_CatchLogContinue("GP_IsSharedGroup", [&] {
        if (G_DirectoryGroupAllocList)
            for (int i = 0; i < G_DirectoryGroupAllocList->GetCount(); ++i) {
                const TDirectoryGroupAlloc* alloc = G_DirectoryGroupAllocList->GetItem(i);
                if (alloc->Group && alloc->Group->Reference == groupRef) {
                    shared = alloc->Group->GroupAllocations.GetCount() > 1;
                    // Leaves only the lambda; the function then returns the value just set.
                    return;
                }
            }
        shared = GP_GroupAllocationsCount(groupRef) > 1;
    });
    return shared;
}

// Finds the current user's own allocation for the group that the given allocation belongs to. The
// result can be the given allocation itself when it is already this user's, and is null when the
// reference is unknown, is of another type or has no group.
TDirectoryGroupAlloc* GP_FindSimilarGroupAllocation(const QString& allocationRef) {
    static const QString kProcedure = QStringLiteral("GP_FindSimilarGroupAllocation");
    TDirectoryGroupAlloc* found = nullptr;
    GP_CatchLogContinue("GP_FindSimilarGroupAllocation", [&] {
        GP_SessionTrace({kProcedure, "Searching for allocation similar to " + allocationRef});
        TICDAgent* agent = RequestAgent();
        TDirectoryGroupAllocList* allocs = G_DirectoryGroupAllocList;
        const TDirectoryGroupAlloc* given = allocs ? allocs->Find(allocationRef) : nullptr;
        if (given && given->AllocationType == kConsoleAllocation && given->Group && agent) {
            const QString groupRef = given->Group->Reference;
            GP_SessionTrace({kProcedure, "Allocation must be for group " + groupRef});
            // Stops at the first match, so with several allocations for the user the earliest in
            // the list is returned.
            for (int i = 0; i < allocs->GetCount() && !found; ++i) {
                TDirectoryGroupAlloc* alloc = allocs->GetItem(i);
                if (alloc->AllocationType == kConsoleAllocation && alloc->Group &&
                    alloc->Group->Reference == groupRef && alloc->UserRef == agent->ClientReference())
                    found = alloc;
            }
        }
        GP_SessionTrace({kProcedure, found ? "Found Allocation ref: " + found->AllocationRef
                                           : QStringLiteral("Similar Allocation not found")});
    });
    return found;
}

bool GP_AmendDirGroupNumber(int32_t& invokeId, const QString& groupNumberRef, const QString& groupRef,
                            int32_t timeoutSeconds, bool showMessage, bool wait, bool blf,
                            const QString& rememberRef, const QString& itemRef) {
    try {
        if (!G_InvokeIDs) return false;
        // Set before sending, so that it is already in place when the reply is handled; a failed
        // send clears it again.
        G_InvokeIDs->PendingDirGroupRef = rememberRef;
        const QChar flag = blf ? 'Y' : 'N';
        const int32_t result = SendRequest("GP_AmendDirGroupNumber", "ICDAmendDirectoryGroupNumber",
                                           QStringList{groupNumberRef, groupRef, itemRef, flag}.join(','),
                                           invokeId, [&](TICDAgent& agent, int32_t& id) {
                                               return agent.ICDAmendDirectoryGroupNumber(
                                                   id, groupNumberRef, groupRef, itemRef, flag);
                                           });
        if (result != ICDRC_SUCCESS) {
            G_InvokeIDs->PendingDirGroupRef.clear();
            return false;
        }
        // Without wait, true says only that the request was sent. With wait, it also needs the
        // reply within the timeout and no flagged failure.
        return wait ? GP_ServerProcessedRequest(invokeId, showMessage, timeoutSeconds) : true;
    } catch (...) {
        GP_LogCaughtException("GP_AmendDirGroupNumber");
        return false;
    }
}

// Tries the groups in order and stops at the first success. The given number reference is used for
// the first attempt only; later ones go with an empty reference. If A fails and B succeeds, C is
// not tried. An empty list returns false.
bool GP_BatchAmendDirGroupNumber(int32_t& invokeId, const QStringList& groupRefs,
                                 const QString& groupNumberRef, int32_t timeoutSeconds, bool showMessage,
                                 bool wait, bool blf, const QString& rememberRef, const QString& itemRef) {
    try {
        if (!G_InvokeIDs) return false;
        bool succeeded = false;
        QString numberRef = groupNumberRef;
        for (const QString& groupRef : groupRefs) {
            succeeded = GP_AmendDirGroupNumber(invokeId, numberRef, groupRef, timeoutSeconds, showMessage,
                                               wait, blf, rememberRef, itemRef);
            if (succeeded) break;
            numberRef.clear();
        }
        // A failed send has already cleared this, but a wait that failed or timed out has not, so
        // it is cleared here once no group has succeeded.
        if (!succeeded) G_InvokeIDs->PendingDirGroupRef.clear();
        return succeeded;
    } catch (...) {
        GP_LogCaughtException("GP_BatchAmendDirGroupNumber");
        return false;
    }
}
