#include "tools/ctsim/CtSimConfiguration.h"

#include "ct_client/AgentQueueRecords.h"
#include "ct_client/CallHandlingRecords.h"
#include "ct_client/CommunityRecords.h"
#include "ct_client/ConfigurationRequest.h"
#include "ct_client/DirectoryRecords.h"
#include "ct_client/ICDRecords.h"
#include "ct_client/ServerRecords.h"
#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDConfigKinds.h"
#include "session/model/ICDUserPreferencesDetails.h"
#include "tools/ctsim/CtSimCrypto.h"
#include "tools/ctsim/CtSimServer.h"

#include <QJsonArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

namespace ctsim {

namespace {

// How the records of a kind are chosen from the request's first key.
enum TKeyOrder : uint8_t {
    koFromKey,    // keys at or after S1 (the client asks from the last key plus one)
    koAfterKey,   // keys after S1 (GUID keys: the client asks from the last key itself)
    koKindPrefix, // the key starts with S1, in any case (environment properties by name or "CMA")
    koOwnerOrKey, // the records of the owner S1, or the one record of key S1 (user preferences)
    koEvery       // every record, whatever the key and the count (the operator's login history)
};

// Encodes the chosen scenario records of one kind, all with the request's invoke id.
using TConfigEncoder = std::function<std::vector<QByteArray>(const std::vector<QJsonObject>&, uint32_t)>;

// A kind's encoder and the form of its records. A cached kind's records are encoded one by one, once each
// (TCtSimKeyedRecord::Encoded), and its answers put together from those bytes.
struct TConfigEncoding {
    TConfigEncoder Encode;
    TConfigurationForm Form = cfFixed; // cfFixed: one fixed record per scenario record
    uint16_t Type = 0;                 // the record type of the counted forms
    bool Cached = false;               // false: encoded per answer (kinds split by field)
};

struct TConfigKind {
    int32_t Kind;
    const char* RecordKind; // the scenario's list under "configuration"
    const char* KeyField;
    TKeyOrder Order;
    TConfigEncoding Encoding;
};

// The forms whose one record carries every chosen entry.
bool IsListForm(TConfigurationForm form) {
    return form != cfFixed && form != cfSingleE && form != cfSingleF;
}

void Secret(TJsonFields& f, const char* name, ISecureStringPtr& v) {
    QString text;
    f.Text(name, text);
    v = MakeSecret(text);
}

// One fixed record per scenario record.
template <class T, class TFill> TConfigEncoding FixedRecords(uint16_t type, TFill fill) {
    TConfigEncoder encode = [type, fill](const std::vector<QJsonObject>& items, uint32_t invokeId) {
        std::vector<QByteArray> records;
        for (const QJsonObject& item : items) {
            T r{};
            TJsonFields f(item);
            fill(f, r);
            r.Header = {type, 2, invokeId};
            records.push_back(WriteRecord(r));
        }
        return records;
    };
    return {std::move(encode), cfFixed, type, true};
}

// The scenario records as the entries of one counted record, or one record each for the single forms.
template <class T, TConfigurationForm F, class TFill>
TConfigEncoding CountedRecords(uint16_t type, TFill fill) {
    TConfigEncoder encode = [type, fill](const std::vector<QJsonObject>& items, uint32_t invokeId) {
        std::vector<T> entries;
        for (const QJsonObject& item : items) {
            T e{};
            TJsonFields f(item);
            fill(f, e);
            entries.push_back(e);
        }
        std::vector<QByteArray> records;
        if (F == cfSingleE || F == cfSingleF) {
            for (const T& e : entries)
                records.push_back(WriteConfigurationList<T, F>({type, 2, invokeId}, {e}));
        } else if (!entries.empty()) {
            records.push_back(WriteConfigurationList<T, F>({type, 2, invokeId}, entries));
        }
        return records;
    };
    return {std::move(encode), F, type, true};
}

// The community's permission groups, which the operators' agent records name.
TConfigEncoding PermissionGroups() {
    return CountedRecords<TPermissionGroup, cfListD>(217, [](TJsonFields& f, TPermissionGroup& e) {
        f.Text("groupRef", e.GroupRef);
        f.Text("name", e.Name);
        f.Text("description", e.Description);
        QString fullAccess;
        f.Text("fullAccess", fullAccess);
        e.FullAccess = fullAccess.isEmpty() ? QChar(u'N') : fullAccess[0];
    });
}

TConfigEncoding ContactNumbers() {
    return CountedRecords<TICDContactNumber, cfListA>(77, [](TJsonFields& f, TICDContactNumber& e) {
        f.Text("numberRef", e.NumberRef);
        f.Text("contactRef", e.ContactRef);
        f.U16("numberType", e.NumberType);
        f.Text("number", e.Number);
        // A colleague's extension names the device a lamp watches by its technical number.
        f.Text("sourceType", e.Field5);
        f.Text("rid", e.RID);
        f.Text("techNumber", e.Field7);
    });
}

// The entries of a kind's scenario list split by the field that marks each record kind; the records in
// the order of the encoders. Encoded per answer, not cached.
TConfigEncoding SplitByField(std::vector<std::pair<const char*, TConfigEncoding>> encoders,
                             TConfigEncoding rest) {
    TConfigEncoder encode = [encoders, rest](const std::vector<QJsonObject>& entries, uint32_t invokeId) {
        std::vector<std::vector<QJsonObject>> parts(encoders.size());
        std::vector<QJsonObject> others;
        for (const QJsonObject& entry : entries) {
            size_t i = 0;
            while (i < encoders.size() && !entry.contains(QLatin1String(encoders[i].first)))
                ++i;
            (i < encoders.size() ? parts[i] : others).push_back(entry);
        }
        std::vector<QByteArray> records = rest.Encode(others, invokeId);
        for (size_t i = 0; i < encoders.size(); ++i)
            for (QByteArray& record : encoders[i].second.Encode(parts[i], invokeId))
                records.push_back(std::move(record));
        return records;
    };
    return {std::move(encode), cfFixed, 0, false};
}

TConfigEncoding Queues() {
    return SplitByField(
        {{"skillRef", FixedRecords<TICDQueueSkillDetails>(66,
                                                          [](TJsonFields& f, TICDQueueSkillDetails& r) {
                                                              f.Text("queueRef", r.QueueRef);
                                                              f.Text("skillRef", r.SkillRef);
                                                              f.I32("skillValue", r.SkillValue);
                                                          })},
         {"overflowRef",
          FixedRecords<TICDQueueOverflowDetails>(130,
                                                 [](TJsonFields& f, TICDQueueOverflowDetails& r) {
                                                     f.Text("locationRef", r.LocationRef);
                                                     f.Text("overflowRef", r.OverflowRef);
                                                     f.I32("field2", r.Field2);
                                                     // Where the overflow leads (type 1: nowhere).
                                                     f.I32("destinationType", r.Field4);
                                                     f.Text("destination", r.Field5);
                                                 })}},
        FixedRecords<TICDQueueDetails>(65, [](TJsonFields& f, TICDQueueDetails& r) {
            f.Text("queueRef", r.QueueRef);
            f.Text("queueName", r.QueueName);
            f.I32("autoConnectDelay", r.AutoConnectDelay);
        }));
}

TConfigEncoding MessageGroups() {
    return SplitByField(
        {{"itemRef", CountedRecords<TMessageGroupItem, cfSingleE>(311,
                                                                  [](TJsonFields& f, TMessageGroupItem& e) {
                                                                      f.Text("messageGroupRef",
                                                                             e.MessageGroupRef);
                                                                      f.Text("itemRef", e.ItemRef);
                                                                      f.I32("displayOrder", e.Field3);
                                                                      f.Text("text", e.Field5);
                                                                      f.Text("messageText", e.Field6);
                                                                      f.Text("flag", e.Field7);
                                                                  })}},
        CountedRecords<TMessageGroup, cfSingleE>(310, [](TJsonFields& f, TMessageGroup& e) {
            f.Text("messageGroupRef", e.MessageGroupRef);
            f.Text("name", e.Field2);
            f.Text("kind", e.Field4);
            f.I32("displayOrder", e.Field6);
            f.Text("flag", e.Field8);
        }));
}

const std::vector<TConfigKind>& ConfigKinds() {
    static const std::vector<TConfigKind> kinds = {
        {ICDCTR_AGENT, "agent", "agentRef", koFromKey,
         FixedRecords<TICDAgentDetails>(63,
                                        [](TJsonFields& f, TICDAgentDetails& r) {
                                            f.Text("agentRef", r.AgentRef);
                                            f.Text("permissionGroupRef", r.PermissionGroupRef);
                                            f.Text("loginName", r.LoginName);
                                            r.ClientType = ICDCLT_CONSOLE;
                                            f.I32("clientType", r.ClientType);
                                        })},
        // The first batch of the permission groups, and the batches after it.
        {ICDCTR_PERMISSIONGROUP, "permissionGroup", "groupRef", koFromKey, PermissionGroups()},
        {ICDCTR_PERMISSIONGROUPS, "permissionGroup", "groupRef", koFromKey, PermissionGroups()},
        // The operator's community: full access ("Y") gives every community right, such as amending a
        // directory group; its resource group ranks second where the console picks the operator's group.
        {ICDCTR_COMMUNITYDETAILS, "communityDetail", "communityRef", koFromKey,
         CountedRecords<TCommunityDetail, cfListD>(213,
                                                   [](TJsonFields& f, TCommunityDetail& e) {
                                                       f.Text("communityRef", e.CommunityRef);
                                                       f.Text("name", e.Name);
                                                       QString fullAccess;
                                                       f.Text("fullAccess", fullAccess);
                                                       e.FullAccess =
                                                           fullAccess.isEmpty() ? QChar(u'N') : fullAccess[0];
                                                       f.Text("resourceGroupRef", e.ResourceGroupRef);
                                                   })},
        // Queues and, for entries with a skill or an overflow reference, their skills and overflows.
        {ICDCTR_QUEUE, "queue", "queueRef", koFromKey, Queues()},
        {ICDCTR_FILTERITEM, "filterItem", "filterRef", koFromKey,
         FixedRecords<TICDFilterItemDetails>(68,
                                             [](TJsonFields& f, TICDFilterItemDetails& r) {
                                                 f.Text("filterRef", r.FilterRef);
                                                 f.Text("field1", r.Field1);
                                                 f.Text("field2", r.Field2);
                                                 f.Text("field11", r.Field11);
                                             })},
        {ICDCTR_HUNTDEVICE, "huntDevice", "deviceRef", koFromKey,
         FixedRecords<TICDHuntDeviceDetails>(74,
                                             [](TJsonFields& f, TICDHuntDeviceDetails& r) {
                                                 f.Text("deviceRef", r.DeviceRef);
                                                 f.Text("ddid", r.DDID);
                                                 f.Text("dn", r.DN);
                                                 f.I32("deviceType", r.DeviceType);
                                                 f.Text("resourceGroupRef", r.ResourceGroupRef);
                                                 f.Text("field6", r.Field6);
                                                 f.Text("field7", r.Field7);
                                             })},
        {ICDCTR_DEFAULTDETAILS, "defaultDetails", nullptr, koFromKey,
         FixedRecords<TICDDefaultDetails>(75,
                                          [](TJsonFields& f, TICDDefaultDetails& r) {
                                              f.I32("autoConnectDelay", r.AutoConnectDelay);
                                              f.Text("defaultResourceGroupRef", r.DefaultResourceGroupRef);
                                              f.Text("defaultSMSVendorRef", r.DefaultSMSVendorRef);
                                          })},
        {ICDCTR_CONTACTDETAILS, "contactDetails", "contactRef", koAfterKey,
         CountedRecords<TICDContactDetails, cfListA>(76,
                                                     [](TJsonFields& f, TICDContactDetails& e) {
                                                         f.Text("contactRef", e.ContactRef);
                                                         f.I32("contactType", e.ContactType);
                                                         f.Text("field3", e.Field3);
                                                         f.Text("field4", e.Field4);
                                                         f.Text("field5", e.Field5);
                                                         f.Text("field6", e.Field6);
                                                         f.Text("field7", e.Field7);
                                                     })},
        {ICDCTR_ENVIRONMENTPROPERTY, "environmentProperty", "propertyKind", koKindPrefix,
         CountedRecords<TEnvironmentProperty, cfSingleE>(154,
                                                         [](TJsonFields& f, TEnvironmentProperty& e) {
                                                             f.Text("propertyUnique", e.Property_Unique);
                                                             f.Text("propertyName", e.Property_Name);
                                                             f.Text("propertyData", e.Property_Data);
                                                             Secret(f, "secret", e.Field5);
                                                             // A server account's clear "password",
                                                             // sealed for the session: the data and
                                                             // its IV.
                                                             if (f.Has("passwordData")) {
                                                                 f.Text("passwordData", e.Property_Data);
                                                                 Secret(f, "passwordIV", e.Field5);
                                                             }
                                                             f.Text("propertyKind", e.PropertyKind);
                                                         })},
        {ICDCTR_RESOURCEGROUP, "resourceGroup", "resourceGroupRef", koFromKey,
         FixedRecords<TResourceGroup>(150,
                                      [](TJsonFields& f, TResourceGroup& r) {
                                          f.Text("resourceGroupRef", r.ResourceGroupRef);
                                          f.Text("field2", r.Field2);
                                          f.Text("field3", r.Field3);
                                          f.Text("field4", r.Field4);
                                      })},
        {ICDCTR_DIRECTORYREGION, "directoryRegion", "regionRef", koFromKey,
         FixedRecords<TDirectoryRegion>(175,
                                        [](TJsonFields& f, TDirectoryRegion& r) {
                                            f.Text("regionRef", r.RegionRef);
                                            f.Text("field2", r.Field2);
                                            f.Text("field4", r.Field4);
                                        })},
        {ICDCTR_EXTSOURCEDETAILS, "extSourceDetails", "sourceRef", koFromKey,
         CountedRecords<TExtSourceDetails, cfSingleF>(606,
                                                      [](TJsonFields& f, TExtSourceDetails& e) {
                                                          f.Text("sourceRef", e.SourceRef);
                                                          f.Text("field2", e.Field2);
                                                          f.Text("field4", e.Field4);
                                                      })},
        {ICDCTR_NOTESKEYWORD, "notesKeyword", "keywordRef", koFromKey,
         FixedRecords<TICDNotesKeyword>(189,
                                        [](TJsonFields& f, TICDNotesKeyword& r) {
                                            f.Text("keywordRef", r.KeywordRef);
                                            f.Text("field2", r.Field2);
                                            f.Text("keyword", r.Keyword);
                                        })},
        // Headers and, for entries with an item reference, their items.
        {ICDCTR_MESSAGEGROUPS, "messageGroup", "messageGroupRef", koFromKey, MessageGroups()},
        {ICDCTR_SPEEDDIALS, "speedDial", "speedDialRef", koFromKey,
         FixedRecords<TICDSpeedDials>(192,
                                      [](TJsonFields& f, TICDSpeedDials& r) {
                                          f.Text("speedDialRef", r.SpeedDialRef);
                                          f.Text("ownerRef", r.OwnerRef);
                                          f.Text("number", r.Number);
                                          f.Text("name", r.Name);
                                          f.Text("company", r.Company);
                                      })},
        {ICDCTR_SMSVENDORS, "smsVendor", "vendorRef", koFromKey,
         CountedRecords<TSMSVendor, cfSingleE>(629,
                                               [](TJsonFields& f, TSMSVendor& e) {
                                                   f.Text("vendorRef", e.VendorRef);
                                                   f.Text("name", e.Field2);
                                                   f.Text("method", e.Field3);
                                                   f.Text("url", e.Field4);
                                                   f.Text("userName", e.Field6);
                                                   Secret(f, "passwordData", e.PasswordData);
                                                   Secret(f, "passwordIV", e.PasswordIV);
                                                   f.Text("profile", e.Field8);
                                                   f.I32("maxCharacters", e.Field10);
                                               })},
        {ICDCTR_DATABASE_DETAILS, "databaseDetails", "pkid", koFromKey,
         CountedRecords<TDatabaseDetails, cfListB>(212,
                                                   [](TJsonFields& f, TDatabaseDetails& e) {
                                                       f.Text("pkid", e.PKID);
                                                       f.Text("databaseServer", e.Database_Server);
                                                       f.Text("databaseName", e.Database_Name);
                                                       // "P": the publisher's database.
                                                       f.Text("databaseType", e.Database_Type);
                                                       f.Text("userName", e.UserName);
                                                       Secret(f, "passwordData", e.PasswordData);
                                                       Secret(f, "passwordIV", e.PasswordIV);
                                                   })},
        // The kinds the logon download chain reads.
        {ICDCTR_DIRECTORYGROUP_DETAILS, "dirGroupDetails", "groupRef", koAfterKey,
         FixedRecords<TICDDirectoryGroupDetails>(116,
                                                 [](TJsonFields& f, TICDDirectoryGroupDetails& r) {
                                                     f.Text("groupRef", r.GroupRef);
                                                     f.Text("name", r.Name);
                                                     f.Text("field3", r.Field3);
                                                     f.Text("groupType", r.GroupType);
                                                     f.Text("field5", r.Field5);
                                                 })},
        {ICDCTR_DIRECTORYGROUP_NUMBERS, "dirGroupNumber", "groupNumberRef", koAfterKey,
         FixedRecords<TICDDirectoryGroupNumber>(117,
                                                [](TJsonFields& f, TICDDirectoryGroupNumber& r) {
                                                    f.Text("groupNumberRef", r.GroupNumberRef);
                                                    f.Text("contactRef", r.ContactRef);
                                                    f.Text("groupRef", r.GroupRef);
                                                    f.Text("blf", r.BLF);
                                                })},
        {ICDCTR_DIRECTORYGROUP_ALLOCATIONS, "dirGroupAllocation", "allocationRef", koAfterKey,
         FixedRecords<TICDDirectoryGroupAllocation>(108,
                                                    [](TJsonFields& f, TICDDirectoryGroupAllocation& r) {
                                                        f.Text("allocationRef", r.AllocationRef);
                                                        f.Text("groupRef", r.GroupRef);
                                                        f.Text("allocationType", r.AllocationType);
                                                        f.Text("allocatedRef", r.AllocatedRef);
                                                    })},
        {ICDCTR_CONTACTINFO, "contactInfo", "infoRef", koAfterKey,
         CountedRecords<TICDContactInformation, cfListA>(78,
                                                         [](TJsonFields& f, TICDContactInformation& e) {
                                                             f.Text("infoRef", e.InfoRef);
                                                             f.Text("contactRef", e.ContactRef);
                                                             f.Text("notes", e.Notes);
                                                             f.Text("absentMessage", e.AbsentMessage);
                                                         })},
        // Numbers together (12), internal first (19) and external after them (20).
        {ICDCTR_CONTACTNUMBERS, "contactNumber", "numberRef", koAfterKey, ContactNumbers()},
        {ICDCTR_CONTACTNUMBERSINT, "contactNumberInt", "numberRef", koAfterKey, ContactNumbers()},
        {ICDCTR_CONTACTNUMBERSEXT, "contactNumberExt", "numberRef", koAfterKey, ContactNumbers()},
        {ICDCTR_CONTACTITEM, "contactItem", "itemRef", koAfterKey,
         CountedRecords<TContactItem, cfListC>(170,
                                               [](TJsonFields& f, TContactItem& e) {
                                                   f.Text("itemRef", e.ItemRef);
                                                   f.Text("contactRef", e.ContactRef);
                                                   f.Text("propertyRef", e.PropertyRef);
                                                   f.Text("value", e.Value);
                                                   f.I32("sequence", e.Sequence);
                                               })},
        {ICDCTR_CONTACTPROPERTY, "contactProperty", "propertyRef", koFromKey,
         CountedRecords<TContactProperty, cfListC>(171,
                                                   [](TJsonFields& f, TContactProperty& e) {
                                                       f.Text("propertyRef", e.PropertyRef);
                                                       f.Text("fieldName", e.FieldName);
                                                   })},
        {ICDCTR_EXTSOURCEMAPPING, "extSourceMapping", "mappingRef", koFromKey,
         CountedRecords<TExtSourceMapping, cfSingleF>(607,
                                                      [](TJsonFields& f, TExtSourceMapping& e) {
                                                          f.Text("sourceRef", e.SourceRef);
                                                          f.Text("mappingRef", e.MappingRef);
                                                          f.Text("field7", e.Field7);
                                                      })},
        {ICDCTR_PRESENCESTATUS, "presenceStatus", "statusRef", koFromKey,
         CountedRecords<TPresenceStatus, cfSingleE>(316,
                                                    [](TJsonFields& f, TPresenceStatus& e) {
                                                        f.Text("statusRef", e.StatusRef);
                                                        f.Text("ownerType", e.OwnerType);
                                                        f.I32("displayOrder", e.Field3);
                                                        f.Text("description", e.Field5);
                                                    })},
        {ICDCTR_CONTACTSTATUS, "contactStatus", "statusKey", koFromKey,
         CountedRecords<TContactStatus, cfSingleE>(320,
                                                   [](TJsonFields& f, TContactStatus& e) {
                                                       f.Text("statusKey", e.StatusKey);
                                                       f.Text("contactRef", e.ContactRef);
                                                       f.Text("statusRef", e.StatusRef);
                                                       // Date-times as days since 30/12/1899 and
                                                       // milliseconds since midnight.
                                                       f.I32("recordDate", e.Field4);
                                                       f.I32("recordTime", e.Field5);
                                                       f.Text("ownerType", e.OwnerType);
                                                       f.Text("note", e.Field7);
                                                       f.Text("doNotDisturb", e.Field8);
                                                       f.I32("untilDate", e.Field10);
                                                       f.I32("untilTime", e.Field11);
                                                       f.Text("alternateNumber", e.Field12);
                                                   })},
        // A permission group's rights on one feature ("Y" or "N" each); a scenario's events send it after
        // the operator's permission information.
        {ICDCTR_PERMISSIONGROUPITEMS, "permissionGroupItem", "groupRef", koFromKey,
         CountedRecords<TPermissionGroupItem, cfListD>(218,
                                                       [](TJsonFields& f, TPermissionGroupItem& e) {
                                                           f.Text("itemRef", e.ItemRef);
                                                           f.Text("groupRef", e.GroupRef);
                                                           f.Text("code", e.Code);
                                                           const auto flag = [&](const char* name, QChar& c) {
                                                               QString text;
                                                               f.Text(name, text);
                                                               c = text.isEmpty() ? QChar(u'N') : text[0];
                                                           };
                                                           flag("create", e.Create);
                                                           flag("delete", e.Delete);
                                                           flag("read", e.Read);
                                                           flag("write", e.Write);
                                                       })},
        {ICDCTR_RRGDETAILS, "rrgDetails", nullptr, koFromKey,
         CountedRecords<TICDRRGDetails, cfListB>(654,
                                                 [](TJsonFields& f, TICDRRGDetails& e) {
                                                     f.Text("pkid", e.Fields[0]);
                                                     f.Text("name", e.Fields[1]);
                                                     f.Text("sources", e.Fields[6]);
                                                     f.Text("partitions", e.Fields[7]);
                                                     f.Text("configuration", e.Fields[12]);
                                                     // The group's presence documents: the driver of each
                                                     // source, and the contact field and domain each source
                                                     // knows a contact by.
                                                     f.Text("presenceSources", e.Fields[8]);
                                                     f.Text("presenceConfig", e.Fields[9]);
                                                 })},
        // Asked by the operator's role reference: the role of that reference.
        {ICDCTR_ROLE, "role", "roleId", koKindPrefix,
         CountedRecords<TICDRole, cfListB>(675,
                                           [](TJsonFields& f, TICDRole& e) {
                                               f.Text("roleId", e.RoleID);
                                               f.Text("roleName", e.RoleName);
                                               f.Text("roleDetails", e.RoleDetails);
                                               f.I32("roleType", e.RoleType);
                                           })},
        {ICDCTR_USERPREFERENCES, "userPreferences", "pkid", koOwnerOrKey,
         CountedRecords<TICDUserPreferencesDetails, cfListB>(645,
                                                             [](TJsonFields& f,
                                                                TICDUserPreferencesDetails& e) {
                                                                 f.Text("pkid", e.PKID);
                                                                 f.Text("userUnique", e.User_Unique);
                                                                 f.Text("dataUnique", e.Data_Unique);
                                                                 f.Text("dataType", e.Data_Type);
                                                                 f.Text("dataValue", e.Data_Value);
                                                             })},
        {ICDCTR_SERVERDETAILS, "serverDetails", "pkid", koFromKey,
         CountedRecords<TICDServerDetails, cfListB>(648,
                                                    [](TJsonFields& f, TICDServerDetails& e) {
                                                        f.Text("pkid", e.PKID);
                                                        f.Text("serverType", e.ServerType);
                                                        f.Text("serverName", e.ServerName);
                                                        f.I32("port", e.Port);
                                                    })},
        // The operator's login history: the last successful and the last failed login, asked for with a
        // count of one and answered with both. Times as days since 30/12/1899, the time as their fraction.
        {ICDCTR_LOGINATTEMPTS, "loginAttempt", "attemptType", koEvery,
         CountedRecords<TICDLoginAttempt, cfListC>(687,
                                                   [](TJsonFields& f, TICDLoginAttempt& e) {
                                                       f.Text("loginName", e.Field1);
                                                       f.Text("agentRef", e.Field2);
                                                       f.Text("attemptType", e.AttemptType);
                                                       f.Double("attemptTime", e.AttemptTime);
                                                       f.Text("extension", e.Field5);
                                                       f.Text("from", e.AttemptFrom);
                                                       f.I32("failedSince", e.AttemptCount);
                                                   })},
        // Also sent unasked, as the server's service status events.
        {ICDCTR_SERVICESTATUS, "serviceStatus", "service", koFromKey,
         CountedRecords<TServiceStatus, cfSingleE>(323,
                                                   [](TJsonFields& f, TServiceStatus& e) {
                                                       f.Text("service", e.Service);
                                                       f.U8("status", e.Status);
                                                       f.I32("reason", e.Reason);
                                                       f.Text("instance", e.Instance);
                                                   })},
    };
    return kinds;
}

const TConfigKind* FindKind(int32_t kind) {
    for (const TConfigKind& k : ConfigKinds())
        if (k.Kind == kind) return &k;
    return nullptr;
}

bool OrdinalLess(const QString& a, const QString& b) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(a.utf16()), size_t(a.size())) <
           std::u16string_view(reinterpret_cast<const char16_t*>(b.utf16()), size_t(b.size()));
}

QString AnnouncedKey(const char* recordKind, const QString& key) {
    return QLatin1String(recordKind) + QLatin1Char('/') + key;
}

bool HasClearPassword(const QJsonObject& record) {
    return record.contains(QLatin1String("password"));
}

// The scenario's records of the kind in key order (equal keys in scenario order). Sorted once per list: a
// test or change event that changes the list gets it sorted again, and the bytes encoded from the old list
// go with the old entries.
std::vector<TCtSimKeyedRecord>& SortedRecords(TCtSimServer& server, const TConfigKind& kind,
                                              const QJsonArray& scenario) {
    TCtSimKeyedRecords& keyed = server.KeyedRecords()[QLatin1String(kind.RecordKind)];
    if (keyed.Source == scenario) return keyed.Sorted;
    keyed.Source = scenario;
    keyed.Sorted.clear();
    keyed.Sorted.reserve(size_t(scenario.size()));
    for (qsizetype i = 0; i < scenario.size(); ++i) {
        const QJsonObject item = scenario.at(i).toObject();
        keyed.Sorted.push_back(
            {kind.KeyField ? item.value(QLatin1String(kind.KeyField)).toString() : QString(),
             item,
             {},
             i,
             HasClearPassword(item)});
    }
    // Records chosen by their owner come in the scenario's order, the stored ones after them.
    if (kind.Order != koOwnerOrKey)
        std::stable_sort(keyed.Sorted.begin(), keyed.Sorted.end(),
                         [](const auto& a, const auto& b) { return OrdinalLess(a.Key, b.Key); });
    return keyed.Sorted;
}

// The entries of the key in the scenario's order: among equal keys the sorted list keeps that order, and
// the owner-chosen kinds are in it.
std::vector<TCtSimKeyedRecord*> EntriesOfKey(const TConfigKind& kind, std::vector<TCtSimKeyedRecord>& all,
                                             const QString& key) {
    std::vector<TCtSimKeyedRecord*> same;
    if (kind.Order == koOwnerOrKey) {
        for (TCtSimKeyedRecord& entry : all)
            if (entry.Key == key) same.push_back(&entry);
        return same;
    }
    auto it = std::lower_bound(all.begin(), all.end(), key,
                               [](const auto& entry, const QString& k) { return OrdinalLess(entry.Key, k); });
    for (; it != all.end() && it->Key == key; ++it)
        same.push_back(&*it);
    return same;
}

// A request for one record from a key that a change event announced is the console asking for that record
// again: it gets that record alone (none when it was deleted). True when the request is such a one, with
// the record in `chosen`.
bool ChooseAnnounced(TCtSimServer& server, const TConfigKind& kind, const QJsonArray& scenario,
                     const TConfigurationRequest& request, QSet<QString>& announced,
                     std::vector<QJsonObject>& chosen) {
    if (!kind.KeyField || request.Count != 1 || !announced.remove(AnnouncedKey(kind.RecordKind, request.S1)))
        return false;
    const std::vector<TCtSimKeyedRecord*> same =
        EntriesOfKey(kind, SortedRecords(server, kind, scenario), request.S1);
    if (!same.empty()) chosen.push_back(same.front()->Record);
    return true;
}

// The scenario's records of the kind that answer the request, in key order (owner-chosen kinds in the
// scenario's order).
std::vector<TCtSimKeyedRecord*> Choose(TCtSimServer& server, const TConfigKind& kind,
                                       const QJsonArray& scenario, const TConfigurationRequest& request,
                                       bool ignoreKey) {
    auto& all = SortedRecords(server, kind, scenario);
    auto from = all.begin();
    const bool everyKey = ignoreKey || request.S1.isEmpty() || !kind.KeyField;
    if (!everyKey && kind.Order == koFromKey)
        from =
            std::lower_bound(all.begin(), all.end(), request.S1, [](const auto& entry, const QString& key) {
                return OrdinalLess(entry.Key, key);
            });
    else if (!everyKey && kind.Order == koAfterKey)
        from =
            std::upper_bound(all.begin(), all.end(), request.S1, [](const QString& key, const auto& entry) {
                return OrdinalLess(key, entry.Key);
            });
    std::vector<TCtSimKeyedRecord*> chosen;
    if (kind.Order == koEvery) {
        for (TCtSimKeyedRecord& entry : all)
            chosen.push_back(&entry);
        return chosen;
    }
    if (kind.Order == koOwnerOrKey) {
        for (auto it = all.begin(); it != all.end() && int32_t(chosen.size()) < request.Count; ++it)
            if (everyKey || it->Key == request.S1 ||
                it->Record.value(QLatin1String("userUnique")).toString() == request.S1)
                chosen.push_back(&*it);
        return chosen;
    }
    for (auto it = from; it != all.end() && int32_t(chosen.size()) < request.Count; ++it)
        if (everyKey || kind.Order != koKindPrefix || it->Key.startsWith(request.S1, Qt::CaseInsensitive))
            chosen.push_back(&*it);
    return chosen;
}

// A scenario record's clear "password" travels as the server sends it: encrypted with the session's key
// under a fresh initialisation vector ("passwordData" and "passwordIV").
void SealPasswords(const TCtSimSession& session, std::vector<QJsonObject>& records) {
    for (QJsonObject& record : records) {
        if (!HasClearPassword(record)) continue;
        const QString iv = TCtSimCrypto::RandomHex(16);
        QString cipher;
        if (!TCtSimCrypto::AesEncrypt(record.value(QLatin1String("password")).toString(), session.SessionKey,
                                      iv, cipher))
            continue;
        record.remove(QLatin1String("password"));
        record[QLatin1String("passwordData")] = cipher;
        record[QLatin1String("passwordIV")] = iv;
    }
}

// One record's bytes as a cached kind's answers carry them, with invoke id 0: the whole record, or for
// the list forms the entry after the head of a record holding it alone.
QByteArray EncodeOne(const TConfigEncoding& encoding, const QJsonObject& record) {
    const std::vector<QByteArray> encoded = encoding.Encode({record}, 0);
    if (encoded.size() != 1)
        throw Exception(QStringLiteral("a configuration record encoded as %1 records").arg(encoded.size()));
    return IsListForm(encoding.Form) ? encoded.front().mid(ICD_CONFIG_LIST_HEAD) : encoded.front();
}

// The chosen record's bytes: encoded on first need and kept beside it; a record with a clear password is
// sealed for the session and encoded for this answer alone.
QByteArray CachedBytes(const TCtSimSession& session, const TConfigEncoding& encoding,
                       TCtSimKeyedRecord& entry) {
    if (entry.Sealed) {
        std::vector<QJsonObject> sealed{entry.Record};
        SealPasswords(session, sealed);
        return EncodeOne(encoding, sealed.front());
    }
    if (entry.Encoded.isEmpty()) entry.Encoded = EncodeOne(encoding, entry.Record);
    return entry.Encoded;
}

// A cached kind's answer from the bytes of its chosen records, written straight into the message: the
// records one after another with the request's invoke id, or for the list forms one record carrying every
// entry, its head written here.
void AppendCachedAnswer(const TCtSimSession& session, const TConfigEncoding& encoding,
                        const std::vector<TCtSimKeyedRecord*>& chosen, uint32_t invokeId,
                        TCtSimMessage& message) {
    if (chosen.empty()) return;
    const bool list = IsListForm(encoding.Form);
    std::vector<QByteArray> entries;
    entries.reserve(chosen.size());
    qsizetype size = list ? ICD_CONFIG_LIST_HEAD : 0;
    for (TCtSimKeyedRecord* entry : chosen) {
        entries.push_back(CachedBytes(session, encoding, *entry));
        size += entries.back().size();
    }
    message.Reserve(size);
    if (!list) {
        for (const QByteArray& entry : entries) {
            char* record = message.BeginRecord(entry.size());
            std::memcpy(record, entry.constData(), size_t(entry.size()));
            if (entry.size() >= 8) qToLittleEndian<uint32_t>(invokeId, record + 4);
            message.FinishRecord();
        }
        return;
    }
    const TConfigurationFormWords words = FormWords(encoding.Form);
    char* record = message.BeginRecord(size);
    std::memset(record, 0, ICD_CONFIG_LIST_HEAD);
    auto* head = reinterpret_cast<uchar*>(record);
    qToLittleEndian<uint16_t>(encoding.Type, head);
    qToLittleEndian<uint16_t>(2, head + 2);
    qToLittleEndian<uint32_t>(invokeId, head + 4);
    qToLittleEndian<int32_t>(int32_t(chosen.size()), head + words.CountOffset);
    qToLittleEndian<int32_t>(int32_t(size - words.SizeAddend), head + words.SizeOffset);
    char* at = record + ICD_CONFIG_LIST_HEAD;
    for (const QByteArray& entry : entries) {
        std::memcpy(at, entry.constData(), size_t(entry.size()));
        at += entry.size();
    }
    message.FinishRecord();
}

void ConfigurationRequest(TCtSimSession& session, const TCtSimRequest& request) {
    const TConfigurationRequest r = DecodeRequest<TConfigurationRequest>(request);
    if (!session.LoggedIn && !ConfigurationRequestAllowedBeforeLogin(r.Kind, r.S1)) {
        session.Refuse(request, ICDEC_NOTLOGGEDIN);
        return;
    }
    const uint32_t invokeId = request.Header.InvokeId;
    // The answer is put together in the frame that carries it; an answer that cannot be made is not sent.
    TCtSimMessage message(session);
    THeaderRecord marker;
    marker.Header = {61, 2, invokeId};
    message.Append(WriteRecord(marker));
    if (const TConfigKind* kind = FindKind(r.Kind)) {
        const TConfigEncoding& encoding = kind->Encoding;
        const QJsonArray scenario =
            session.Server().Scenario().Configuration.value(QLatin1String(kind->RecordKind)).toArray();
        std::vector<QJsonObject> uncached;
        const bool announced =
            ChooseAnnounced(session.Server(), *kind, scenario, r, session.AnnouncedChanges, uncached);
        if (!announced) {
            const std::vector<TCtSimKeyedRecord*> chosen =
                Choose(session.Server(), *kind, scenario, r, session.HasFault(QStringLiteral("ignoreKey")));
            if (encoding.Cached) {
                AppendCachedAnswer(session, encoding, chosen, invokeId, message);
            } else {
                for (const TCtSimKeyedRecord* entry : chosen)
                    uncached.push_back(entry->Record);
            }
        }
        if (announced || !encoding.Cached) {
            SealPasswords(session, uncached);
            const std::vector<QByteArray> encoded = encoding.Encode(uncached, invokeId);
            qsizetype size = 0;
            for (const QByteArray& record : encoded)
                size += record.size();
            message.Reserve(size);
            for (const QByteArray& record : encoded)
                message.Append(record);
        }
    } else {
        session.Server().Log(QStringLiteral("%1 no configuration kind %2").arg(session.Port()).arg(r.Kind));
    }
    marker.Header.RecordType = 62;
    message.Append(WriteRecord(marker));
    message.Send();
}

// What a record change event (233) names for a changed record of a kind: its event type, and the record's
// fields that give the event's second and third keys.
struct TChangeKind {
    const char* RecordKind;
    int32_t EventType;
    const char* SecondaryField;
    const char* TernaryField;
};

const TChangeKind kChangeKinds[] = {
    {"agent", ICDCTE_AGENT, nullptr, nullptr},
    {"queue", ICDCTE_QUEUE, nullptr, nullptr},
    {"filterItem", ICDCTE_FILTERITEM, nullptr, nullptr},
    // The device type's text ("SRVCE", "PREQ", "VMAIL", "PARK") comes with the change.
    {"huntDevice", ICDCTE_HUNTDEVICE, nullptr, nullptr},
    {"defaultDetails", ICDCTE_DEFAULTDETAILS, nullptr, nullptr},
    {"contactDetails", ICDCTE_CONTACTDETAILS, nullptr, nullptr},
    {"contactNumber", ICDCTE_CONTACTNUMBERS, nullptr, "contactRef"},
    {"contactInfo", ICDCTE_CONTACTINFO, nullptr, "contactRef"},
    {"dirGroupDetails", ICDCTE_DIRECTORYGROUP_DETAILS, nullptr, nullptr},
    {"dirGroupNumber", ICDCTE_DIRECTORYGROUP_NUMBER, "groupRef", "contactRef"},
    {"dirGroupAllocation", ICDCTE_DIRECTORYGROUP_ALLOCATION, "groupRef", "allocatedRef"},
    {"environmentProperty", ICDCTE_ENVIRONMENTPROPERTY, nullptr, nullptr},
    {"resourceGroup", ICDCTE_RESOURCEGROUP, nullptr, nullptr},
    {"contactProperty", ICDCTE_CONTACTPROPERTY, nullptr, nullptr},
    {"contactItem", ICDCTE_CONTACTITEM, "contactRef", "propertyRef"},
    {"directoryRegion", ICDCTE_DIRECTORYREGION, nullptr, nullptr},
    {"extSourceDetails", ICDCTE_EXTSOURCEDETAILS, nullptr, nullptr},
    {"extSourceMapping", ICDCTE_EXTSOURCEMAPPING, "sourceRef", nullptr},
    {"notesKeyword", ICDCTE_NOTES_KEYWORD, nullptr, nullptr},
    {"speedDial", ICDCTE_SPEED_DIALS, nullptr, nullptr},
    {"messageGroup", ICDCTE_MESSAGEGROUP, nullptr, nullptr},
    {"contactStatus", ICDCTE_CONTACTSTATUS, nullptr, "contactRef"},
    {"permissionGroup", ICDCTE_PERMISSIONGROUP, nullptr, nullptr},
    {"permissionGroupItem", ICDCTE_PERMISSIONGROUPITEM, nullptr, nullptr},
    {"smsVendor", ICDCTE_SMSVENDORS, nullptr, nullptr},
    {"userPreferences", ICDCTE_USERPREFERENCES, nullptr, "dataType"},
    {"rrgDetails", ICDCTE_RRGDETAILS, nullptr, nullptr},
};

const TChangeKind* FindChangeKind(const QString& recordKind) {
    for (const TChangeKind& kind : kChangeKinds)
        if (recordKind == QLatin1String(kind.RecordKind)) return &kind;
    return nullptr;
}

// A change of the server's configuration: the scenario's record of that kind is added, replaced or
// removed, and the record change event that announces it is encoded.
//
//   { "kind": "configurationChange", "state": "add" | "amend" | "delete", "recordKind": "contactDetails",
//     "record": { "contactRef": "C9", ... },  // for a deletion, its key is enough
//     "secondaryUniqueRef": "...", "ternaryUniqueRef": "...", "fourthUniqueRef": "..." }  // optional
//
// The event's keys default to the record's key and the fields of its kind (for a deletion, those of the
// record removed). Outside a session only the event is encoded.
QByteArray EncodeConfigurationChange(TCtSimRecordKinds& kinds, const QJsonObject& fields,
                                     const TCtSimRecordContext& context) {
    const QString recordKind = fields.value(QLatin1String("recordKind")).toString();
    const TChangeKind* change = FindChangeKind(recordKind);
    if (!change) throw Exception(QStringLiteral("configurationChange: no change kind ") + recordKind);
    const QString state = fields.value(QLatin1String("state")).toString();
    const uint16_t dataState =
        state == QLatin1String("add")     ? ICDDS_ADD
        : state == QLatin1String("amend") ? ICDDS_AMEND
        : state == QLatin1String("delete")
            ? ICDDS_DELETE
            : throw Exception(QStringLiteral("configurationChange: no state ") + state);
    QJsonObject record = fields.value(QLatin1String("record")).toObject();
    const TConfigKind* kind = nullptr;
    for (const TConfigKind& k : ConfigKinds())
        if (recordKind == QLatin1String(k.RecordKind)) kind = &k;
    const QString key = kind && kind->KeyField ? record.value(QLatin1String(kind->KeyField)).toString()
                                               : fields.value(QLatin1String("uniqueRef")).toString();
    if (context.Session && kind) {
        TCtSimServer& server = context.Session->Server();
        QJsonObject& configuration = server.Scenario().Configuration;
        // Taken out of the scenario and of the sorted list's hold, the list is changed in place rather
        // than copied whole.
        QJsonArray records = configuration.take(recordKind).toArray();
        // The sorted list follows the change in place while it was sorted from this very list.
        TCtSimKeyedRecords* keyed = nullptr;
        if (auto found = server.KeyedRecords().find(QLatin1String(kind->RecordKind));
            found != server.KeyedRecords().end()) {
            if (std::exchange(found->second.Source, QJsonArray()) == records)
                keyed = &found->second;
            else
                found->second.Sorted.clear(); // sorted again when next asked for
        }
        // The last record of the key.
        qsizetype at = -1;
        TCtSimKeyedRecord* entry = nullptr;
        if (keyed && kind->KeyField) {
            const std::vector<TCtSimKeyedRecord*> same = EntriesOfKey(*kind, keyed->Sorted, key);
            entry = same.empty() ? nullptr : same.back();
            at = entry ? entry->Index : -1;
        } else {
            for (qsizetype i = 0; kind->KeyField && i < records.size(); ++i)
                if (records.at(i).toObject().value(QLatin1String(kind->KeyField)).toString() == key) at = i;
        }
        if (dataState == ICDDS_DELETE) {
            if (at >= 0) {
                // The event names the keys of the record as the server held it.
                const QJsonObject held = records.at(at).toObject();
                for (auto it = held.begin(); it != held.end(); ++it)
                    if (!record.contains(it.key())) record.insert(it.key(), it.value());
                records.removeAt(at);
                if (entry) {
                    keyed->Sorted.erase(keyed->Sorted.begin() + (entry - keyed->Sorted.data()));
                    for (TCtSimKeyedRecord& later : keyed->Sorted)
                        if (later.Index > at) --later.Index;
                }
            }
        } else if (at >= 0) {
            records.replace(at, record);
            if (entry) *entry = {entry->Key, record, {}, at, HasClearPassword(record)};
        } else {
            records.append(record);
            if (keyed) {
                TCtSimKeyedRecord added{
                    kind->KeyField ? record.value(QLatin1String(kind->KeyField)).toString() : QString(),
                    record,
                    {},
                    records.size() - 1,
                    HasClearPassword(record)};
                // After the records of an equal key, as a stable sort leaves it.
                const auto place = kind->Order == koOwnerOrKey
                                       ? keyed->Sorted.end()
                                       : std::upper_bound(keyed->Sorted.begin(), keyed->Sorted.end(),
                                                          added.Key, [](const QString& k, const auto& e) {
                                                              return OrdinalLess(k, e.Key);
                                                          });
                keyed->Sorted.insert(place, std::move(added));
            }
        }
        configuration[recordKind] = records;
        if (keyed) keyed->Source = records;
        context.Session->AnnouncedChanges.insert(AnnouncedKey(kind->RecordKind, key));
    }
    const auto named = [&](const char* override, const char* field) {
        if (fields.contains(QLatin1String(override))) return fields.value(QLatin1String(override)).toString();
        return field ? record.value(QLatin1String(field)).toString() : QString();
    };
    QJsonObject event{
        {QStringLiteral("kind"), QStringLiteral("recordChange")},
        {QStringLiteral("eventType"), change->EventType},
        {QStringLiteral("dataState"), dataState},
        {QStringLiteral("uniqueRef"), fields.contains(QLatin1String("uniqueRef"))
                                          ? fields.value(QLatin1String("uniqueRef")).toString()
                                          : key},
        {QStringLiteral("secondaryUniqueRef"), named("secondaryUniqueRef", change->SecondaryField)},
        {QStringLiteral("ternaryUniqueRef"), named("ternaryUniqueRef", change->TernaryField)},
        {QStringLiteral("fourthUniqueRef"), fields.value(QLatin1String("fourthUniqueRef")).toString()}};
    return kinds.Encode(event, context);
}

} // namespace

// The lists are sorted and the records of the cached kinds encoded before the first request, so that
// answers only copy bytes. A record that cannot be encoded is left to the answer that chooses it, which
// reports it as the server's fault.
void SortConfiguration(TCtSimServer& server) {
    const QJsonObject& configuration = server.Scenario().Configuration;
    for (const TConfigKind& kind : ConfigKinds()) {
        if (!configuration.contains(QLatin1String(kind.RecordKind))) continue;
        std::vector<TCtSimKeyedRecord>& sorted =
            SortedRecords(server, kind, configuration.value(QLatin1String(kind.RecordKind)).toArray());
        if (!kind.Encoding.Cached) continue;
        for (TCtSimKeyedRecord& entry : sorted) {
            if (!entry.Encoded.isEmpty() || entry.Sealed) continue;
            try {
                entry.Encoded = EncodeOne(kind.Encoding, entry.Record);
            } catch (const std::exception&) {
            }
        }
    }
}

void InstallConfigurationHandlers(TCtSimServer& server) {
    TCtSimRecordKinds& kinds = server.RecordKinds();
    kinds.Register(QStringLiteral("configurationChange"),
                   [&kinds](const QJsonObject& fields, const TCtSimRecordContext& context) {
                       return EncodeConfigurationChange(kinds, fields, context);
                   });
    server.SetRequestHandler(60, ConfigurationRequest);
    for (const TConfigKind& kind : ConfigKinds()) {
        // Scripted records take their fields from the event: encoded each time, not cached.
        const TConfigEncoder encode = kind.Encoding.Encode;
        // A record whose entry has a status of its own (the service status) keeps the header's: its
        // "status" is the entry's.
        const bool entryStatus = QLatin1String(kind.RecordKind) == QLatin1String("serviceStatus");
        server.RecordKinds().Register(
            QLatin1String(kind.RecordKind),
            [encode, entryStatus](const QJsonObject& fields, const TCtSimRecordContext& context) {
                TJsonFields f(fields);
                uint32_t invokeId = context.InvokeId;
                f.U32("invokeId", invokeId);
                QByteArray bytes;
                for (QByteArray record : encode({fields}, invokeId)) {
                    uint16_t status = qFromLittleEndian<uint16_t>(record.constData() + 2);
                    if (!entryStatus) f.U16("status", status);
                    qToLittleEndian<uint16_t>(status, record.data() + 2);
                    bytes += record;
                }
                return bytes;
            });
    }
}

} // namespace ctsim
