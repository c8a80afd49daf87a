// The agent's configuration records: one row per record type in the receive walk, each reading its record
// into the agent's one object of the record's class and raising it; and the permission model kept from the
// community and permission records.

#include "ct_client/AgentQueueRecords.h"
#include "ct_client/CallHandlingRecords.h"
#include "ct_client/CommunityRecords.h"
#include "ct_client/ConfigurationRequest.h"
#include "ct_client/DirectoryRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDConfigKinds.h"

#include <exception>

namespace {

// How a handler reports an exception of its own: its debug line (quoted name, or bare for the page
// locations), its error line with a tag, or both. Sizes and entries that do not fit end the walk of the
// message with a line naming the handler.
struct TRowInfo {
    // The rows fill this struct by position, so the order of the members counts. A new member
    // belongs at the end, with a default, or the existing rows shift their values.
    uint16_t Type;
    TICDAgentEventCode AgentEvent; // 0 (TICDAgentEventCode{}): nothing is raised
    // Goes to the agent's FEventType. Rows raised as aeConfiguration put an ICDCTE code here,
    // which tells the lists apart; rows with an event of their own repeat that event's code.
    int32_t EventType;
    // Also put before the text of a size error, even when DebugName gives the debug line another
    // name.
    const char* Handler;
    const char* Tag = nullptr;       // error line
    const char* DebugName = nullptr; // debug line under another handler's name; Handler when null
    // False for the agent rows 63, 64 and 70, which write only the error line.
    bool Debug = true;
    bool QuotedDebug = true;
};

// Shared by the rows that Row builds. The item location reply (107) is made with RecordRow instead
// and does not use it.
constexpr TRecordSizeRule ConfigurationSizeRule{rskParsed, ICD_HEADER_SIZE, 0, 0, false, 0};

} // namespace

// Row builders and their handlers. Fixed and Counted look up the agent's object for the record
// class once, when the table is built. For a record received, the handler runs inside Guard, the
// read function fills that object and calls back for an entry, the optional apply step decides
// whether it is raised, and Raise sets the agent's event fields and sends it.
struct TICDAgentConfiguration {
    using TApply = std::function<bool(TICDAgent&)>; // after an entry is read; false: raise nothing

    // The body runs in place: records arrive by the ten thousand, so no wrapper is made for each.
    template <class TBody> static void Guard(TICDAgent& agent, const TRowInfo& info, TBody&& body) {
        // Filled only by the two catch branches that go on to the report below; a body that
        // succeeds returns before it.
        QString message;
        try {
            body();
            return;
        } catch (const ERecordBounds& e) {
            // Bounds errors are thrown on so that the walk ends, now with the handler's name in
            // front, such as "CompletionCodesEvent: " and the text. This clause has to stay ahead
            // of the catch-all, which would turn the error into a mere log line and let the walk
            // go on from a wrong place.
            throw ERecordBounds(QString::fromLatin1(info.Handler) + QStringLiteral(": ") + e.Message());
        } catch (const std::exception& e) {
            // Other exceptions end here: they are reported and Guard returns normally, so the walk
            // does not see them.
            message = ExceptionMessage(e);
        } catch (...) {
            message = QStringLiteral("unknown exception");
        }
        if (info.Debug) {
            const QString name = QString::fromLatin1(info.DebugName ? info.DebugName : info.Handler);
            // The quotes enclose name and colon, not the message. For row 65 and the message "bad"
            // the line is "IICDProcessQueueDetailsEvent:"bad, and for row 175, which is not
            // quoted, ProcessDirectoryRegionEvent:bad.
            agent.Debug(info.QuotedDebug ? QLatin1Char('"') + name + QStringLiteral(":\"") + message
                                         : name + QLatin1Char(':') + message);
        }
        // Two quoted fields, the tag and the message. Row 76 with the message "bad" gives
        // "CDE:","E:bad". A row without a tag writes no error line.
        if (info.Tag)
            agent.Error(QLatin1Char('"') + QString::fromLatin1(info.Tag) + QStringLiteral(":\",\"E:") +
                        message + QLatin1Char('"'));
    }

    // The event fields are written just before the event goes out and stay in the agent
    // afterwards. The object is the agent's own and the next entry of the class is read into it,
    // so a receiver that needs the values later must copy them.
    static void Raise(TICDAgent& agent, const TRowInfo& info, const TRecordContext& record, TObject* object) {
        // Leaves the event fields of the last event untouched when the row raises nothing.
        if (!info.AgentEvent) return;
        agent.FInvokeIdentifier = int32_t(record.Header.InvokeId);
        agent.FEventType = info.EventType;
        agent.FEventObject = object;
        agent.RaiseAgentEvent(info.AgentEvent);
    }

    // Takes only type, handler and layout check from its caller. Size rule and status are the same
    // for the rows built here, so a change to either affects them all.
    static TRecordRow Row(const TRowInfo& info, TLayoutCheck check, TRecordHandler handler) {
        TRecordRow row;
        row.Type = info.Type;
        row.Status = ICD_ANY_STATUS; // the handler skips other statuses by the record's own size
        row.Size = ConfigurationSizeRule;
        row.Handler = std::move(handler);
        row.Check = check;
        return row;
    }

    // For records read by ReadFixedConfigurationRecord. T picks the object, the layout that is
    // checked and the fields that are read, so a new record class needs a Layout before it can
    // have a row.
    template <class T> static void Fixed(TICDAgent& agent, const TRowInfo& info, TApply apply = {}) {
        T& object = agent.RecordObject<T>();
        // Row data and apply step are captured by value, because the arguments in
        // BuildConfigurationRows are temporaries and the handler runs long after they are gone.
        // Agent and object are captured by reference and must live as long as the row.
        agent.FWalk.SetRow(Row(info, &CheckLayout<T>, [&agent, info, &object, apply](TRecordContext& record) {
            Guard(agent, info, [&] {
                ReadFixedConfigurationRecord(record, object, [&] {
                    // The object already holds the entry when apply runs, so apply can work on it
                    // through RecordObject. Without an apply step the entry is raised straight
                    // away.
                    if (!apply || apply(agent)) Raise(agent, info, record, &object);
                });
            });
        }));
    }

    template <class T, TConfigurationForm F>
    static void Counted(TICDAgent& agent, const TRowInfo& info, TApply apply = {}) {
        // Two rows with the same class T get the same object, as 644 and 645 do. That works
        // because an entry is raised before the next one is read.
        T& object = agent.RecordObject<T>();
        // F goes into the layout check as a type and into the read call as a value, so both follow
        // the same form. It must be the form in which the record is sent.
        agent.FWalk.SetRow(Row(info, &CheckLayout<TConfigurationList<T, F>>,
                               [&agent, info, &object, apply](TRecordContext& record) {
                                   Guard(agent, info, [&] {
                                       // The callback raises one event per entry, so a list of
                                       // three entries gives three events with the same invoke
                                       // identifier and the same object.
                                       ReadCountedConfigurationRecord(record, F, object, [&] {
                                           if (!apply || apply(agent)) Raise(agent, info, record, &object);
                                       });
                                   });
                               }));
    }

    // 679: seven texts after the header, to the end of the message; a bare header carries no realm.
    static void HomeRealmDiscovery(TICDAgent& agent, const TRowInfo& info) {
        // Its own object: the configuration record 677 raises objects of the same class.
        auto& object = agent.RecordObject<TICDSSOHomeRealmDetails>(info.Type);
        // Not built by Counted, since the record has no list of entries: it raises at most one
        // event and takes the rest of the message.
        agent.FWalk.SetRow(
            Row(info, &CheckLayout<TICDSSOHomeRealmReply>, [&agent, info, &object](TRecordContext& record) {
                Guard(agent, info, [&] {
                    // Set before anything can return or throw, so the message counts as used up
                    // even when the status is not 2 or a text cannot be read.
                    record.Consumed = record.Size;
                    // Only status 2 with something after the header is read. A record of exactly
                    // ICD_HEADER_SIZE bytes stops here and raises nothing.
                    if (record.Header.Status != 2 || record.Size <= ICD_HEADER_SIZE) return;
                    TRecordReader reader(record.Data, record.Size);
                    reader.FixedPart(ICD_HEADER_SIZE);
                    Entry(reader, object);
                    // The seventh text is not part of what Entry reads and comes after it, so it
                    // has to be read last.
                    reader.Counted16(object.Field7);
                    Raise(agent, info, record, &object);
                });
            }));
    }

    // 250: creates, keeps or frees the permission object.
    static bool PermissionInfo(TICDAgent& agent) {
        // Run as the apply step of row 250, so the record has just been read into this object.
        const auto& info = agent.RecordObject<TPermissionInfoRecordObject>().Record;
        if (info.Valid) {
            // A second valid record keeps the object together with the communities and groups it
            // has already taken in; only the two references below are replaced.
            if (agent.FPermissions) {
                if (agent.DebugOn())
                    agent.Debug(
                        QStringLiteral("\"ICDProcessPermissionInfoEvent\",\"Permission object reused!!\""));
            } else {
                // The callbacks are handed over on creation, so the object can reach the agent
                // from the start.
                agent.FPermissions = std::make_unique<TPermissions>(PermissionsLink(agent));
            }
            agent.FPermissions->SetCommunityRef(info.CommunityRef);
            agent.FPermissions->SetPermissionGroupRef(info.PermissionGroupRef);
        } else if (agent.FPermissions) {
            agent.FPermissions->SetCommunityRef({});
            agent.FPermissions->SetPermissionGroupRef({});
            // From here on community entries are no longer taken into a model, and InstanceVisible
            // answers false until a valid record comes. A record that is not valid changes nothing
            // when there is no object.
            agent.FPermissions.reset();
        }
        // Tells Fixed to raise nothing, in line with the empty event code in the row.
        return false;
    }

    // Gives the permission object its access to the agent as callbacks. They hold the agent by
    // reference, which works because the agent owns the permission object and so outlives its use
    // of them.
    static TPermissionsAgent PermissionsLink(TICDAgent& agent) {
        TPermissionsAgent link;
        // Read at the time of the call, not when the object is made, so a publishing mode that
        // changes later is seen.
        link.PublishingMode = [&agent] {
            return int32_t(agent.FRecordObjects.ServerInformation.Information.PublishingMode);
        };
        link.RequestConfiguration = [&agent](int32_t kind, const QString& s1, const QString& s2,
                                             const QString& s3, int32_t count) {
            // The request needs a variable for its invoke identifier, but the value is dropped:
            // the permission object gets back only the result code.
            int32_t invokeId = 0;
            return agent.ICDGetConfigurationInfoEx(invokeId, kind, s1, s2, s3, count);
        };
        link.OnDebug = [&agent](const QString& text) { agent.Debug(text); };
        link.OnError = [&agent](const QString& text) { agent.Error(text); };
        return link;
    }

    // 213 to 219: the model takes the entry when there is one; the event goes out only while logged in.
    template <class T> static TApply Community(void (TPermissions::*take)(const T&)) {
        // The returned step runs per entry and updates the model before the event goes out, so a
        // receiver finds the entry already applied. The login state holds back only the event:
        // entries that arrive before login still reach the model.
        return [take](TICDAgent& agent) {
            // Nothing is taken when there is no permission object yet or when the row passes no
            // method, as 216 does.
            if (agent.FPermissions && take) (agent.FPermissions.get()->*take)(agent.RecordObject<T>());
            return agent.FLoggedIn;
        };
    }

    // The record of 250 is not raised; it lives in a TObject like the other records' objects.
    struct TPermissionInfoRecordObject : TObject {
        TPermissionInfoRecord Record;
    };
};

// Passes straight on to the wrapped record, so the wrapper adds nothing to the layout. The row of
// 250 needs it because Fixed reads and checks the wrapper class, not the record inside.
template <class TIO> static void Layout(TIO& io, TICDAgentConfiguration::TPermissionInfoRecordObject& r) {
    Layout(io, r.Record);
}

// Fills the receive walk's table. The braces of a row give, in the order of TRowInfo: record type,
// event, event type, handler name, then optionally error tag, debug name and the two debug
// switches.
void TICDAgent::BuildConfigurationRows() {
    using C = TICDAgentConfiguration;
    TICDAgent& a = *this;
    // A null pointer with a short name, used to skip the tag or the debug name when a later value
    // in the row has to be given.
    const char* none = nullptr;

    // Agents, queues, filters, devices, defaults and media phrases.
    C::Fixed<TICDAgentDetails>(
        a, {63, aeConfiguration, ICDCTE_AGENT, "ICDAgentDetailsCE", "ICDAgentDetailsCE", none, false});
    C::Fixed<TICDAgentSkillDetails>(
        a, {64, aeConfiguration, ICDCTE_AGENTSKILLS, "ICDAgentSkillsCE", "ICDAgentSkillsCE", none, false});
    C::Fixed<TICDAgentOptions>(
        a, {70, aeConfiguration, ICDCTE_AGENTOPTIONS, "ICDAgentOptionsCE", "ICDAgentOptionsCE", none, false});
    // No tag is given here, so an exception in this handler writes a debug line only.
    C::Fixed<TICDQueueDetails>(a, {65, aeConfiguration, ICDCTE_QUEUE, "IICDProcessQueueDetailsEvent"});
    C::Fixed<TICDQueueSkillDetails>(a,
                                    {66, aeConfiguration, ICDCTE_QUEUESKILLS, "IICDProcessQueueSkillsEvent"});
    C::Fixed<TICDQueueOverflowDetails>(
        a, {130, aeConfiguration, ICDCTE_QUEUEOVERFLOW, "IICDProcessQueueOverflowDetailsEvent"});
    C::Fixed<TICDFilterItemDetails>(a,
                                    {68, aeConfiguration, ICDCTE_FILTERITEM, "IICDProcessFilterItemsEvent"});
    C::Fixed<TICDHuntDeviceDetails>(a, {74, aeConfiguration, ICDCTE_HUNTDEVICE, "ProcessHuntDevicesEvent"});
    C::Fixed<TICDDefaultDetails>(
        a, {75, aeConfiguration, ICDCTE_DEFAULTDETAILS, "IICDProcessDefaultDetailsEvent"});
    C::Counted<TICDMediaPhrase, cfListC>(
        a, {703, aeConfiguration, ICDCTE_MEDIAPHRASESDETAIL, "MediaPhraseDetailsRecordEvent"});
    // Not a configuration entry but the answer to a request, raised as aeConfirmation. The row
    // accepts status 1 only and has no Guard, so an exception passes through the handler as it is.
    FWalk.SetRow(RecordRow<TICDItemLocationReply>(107, 1, [this](TRecordContext& record) {
        TICDItemLocationReply reply;
        ReadRecord(record, reply);
        // The reply is a local that is gone after the handler, so item type and location are
        // copied to agent fields instead of being passed as an event object.
        FEventItemType = reply.ItemType;
        FEventLocation = reply.Location;
        FInvokeIdentifier = int32_t(reply.Header.InvokeId);
        FEventType = aeConfirmation;
        RaiseAgentEvent(aeConfirmation);
    }));

    // Directory, contacts, paging, SMS vendors and external sources.
    C::Counted<TICDContactDetails, cfListA>(
        a, {76, aeConfiguration, ICDCTE_CONTACTDETAILS, "IICDProcessContactDetailsEvent", "CDE"});
    C::Counted<TICDContactNumber, cfListA>(
        a, {77, aeConfiguration, ICDCTE_CONTACTNUMBERS, "IICDProcessContactNumbersEvent", "CNE"});
    C::Counted<TICDContactInformation, cfListA>(
        a, {78, aeConfiguration, ICDCTE_CONTACTINFO, "IICDProcessContactInfoEvent", "CIE"});
    C::Counted<TContactItem, cfListC>(
        a, {170, aeConfiguration, ICDCTE_CONTACTITEM, "ContactItemRecordEvent", "ContItemEvt"});
    C::Counted<TContactProperty, cfListC>(
        a, {171, aeConfiguration, ICDCTE_CONTACTPROPERTY, "ContactPropertyRecordEvent", "ContPropEvt"});
    C::Fixed<TICDDirectoryGroupDetails>(a, {116, aeConfiguration, ICDCTE_DIRECTORYGROUP_DETAILS,
                                            "IICDProcessDirectoryGroupDetailsEvent", "DGDE"});
    C::Fixed<TICDDirectoryGroupNumber>(a, {117, aeConfiguration, ICDCTE_DIRECTORYGROUP_NUMBER,
                                           "IICDProcessDirectoryGroupNumberEvent", "DGNE"});
    C::Fixed<TICDDirectoryGroupAllocation>(a, {108, aeConfiguration, ICDCTE_DIRECTORYGROUP_ALLOCATION,
                                               "IICDProcessDirectoryGroupAllocationEvent", "DGAE"});
    // The last two values keep the debug line but write the name without quotes; the tag still
    // gives an error line as well.
    C::Fixed<TDirectoryRegion>(a, {175, aeConfiguration, ICDCTE_DIRECTORYREGION,
                                   "ProcessDirectoryRegionEvent", "DRRE", none, true, false});
    C::Fixed<TICDPageGroup>(
        a, {101, aeConfiguration, ICDCTE_PAGEGROUP, "IICDProcessPageGroupInfoEvent", "PGIE"});
    C::Counted<TMessageGroup, cfSingleE>(
        a, {310, aeConfiguration, ICDCTE_MESSAGEGROUP, "MessageGroupRecordEvent", "MsgGrpEvt"});
    C::Counted<TMessageGroupItem, cfSingleE>(
        a, {311, aeConfiguration, ICDCTE_MESSAGEGROUPITEM, "MessageGroupItemRecordEvent", "MsgGrpItmEvt"});
    C::Counted<TSMSVendor, cfSingleE>(a, {629, aeConfiguration, ICDCTE_SMSVENDORS, "SMSVendorRecordEvent"});
    C::Counted<TPresenceStatus, cfSingleE>(
        a, {316, aeConfiguration, ICDCTE_PRESENCESTATUS, "PresenceStatusRecordEvent", "PresStatusEvt"});
    C::Counted<TContactStatus, cfSingleE>(
        a, {320, aeConfiguration, ICDCTE_CONTACTSTATUS, "ContactStatusRecordEvent", "CntStatusEvt"});
    C::Counted<TContactSummaryDetail, cfListC>(
        a, {324, aeConfiguration, ICDCTE_CONTACTSUMMARYDETAILS, "ContactSummaryDetailsRecordEvent"});
    // An ordinary exception is logged under the name of row 324, so this debug name covers both
    // records. A size error still names ContactSummaryAlternateRecordEvent.
    C::Counted<TContactSummaryAlternate, cfListC>(a, {325, aeConfiguration, ICDCTE_CONTACTSUMMARYALTERNATE,
                                                      "ContactSummaryAlternateRecordEvent", none,
                                                      "ContactSummaryDetailsRecordEvent"});
    C::Fixed<TContactSummaryDirectoryGroupContacts>(
        a, {326, aeConfiguration, ICDCTE_CONTACTSUMMARYDGC, "ContactSummaryDGCRecordEvent"});
    C::Counted<TContactSummaryPhonetic, cfListC>(
        a, {327, aeConfiguration, ICDCTE_CONTACTSUMMARYPHONETIC, "ContactSummaryPhoneticRecordEvent"});
    C::Counted<TExtSourceDetails, cfSingleF>(
        a, {606, aeConfiguration, ICDCTE_EXTSOURCEDETAILS, "ExtSourceDetailsEvent", "ExtSourceDetailsEvent"});
    C::Counted<TExtSourceMapping, cfSingleF>(a, {607, aeConfiguration, ICDCTE_EXTSOURCEMAPPING,
                                                 "ExtSourceMappingsEvent", "ExtSourceMappingsEvent"});
    C::Counted<TExtSourceProperty, cfSingleF>(
        a, {623, aeConfiguration, ICDCTE_EXTSOURCEPROPERTY, "ExtSourcePropertyEvent"});
    C::Counted<TextSourceRuleHeader, cfSingleF>(
        a, {624, aeConfiguration, ICDCTE_EXTSOURCERULE, "ExtSourceRuleEvent"});
    C::Counted<TExtSourceRuleGroup, cfSingleF>(
        a, {625, aeConfiguration, ICDCTE_EXTSOURCERULEGROUP, "ExtSourceRuleGroupEvent"});
    C::Counted<TExtSourceRuleItem, cfSingleF>(
        a, {626, aeConfiguration, ICDCTE_EXTSOURCERULEITEM, "ExtSourceRuleItemEvent"});

    // Servers, environment, roles, presence and sign-in.
    C::Counted<TICDServerDetails, cfListB>(
        a, {648, aeConfiguration, ICDCTE_SERVERDETAILS, "IICDProcessServerDetailsEvent"});
    // Shares the debug name of row 648 in the same way: look at both records when
    // IICDProcessServerDetailsEvent shows up in the debug lines.
    C::Counted<TDatabaseDetails, cfListB>(a, {212, aeConfiguration, ICDCTE_DATABASE_DETAILS,
                                              "IICDProcessDatabaseDetailsEvent", none,
                                              "IICDProcessServerDetailsEvent"});
    C::Counted<TEnvironmentProperty, cfSingleE>(a, {154, aeConfiguration, ICDCTE_ENVIRONMENTPROPERTY,
                                                    "EnvironmentPropertyRecordEvent", "EnvPropEvt"});
    C::Counted<TICDRRGDetails, cfListB>(
        a, {654, aeConfiguration, ICDCTE_RRGDETAILS, "IICDProcessRRGDetailsEvent"});
    C::Counted<TICDDriverDetails, cfListB>(
        a, {659, aeConfiguration, ICDCTE_DRIVERDETAILS, "IICDProcessDriverDetailsEvent"});
    C::Fixed<TResourceGroup>(
        a, {150, aeConfiguration, ICDCTE_RESOURCEGROUP, "ResourceGroupRecordEvent", "ResGrpEvt"});
    C::Fixed<TResourceGroupAllocation>(a, {151, aeConfiguration, ICDCTE_RESOURCEGROUPALLOCATION,
                                           "ResourceGroupAllocationRecordEvent", "ResGrpAllocEvt"});
    C::Fixed<TResourceAccessGroup>(a, {152, aeConfiguration, ICDCTE_RESOURCEACCESSGROUP,
                                       "ResourceAccessGroupRecordEvent", "ResAccGrpEvt"});
    C::Fixed<TResourceAccessInternal>(a, {153, aeConfiguration, ICDCTE_RESOURCEACCESSINTERNAL,
                                          "ResourceAccessInternalRecordEvent", "ResAccIntEvt"});
    C::Counted<TICDRole, cfListB>(a, {675, aeConfiguration, ICDCTE_ROLE, "IICDProcessRoleEvent"});
    C::Counted<TICDRoleProperty, cfListB>(
        a, {676, aeConfiguration, ICDCTE_ROLEPROPERTY, "IICDProcessRolePropertyEvent"});
    C::Counted<TICDUserPreferencesDetails, cfListB>(
        a, {645, aeConfiguration, ICDCTE_USERPREFERENCES, "IICDProcessUserPreferencesEvent", "UPE"});
    // Same class, form, handler name and tag as 645, and so the same object, but raised as an
    // event of its own. A receiver of aeConfiguration does not get these.
    C::Counted<TICDUserPreferencesDetails, cfListB>(
        a, {644, aeUserPreferences, aeUserPreferences, "IICDProcessUserPreferencesEvent", "UPE"});
    // Also raised outside aeConfiguration, with the event's own code as the event type.
    C::Counted<TServiceStatus, cfSingleE>(
        a, {323, aeServiceStatus, aeServiceStatus, "ServiceStatusRecordEvent", "ServiceStatusEvt"});
    // Shares its class with 679 but not its object, which 679 looks up under its own record type.
    C::Counted<TICDSSOHomeRealmDetails, cfListB>(
        a, {677, aeConfiguration, ICDCTE_SSOHOMEREALM, "IICDProcessSSOHomeRealmDetailsEvent"});
    C::HomeRealmDiscovery(
        a, {679, aeSSOHomeRealm, aeSSOHomeRealm, "IICDProcessSSOHomeRealmDetailsDiscoveryEvent"});
    C::Fixed<TMacAddressInfo>(
        a, {628, aeConfiguration, ICDCTE_MACADDRESS_INFO, "IICDProcessMacAddressInfoEvent"});
    C::Counted<TICDCredentialOption, cfListC>(
        a, {686, aeConfiguration, ICDCTE_CREDENTIALOPTIONS, "CredentialOptionsEvent"});
    C::Counted<TICDLoginAttempt, cfListC>(a,
                                          {687, aeConfiguration, ICDCTE_LOGINATTEMPTS, "LoginAttemptsEvent"});

    // Community and permission model.
    C::Fixed<C::TPermissionInfoRecordObject>(
        a, {250, TICDAgentEventCode{}, 0, "ICDProcessPermissionInfoEvent", "ICDProcessPermissionInfoEvent"},
        &C::PermissionInfo);
    // The template argument of Community follows from the method's parameter and has to be the
    // row's class. With another class the step would hand the model a different object from the
    // one just read.
    C::Counted<TCommunityDetail, cfListD>(
        a, {213, aeConfiguration, ICDCTE_COMMUNITYDETAIL, "CommunityDetailEvent", "CommunityDetailEvent"},
        C::Community(&TPermissions::ApplyCommunityDetail));
    C::Counted<TCommunityElement, cfListD>(
        a, {214, aeConfiguration, ICDCTE_COMMUNITYELEMENT, "CommunityElementEvent", "CommunityElementEvent"},
        C::Community(&TPermissions::ApplyCommunityElement));
    C::Counted<TCommunityItem, cfListD>(
        a, {215, aeConfiguration, ICDCTE_COMMUNITYITEM, "CommunityItemEvent", "CommunityItemEvent"},
        C::Community(&TPermissions::ApplyCommunityItem));
    // Permission properties are raised but not kept in the model. The class is written out because
    // it cannot be deduced from a null pointer.
    C::Counted<TPermissionProperty, cfListD>(a,
                                             {216, aeConfiguration, ICDCTE_PERMISSIONPROPERTIES,
                                              "PermissionPropertiesEvent", "PermissionPropertiesEvent"},
                                             C::Community<TPermissionProperty>(nullptr));
    C::Counted<TPermissionGroup, cfListD>(
        a, {217, aeConfiguration, ICDCTE_PERMISSIONGROUP, "PermissionGroupEvent", "PermissionGroupEvent"},
        C::Community(&TPermissions::ApplyPermissionGroup));
    C::Counted<TPermissionGroupItem, cfListD>(a,
                                              {218, aeConfiguration, ICDCTE_PERMISSIONGROUPITEM,
                                               "PermissionGroupItemEvent", "PermissionGroupItemEvent"},
                                              C::Community(&TPermissions::ApplyPermissionGroupItem));
    C::Counted<TPermissionGroupInstance, cfListD>(a,
                                                  {219, aeConfiguration, ICDCTE_PERMISSIONGROUPINSTANCE,
                                                   "PermissionGroupInstanceEvent",
                                                   "PermissionGroupInstanceEvent"},
                                                  C::Community(&TPermissions::ApplyPermissionGroupInstance));

    // Call handling lists, dial plan and calendar.
    C::Fixed<TICDCompletionCode>(a, {230, aeConfiguration, ICDCTE_COMPLETIONCODE, "CompletionCodesEvent"});
    C::Fixed<TICDCompletionGroup>(a, {231, aeConfiguration, ICDCTE_COMPLETIONGROUP, "CompletionGroupEvent"});
    C::Fixed<TICDCompletionGroupCode>(
        a, {232, aeConfiguration, ICDCTE_COMPLETIONGROUPCODE, "CompletionGroupCodesEvent"});
    C::Fixed<TICDReasonCode>(a, {632, aeConfiguration, ICDCTE_REASONCODE, "IICDProcessReasonCodeInfoEvent"});
    C::Fixed<TICDNotesKeyword>(a, {189, aeConfiguration, ICDCTE_NOTES_KEYWORD, "ProcessNotesKeywordEvent"});
    C::Fixed<TICDSpeedDials>(a, {192, aeConfiguration, ICDCTE_SPEED_DIALS, "ProcessSpeedDialsEvent"});
    // The four dial plan lists share one form but have a class each, so an entry of one list does
    // not overwrite the object of another.
    C::Counted<TICDDialPlanGroupDetails, cfListD>(
        a, {633, aeConfiguration, ICDCTE_DIALPLANGROUPDETAIL, "DialPlanGroupDetailsEvent"});
    C::Counted<TICDDialPlanInbound, cfListD>(
        a, {636, aeConfiguration, ICDCTE_DIALPLANINBOUND, "DialPlanGroupDetailsInboundEvent"});
    C::Counted<TICDDialPlanOutbound, cfListD>(
        a, {639, aeConfiguration, ICDCTE_DIALPLANOUTBOUND, "DialPlanGroupDetailsOutboundEvent"});
    C::Counted<TICDDialPlanDirectory, cfListD>(
        a, {682, aeConfiguration, ICDCTE_DIALPLANDIRECTORY, "DialPlanGroupDetailsDirectoryEvent"});
    C::Counted<TEXCHProfileDetails, cfListB2>(
        a, {199, aeConfiguration, ICDCTE_EXCHPROFILES, "IICDExchProfileEvent"});
    // Reads the same class as 199 and has the same event type and handler name, so neither the
    // event type nor a log line shows which of the two records an entry came from.
    C::Counted<TEXCHProfileDetails, cfListB2>(
        a, {202, aeConfiguration, ICDCTE_EXCHPROFILES, "IICDExchProfileEvent"});
    C::Counted<TEXCHMeetingDetails, cfListC>(
        a, {200, aeConfiguration, ICDCTE_EXCHMEETINGS, "IICDExchMeetingEvent"});
    // Meetings from 200 and 201 arrive under different event types and in objects of different
    // classes, so a receiver must check the event type before it uses the event object.
    C::Counted<TEXCHProfileMeetingDetails, cfListC>(
        a, {201, aeConfiguration, ICDCTE_EXCHPROFILE_MEETINGS, "IICDExchProfileMeetingsEvent"});
}
