/*
 * Applies the server's answers and notices about the agent's media phrases and skills to the
 * host's two lists, and turns reason and configuration kind codes into text. A phrase download
 * runs as a loop: a request leaves its invoke id in the host's download slot, the start event
 * resets the batch count, phrase records are counted as they arrive, and the end event completes
 * the kind, asks for the next batch or stops. The slot ties these steps together: events are
 * matched against it, and it must be zero again before RequestConfigInfo accepts another request.
 * Skills have no batches; they are fetched one at a time when a change notice arrives.
 */
#include "ct_client/CTServerEvents.h"

#include "core/CustomSearchList.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelXMLConfig.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

const QString kCRLF = QStringLiteral("\r\n");
constexpr uint16_t kButtonOK = 4;

// The flag saves only the write. Callers build the text before the call, so their formatting runs
// with logging off too, and an argument must not rely on being skipped.
void Trace(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(text);
}

// Holds the address of a message text, not a copy, so the text is read when a reason is looked up
// and the table does not depend on the order in which global strings are constructed.
struct TReasonText {
    int32_t Code;
    const QString* Text;
};

// The message-table text of each reason code that has one; 162 is built from two texts.
// clang-format off
const TReasonText kReasonTexts[] = {
    {1, &strOPERATOR_NOT_LOGGED_IN},
    {2, &strOPERATOR_ALREADY_LOGGED_IN},
    {3, &strINVALID_LOGIN_NAME},
    {4, &strINVALID_PASSWORD},
    {5, &strINVALID_EXTENSION},
    {7, &strNO_PRIVILEGES},
    {8, &strADMINISTRATOR_ONLY},
    {9, &strCOMMUNICATION_ERROR},
    {10, &strINVALID_PARAMETER},
    {11, &strINVALID_STATE},
    {12, &strREQUEST_ALREADY_BEING_PROCESSED},
    {13, &strINVALID_TYPE},
    {14, &strINVALID_REFERENCE},
    {15, &strDATABASE_UPDATE_ERROR},
    {16, &strINVALID_FORWARD_TYPE},
    {17, &strINVALID_REDIRECTION_TYPE},
    {18, &strINVALID_REDIRECTION_DESTINATION},
    {19, &strINVALID_AGENT_REFERENCE},
    {20, &strINVALID_QUEUE_REFERENCE},
    {21, &strINVALID_SKILL_REFERENCE},
    {22, &strINVALID_FILTER_REFERENCE},
    {23, &strINVALID_CLIENT_TYPE},
    {24, &strINVALID_FWD_NO_ANSWER_DELAY},
    {25, &strINVALID_FULL_NAME},
    {26, &strINVALID_EXTERNAL_PREFIX},
    {27, &strINVALID_REMOTE_NO},
    {28, &strINVALID_QUEUE_NAME},
    {29, &strINVALID_DISTRIBUTION_TYPE},
    {30, &strINVALID_WRAPUP_TIME},
    {32, &strINVALID_OVERFLOW_TYPE},
    {33, &strINVALID_OVERFLOW_DESTINATION_TYPE},
    {34, &strINVALID_OVERFLOW_DESTINATION},
    {35, &strINVALID_OVERFLOW_DATA},
    {37, &strINVALID_THRESHHOLD_TYPE},
    {38, &strINVALID_THRESHHOLD_LEVEL},
    {39, &strINVALID_REASON_CODE},
    {40, &strINVALID_FILTER_TYPE},
    {41, &strINVALID_SECURITY_LEVEL},
    {42, &strINVALID_ANSWER_DELAY},
    {43, &strINVALID_MAIN_DEVICE_GROUP},
    {44, &strINVALID_VOICEMAIL_DESTINATION},
    {45, &strINVALID_VOICE_LOCATION},
    {46, &strINVALID_INTERNAL_DEVICE_DIGIT_SIZE},
    {47, &strSERVER_NOT_FULLY_ACTIVE},
    {48, &strNO_RECIPIENT},
    {49, &strNO_DATA_PACKETS},
    {50, &strINVALID_CALL},
    {51, &strNOT_ROUTED},
    {52, &strINVALID_FILTER_PRIORITY},
    {53, &strINVALID_CONTACT_REFERENCE},
    {54, &strINVALID_CONTACT_DETAILS},
    {55, &strINVALID_DEVICE_NUMBER},
    {56, &strEXTENSION_ALREADY_BEING_USED},
    {57, &strCT_ERROR},
    {58, &strINVALID_LOW_DISK_SPACE},
    {59, &strNO_SERVICE_Q_DEVICES_AVAILABLE},
    {60, &strTIME_OUT},
    {61, &strINVALID_DESTINATION},
    {62, &strINVALID_MEDIA_TYPE},
    {63, &strREC_FAILED_DUE_TO_REC_SERVER},
    {64, &strREC_FAILED_DUE_TO_INTERFACE},
    {65, &strINVALID_BH_BREAK_REFERENCE},
    {66, &strINVALID_DAY_TYPE},
    {67, &strINVALID_TIME},
    {80, &strINVALID_REQUEST},
    {81, &strNOT_MONITORED},
    {82, &strNOT_IN_SERVICE},
    {83, &strDND_ERROR_MSG},
    {85, &strDEPENDENCIES},
    {86, &strINVALID_COMPLETION_TIME},
    {87, &strINVALID_GROUP_REFERENCE},
    {88, &strCOMPLETION_CODE_REQUIRED},
    {89, &strMAX_COMPLETION_CODES},
    {92, &strINVALID_REFERENCE},
    {93, &strINVALID_REFERENCE},
    {94, &strINVALID_REFERENCE},
    {95, &strINVALID_TYPE},
    {96, &strINVALID_PROPERTY_REFERENCE},
    {97, &strINVALID_PROPERTY_SIZE},
    {98, &strINVALID_CONTACT_NO_REF},
    {99, &strDUPLICATE_DEVICE_TYPE},
    {100, &strINVALID_CONTACT_TYPE},
    {101, &strINVALID_REGION_REF},
    {106, &strINVALID_REFERENCE},
    {107, &strINVALID_REFERENCE},
    {110, &strINVALID_DEVICE_OPTION},
    {111, &strNO_PRIVILEGES_FOR_PHONE_TYPE},
    {112, &strNO_CALENDAR_SERVER_ERROR},
    {113, &strINVALID_REFERENCE},
    {114, &strINVALID_REFERENCE},
    {115, &strINVALID_REFERENCE},
    {116, &strINVALID_TYPE},
    {117, &strINVALID_DATE_ERROR},
    {118, &strINVALID_PERMISSION_ERROR},
    {119, &strINVALID_COMMUNITYREF_ERROR},
    {120, &strINVALID_PERMISSIONREF_ERROR},
    {128, &strUPDATES_DISABLED_ERROR},
    {138, &strNO_ISC_CHANNEL_ERROR},
    {141, &strMAX_CALLS_EXCEEDED_ERROR},
    {164, &strINVALID_LOGIN_DETAILS},
    {166, &strVOICEREQUEST_FAILURE_ERROR},
};
// clang-format on
constexpr int32_t kAccountLocked = 162;

// Name is a narrow literal that GetConfigKindText decodes as Latin-1, so a kind name has to stay
// within that character set.
struct TKindName {
    int32_t Kind;
    const char* Name;
};
// Picks the value and the text out of each entry of the shared kind list and drops the identifier.
// The table below is generated from that list, so a kind added there gets its name here without an
// edit.
#define TESMARA_CONFIG_KIND_NAME(name, value, text) {value, text},
const TKindName kKindNames[] = {ICD_CONFIG_KIND_CODES(TESMARA_CONFIG_KIND_NAME)};
#undef TESMARA_CONFIG_KIND_NAME

ICTServerEventsHost& Host() {
    return GP_Service<ICTServerEventsHost>();
}

// Falls back to the application default while no configuration object exists, so a download can be
// sized before the settings are loaded.
int32_t RecordsPerRequest() {
    return Qelcfg ? int32_t(Qelcfg->NoOfRecordsPerConfigRequest)
                  : TQelDefaultAppSettings::GetNoOfRecordsPerConfigRequest();
}

bool AutoGreetAvailable() {
    return Host().IsAutoGreetAvailable();
}

// The reason text as a message suffix: nothing for no reason.
QString ReasonSuffix(const QString& reason) {
    // The line breaks belong to the suffix, so callers append it directly to their message. With
    // an empty reason the message ends cleanly, without a heading that nothing follows.
    return reason.isEmpty() ? QString() : kCRLF + strDUE_TO_REASON + kCRLF + reason;
}

// Takes the entry out of the list and frees its object, whether or not the list owns its objects.
void FreeEntry(TCustomSearchList& list, int index) {
    // The temporary owner deletes the extracted object through TObject when the function returns;
    // pointers to the entry kept elsewhere are dangling from then on.
    std::unique_ptr<TObject> object(list.ExtractByIndex(index));
}

} // namespace

// Text is always overwritten, never appended to. The unknown-reason text goes in first and stays
// unless a match replaces it: code 6 has no table entry and keeps it, code 4 ends as the invalid
// password text, and 162 returns early with the warning, a blank line and the advice to contact
// the administrator.
void TCTServerEvents::GetFailReason(int32_t reason, QString& text) {
    try {
        text = strUNKNOWN_REASON;
        if (reason == kAccountLocked) {
            text = strACCOUNT_LOCKED_WARNING + kCRLF + kCRLF + strPLZ_CONTACT_ADMIN;
            return;
        }
        // A linear search that stops at the first hit, so the table needs no sorting, but a code
        // entered twice would only ever show its first text.
        const auto* found = std::find_if(std::begin(kReasonTexts), std::end(kReasonTexts),
                                         [reason](const TReasonText& r) { return r.Code == reason; });
        if (found != std::end(kReasonTexts)) text = *found->Text;
    } catch (...) {
        GP_LogCaughtException("TCTServerEvents.GetFailReason");
    }
}

QString TCTServerEvents::GetFailReason(int32_t reason) {
    QString text;
    GetFailReason(reason, text);
    return text;
}

void TCTServerEvents::GetConfigKindText(int32_t kind, QString& text) {
    const auto* found = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                     [kind](const TKindName& k) { return k.Kind == kind; });
    // A kind outside the table still gets a text, made from its number by GetICDUnknownCodeText,
    // so traces can name whatever the server sends.
    text = found != std::end(kKindNames) ? QString::fromLatin1(found->Name) : GetICDUnknownCodeText(kind);
}

QString TCTServerEvents::GetConfigKindText(int32_t kind) {
    QString text;
    GetConfigKindText(kind, text);
    return text;
}

// The caller's invokeId is both guard and result: it must be zero on entry, which means no request
// is outstanding in that slot, and it is handed on to the agent call to take the new id. True
// means only that the request was accepted; the records arrive later through the events. A refused
// request, a missing or logged-out agent and an exception all give false.
bool TCTServerEvents::RequestConfigInfo(int32_t& invokeId, int32_t kind, int32_t count, const QString& s1,
                                        const QString& s2, const QString& s3) {
    try {
        TICDAgent* agent = Host().Agent();
        const bool loggedIn = agent && agent->LoggedIn();
        if (invokeId != 0 || !loggedIn) {
            Trace(QStringLiteral("\"TCTServerEvents.RequestConfigInfo\",\"InvokeID:%1,\"LoggedIn:%2")
                      .arg(invokeId)
                      .arg(GP_GetStringValue(loggedIn)));
            return false;
        }
        Trace(QStringLiteral(
                  "\"TCTServerEvents.RequestConfigInfo\",\"ICDGetConfigurationInfoEx(%1,%2,%3,%4,%5)\"")
                  .arg(GetConfigKindText(kind), s1, s2, s3)
                  .arg(count));
        // The key a batched kind was asked from, for the guard against a server that does not move on.
        if (G_BatchProcessing)
            if (TBatchProcessingItem* item = G_BatchProcessing->ItemOfKind(kind)) item->SetRequestedKey(s1);
        // The batch item has its requested key by now, and keeps it even if this call fails. Kinds
        // read in one go have no item, so nothing is recorded for them.
        const int32_t result = agent->ICDGetConfigurationInfoEx(invokeId, kind, s1, s2, s3, count);
        Trace(QStringLiteral(
                  "\"TCTServerEvents.RequestConfigInfo\",\"ICDGetConfigurationInfoEx - %1\",\"Invoke: %2\"")
                  .arg(GP_GetReturnCode(result))
                  .arg(invokeId));
        return result == ICDRC_SUCCESS;
    } catch (...) {
        GP_LogCaughtException("TCTServerEvents.RequestConfigInfo");
    }
    return false;
}

// Claims the event only when the id is that of the phrase download. The count covers a single
// batch, so it starts afresh here; records carried over from an earlier batch would make a short
// one look full.
bool TCTServerEvents::ConfigStartEvent(int32_t invokeId) {
    try {
        int32_t* slot = Host().MediaPhrasesDownload();
        if (!slot || invokeId != *slot) return false;
        if (G_BatchProcessing) G_BatchProcessing->MediaPhrasesBatch()->ResetReceived();
        return true;
    } catch (...) {
        GP_LogCaughtException("TCTServerEvents.ConfigStartEvent");
    }
    return false;
}

// True means the end marker belonged to the phrase download, even if the agent has logged out
// meanwhile and no further batch is requested. The slot is cleared before anything else, because
// RequestConfigInfo refuses a slot that still holds an id.
bool TCTServerEvents::ConfigEndEvent(int32_t invokeId) {
    int32_t* slot = Host().MediaPhrasesDownload();
    if (!slot || invokeId != *slot) return false;
    try {
        *slot = 0;
        TICDAgent* agent = Host().Agent();
        if (agent && agent->LoggedIn() && G_BatchProcessing) {
            TBatchProcessingItem* batch = G_BatchProcessing->MediaPhrasesBatch();
            // Read once, so that the size the finished batch is judged by and the size of the
            // following request cannot differ within this call.
            const int32_t perRequest = RecordsPerRequest();
            // With 50 records per request, 49 received means complete, while 50 means ask again; a
            // list of exactly 50 therefore costs one more request, which brings none and completes
            // it. If the batch asked from RES000051 is full and again ends at RES000050, the next
            // key is RES000051 once more and the download stops.
            switch (G_BatchProcessing->EndOfBatch(*batch, ICDCTR_MEDIAPHRASES, perRequest)) {
            case bsComplete:
                batch->SetCompleted(true);
                break;
            case bsNextBatch:
                Trace(QStringLiteral(
                    "\"TCTServerEvents.ConfigEndEvent\",\"RequestConfigInfo(ICDCTR_MEDIAPHRASES)\""));
                // The slot itself is passed, so the id of the new request replaces the finished
                // one and the following start and end events match again. A refusal is reported to
                // the user and leaves the kind incomplete.
                if (!RequestConfigInfo(*slot, ICDCTR_MEDIAPHRASES, perRequest, batch->NextKey(),
                                       agent->ClientReference(), QString()))
                    GP_DisplayMsgBox(strMEDIA_PHRASE_DOWNLOAD_ERROR, kButtonOK, 1, QString());
                // NextKey returns a reference into the item, so the item may be reset only after
                // the request has used the key.
                batch->ResetReceived();
                break;
            case bsStopped: // a full batch that did not move on: asking again would bring the same
                GP_DisplayMsgBox(strMEDIA_PHRASE_DOWNLOAD_ERROR, kButtonOK, 1, QString());
                break;
            }
        }
        return true;
    } catch (...) {
        GP_LogCaughtException("TCTServerEvents.ConfigEndEvent");
    }
    return false;
}

// Brings the phrase list in line with one record. An own phrase is added or updated, a listed
// phrase that now names another agent is removed, and an unlisted phrase of another agent is
// ignored.
void TCTServerEvents::MediaPhrasesConfigEvent(const TICDMediaPhrase* phrase) {
    try {
        if (!AutoGreetAvailable() || !phrase || phrase->PhraseRef.isEmpty()) return;
        // Counted before the ownership checks, because the batch size covers the records of all
        // agents. If 50 were asked for and only 3 are the agent's own, counting just those would
        // end the download after the first batch.
        if (G_BatchProcessing) G_BatchProcessing->MediaPhrasesBatch()->IncReceived(phrase->PhraseRef);
        // A phrase without an agent counts towards the batch but leaves the list untouched, even
        // when the phrase is already listed.
        if (phrase->AgentRef.isEmpty()) return;
        ICTServerEventsHost& host = Host();
        TCustomSearchList* list = host.MediaPhrases();
        TICDAgent* agent = host.Agent();
        if (!list || !agent) return;
        const bool own = phrase->AgentRef == agent->ClientReference();
        const int index = list->IndexOf(phrase->PhraseRef);
        if (index < 0) {
            if (!own) return;
            // The event's record is copied, so the list does not depend on its lifetime. Ownership
            // is given up only after Add has returned; if Add throws, the copy is freed.
            auto added = std::make_unique<TICDMediaPhrase>(*phrase);
            list->Add(phrase->PhraseRef, added.get());
            added.release();
        } else if (own) {
            // Updated in place, so pointers to the listed object stay valid. PhraseRef is the key
            // it was found by and is left alone; an entry of another type is skipped.
            auto* listed = dynamic_cast<TICDMediaPhrase*>(list->GetObject(index));
            if (!listed) return;
            listed->AgentRef = phrase->AgentRef;
            listed->Field2 = phrase->Field2;
            listed->Field3 = phrase->Field3;
            listed->Field4 = phrase->Field4;
        } else {
            // The phrase now belongs to another operator.
            FreeEntry(*list, index);
        }
    } catch (...) {
        GP_LogCaughtException("TCTServerEvents.MediaPhrasesConfigEvent");
    }
}

// Skills of other agents are dropped here, so the list holds the agent's own only. New and known
// skills share the assignments at the end; a new entry first receives its two references, which
// later updates never change.
void TCTServerEvents::AgentSkillConfigEvent(const TICDAgentSkillDetails* skill) {
    try {
        if (!AutoGreetAvailable() || !skill || skill->SkillRef.isEmpty() || skill->AgentRef.isEmpty()) return;
        ICTServerEventsHost& host = Host();
        TICDAgent* agent = host.Agent();
        TCustomSearchList* list = host.AgentSkills();
        if (!agent || !list || skill->AgentRef != agent->ClientReference()) return;
        const int index = list->IndexOf(skill->SkillRef);
        TICDAgentSkillDetails* target = nullptr;
        if (index < 0) {
            auto added = std::make_unique<TICDAgentSkillDetails>();
            added->SkillRef = skill->SkillRef;
            added->AgentRef = skill->AgentRef;
            list->Add(skill->SkillRef, added.get());
            // The list has the object by now, and target keeps a plain pointer to it so the values
            // below can still be filled in.
            target = added.release();
        } else {
            target = dynamic_cast<TICDAgentSkillDetails*>(list->GetObject(index));
            if (!target) return;
        }
        target->SkillValue = skill->SkillValue;
        target->Field4 = skill->Field4;
        target->Field5 = skill->Field5;
    } catch (...) {
        GP_LogCaughtException("TCTServerEvents.AgentSkillConfigEvent");
    }
}

// The notice carries references but no values, so an add or amend asks the server for that one
// record, and AgentSkillConfigEvent is where such a record enters the list. A delete needs no
// request and removes the entry directly; a skill that is not listed is passed over, as are other
// change types.
void TCTServerEvents::AgentSkillRecordChangeEvent(int32_t changeType, const QString& agentRef,
                                                  const QString& skillRef) {
    try {
        ICTServerEventsHost& host = Host();
        TICDAgent* agent = host.Agent();
        if (!AutoGreetAvailable() || agentRef.isEmpty() || skillRef.isEmpty() || !agent ||
            agentRef != agent->ClientReference())
            return;
        if (changeType == ICDDS_ADD || changeType == ICDDS_AMEND) {
            Trace(
                QStringLiteral("\"TCTServerEvents.AgentSkillRecordChangeEvent\",\"ICDGetConfigurationInfoEx("
                               "ICDCTR_AGENTSKILL,%1,%2,1)\"")
                    .arg(agentRef, skillRef));
            // A local id, used only for the trace. It goes neither into the download slot nor into
            // the amendments, so Confirmation and Failure do not recognise this request by those
            // two.
            int32_t invokeId = 0;
            const int32_t result = agent->ICDGetConfigurationInfoEx(invokeId, ICDCTR_AGENTSKILL, agentRef,
                                                                    skillRef, QString(), 1);
            Trace(
                QStringLiteral("\"TCTServerEvents.AgentSkillRecordChangeEvent\",\"ICDGetConfigurationInfo - "
                               "%1\",\"Invoke: %2\"")
                    .arg(GP_GetReturnCode(result))
                    .arg(invokeId));
        } else if (changeType == ICDDS_DELETE) {
            TCustomSearchList* list = host.AgentSkills();
            if (!list) return;
            const int index = list->IndexOf(skillRef);
            if (index >= 0) FreeEntry(*list, index);
        }
    } catch (...) {
        GP_LogCaughtException("TCTServerEvents.AgentSkillRecordChangeEvent");
    }
}

// Offers the id to the voice requests first, then to the phrase download, then to the pending
// skill amendments. True tells the caller that the id was claimed here.
bool TCTServerEvents::Confirmation(int32_t invokeId) {
    try {
        ICTServerEventsHost& host = Host();
        if (GP_Service<ICTServerVoiceRequests>().VoiceRequestConfirmation(invokeId)) return true;
        int32_t* slot = host.MediaPhrasesDownload();
        // The slot stays set until the end marker.
        if (slot && *slot != 0 && invokeId == *slot) return true;
        QStringList* amendments = host.AgentSkillAmendments();
        // Amendment ids are kept as decimal text, so id 57 is looked up as "57". Removing it
        // settles the amendment, and a second confirmation with that id no longer matches.
        if (amendments && amendments->removeOne(QString::number(invokeId))) return true;
    } catch (...) {
        GP_LogCaughtException("TCTServerEvents.Confirmation");
    }
    return false;
}

// Tries the same owners in the same order as Confirmation, but a failure also ends the download.
// The result is declared outside the try block, so a failure already claimed is still reported as
// such if showing the message throws.
bool TCTServerEvents::Failure(int32_t invokeId, int32_t reason) {
    bool consumed = false;
    try {
        ICTServerEventsHost& host = Host();
        // Trimmed so that a text of blanks only counts as empty and ReasonSuffix leaves out its
        // heading.
        const QString reasonText = GetFailReason(reason).trimmed();
        QString text = reasonText;
        if (GP_Service<ICTServerVoiceRequests>().VoiceRequestFailure(invokeId, text)) {
            consumed = true;
        } else {
            // The voice request handler had text by reference and may have changed it even while
            // declining the id, so the plain reason is restored.
            text = reasonText;
            int32_t* slot = host.MediaPhrasesDownload();
            QStringList* amendments = host.AgentSkillAmendments();
            if (slot && *slot != 0 && invokeId == *slot) {
                *slot = 0;
                // The slot has just been cleared, which lets a new phrase download be requested.
                // The batch item is left as it is, neither completed nor reset.
                text = strMEDIA_PHRASE_DOWNLOAD_ERROR + ReasonSuffix(reasonText);
                consumed = true;
            } else if (amendments && amendments->removeOne(QString::number(invokeId))) {
                // The host is told only about failed amendments; a failed download does not set
                // this flag.
                host.SetRequestFailed();
                text = strMODIFY_PHRASES_ERROR + ReasonSuffix(reasonText);
                consumed = true;
            }
        }
        // One place shows the message for all three owners. An unclaimed failure stays silent here
        // and is left to the caller, and a voice request handler can suppress the box by emptying
        // the text.
        if (consumed && !text.isEmpty()) GP_DisplayMsgBox(text, kButtonOK, 1, QString());
    } catch (...) {
        GP_LogCaughtException("TCTServerEvents.Failure");
    }
    return consumed;
}
