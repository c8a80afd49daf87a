// The protocol codes: every named value of every family, the unknown form, the reason-code text with
// its password-policy bits, and the agent's event codes.

#include "ct_client/codes/ICDCodes.h"
#include "ct_client/codes/ICDAgentEvents.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

// A family with its complete list. What is not listed matters as well: the tests take every value
// without an entry as one that must give the unknown form, so 6, 31, 36 and 121 among the reason
// codes are real gaps.
struct FamilyNames {
    TICDCodeFamily Family;
    // The order of the pairs has no meaning, as the tests put them into maps. The call data, for
    // instance, lists -1 last. A value must stand only once in a family, because a second entry
    // would replace the first without notice.
    std::vector<std::pair<int32_t, const char*>> Names;
};

// Written from the protocol's code lists.
const std::vector<FamilyNames>& ExpectedFamilies() {
    // clang-format off
    static const std::vector<FamilyNames> families = {
    {cfRequestResult,
     {{0, "ICDRC_SUCCESS"}, {1, "ICDRC_FAILURE"}, {2, "ICDRC_NOSERVER"}, {4, "ICDRC_LOGIN"}}},
    {cfReasonCode,
     {{0, "ICDEC_UNKNOWN"}, {1, "ICDEC_NOTLOGGEDIN"}, {2, "ICDEC_ALREADYLOGGEDON"}, {3, "ICDEC_INVALIDLOGIN"},
      {4, "ICDEC_INVALIDPASSWORD"}, {5, "ICDEC_INVALIDEXTENSION"}, {7, "ICDEC_NOPRIVILEGE"},
      {8, "ICDEC_ADMINISTRATOR"}, {9, "ICDEC_COMMUNICATION"}, {10, "ICDEC_INVALIDPARAM"},
      {11, "ICDEC_INVALIDSTATE"}, {12, "ICDEC_ALREADY"}, {13, "ICDEC_INVALIDTYPE"},
      {14, "ICDEC_INVALIDREFERENCE"}, {15, "ICDEC_DATABASEUPDATEERROR"}, {16, "ICDEC_INVALIDFORWARDTYPE"},
      {17, "ICDEC_INVALIDREDIRECTIONTYPE"}, {18, "ICDEC_INVALIDREDIRECTIONDESTINATION"},
      {19, "ICDEC_INVALIDAGENTREFERENCE"}, {20, "ICDEC_INVALIDQUEUEREFERENCE"},
      {21, "ICDEC_INVALIDSKILLREFERENCE"}, {22, "ICDEC_INVALIDFILTERREFERENCE"},
      {23, "ICDEC_INVALIDCLIENTTYPE"}, {24, "ICDEC_INVALIDFWDNOANSWERDELAY"}, {25, "ICDEC_INVALIDFULLNAME"},
      {26, "ICDEC_INVALIDEXTPREFIX"}, {27, "ICDEC_INVALIDREMOTENO"}, {28, "ICDEC_INVALIDQUEUENAME"},
      {29, "ICDEC_INVALIDDISTRIBUTIONTYPE"}, {30, "ICDEC_INVALIDWRAPUPTIME"},
      {32, "ICDEC_INVALIDOVERFLOWTYPE"}, {33, "ICDEC_INVALIDOVERFLOWDESTINATIONTYPE"},
      {34, "ICDEC_INVALIDOVERFLOWDESTINATION"}, {35, "ICDEC_INVALIDOVERFLOWDATA"},
      {37, "ICDEC_INVALIDTHRESHHOLDTYPE"}, {38, "ICDEC_INVALIDTHRESHHOLDLEVEL"},
      {39, "ICDEC_INVALIDREASONCODE"}, {40, "ICDEC_INVALIDFILTERTYPE"}, {41, "ICDEC_INVALIDSECURITYLEVEL"},
      {42, "ICDEC_INVALIDANSWERDELAY"}, {43, "ICDEC_INVALIDMAINDEVICEGROUP"},
      {44, "ICDEC_INVALIDVOICEMAILDESTINATION"}, {45, "ICDEC_INVALIDVOICELOCATION"},
      {46, "ICDEC_INVALIDINTDEVDIGITSIZE"}, {47, "ICDEC_SERVERNOTACTIVE"}, {48, "ICDEC_NORECIPIENT"},
      {49, "ICDEC_NODATAPACKETS"}, {50, "ICDEC_INVALIDCALLID"}, {51, "ICDEC_NOTROUTED"},
      {52, "ICDEC_INVALIDFILTERPRIORITY"}, {53, "ICDEC_INVALIDCONTACTREF"},
      {54, "ICDEC_INVALIDCONTACTDETAILS"}, {55, "ICDEC_INVALIDDEVICENUMBER"}, {56, "ICDEC_EXTENSIONINUSE"},
      {57, "ICDEC_CTERROR"}, {58, "ICDEC_INVALIDLOWDISKSPACE"}, {59, "ICDEC_NORESOURCE"},
      {60, "ICDEC_TIMEOUT"}, {61, "ICDEC_INVALIDDESTINATION"}, {62, "ICDEC_INVALIDMEDIATYPE"},
      {63, "ICDEC_RECORDING_FAILURE"}, {64, "ICDEC_RECORDINTERFACE_FAILURE"},
      {65, "ICDEC_INVALIDBHBREAKREFERENCE"}, {66, "ICDEC_INVALIDDAYTYPE"}, {67, "ICDEC_INVALIDTIME"},
      {80, "ICDEC_INVALIDREQUEST_NOCHANGE"}, {81, "ICDEC_NOTMONITORED"}, {82, "ICDEC_NOTINSERVICE"},
      {83, "ICDEC_DND"}, {85, "ICDEC_DEPENDENCIES"}, {86, "ICDEC_INVALIDCOMPLETIONTIME"},
      {87, "ICDEC_INVALIDGROUPREFERENCE"}, {88, "ICDEC_COMPLETIONCODEREQUIRED"},
      {89, "ICDEC_MAXCOMPLETIONCODES"}, {90, "ICDEC_RESERVED"}, {91, "ICDEC_RESOURCEACCESSDENIED"},
      {92, "ICDEC_INVALIDRESOURCEREFERENCE"}, {93, "ICDEC_INVALIDACCESSREFERENCE"},
      {94, "ICDEC_INVALIDALLOCATIONREFERENCE"}, {95, "ICDEC_INVALIDFLOWTYPE"},
      {96, "ICDEC_INVALIDPROPERTYREFERENCE"}, {97, "ICDEC_INVALIDPROPERTYSIZE"},
      {98, "ICDEC_INVALIDCONTACTNOREF"}, {99, "ICDEC_DUPLICATEDEVICETYPE"}, {100, "ICDEC_INVALIDCONTACTTYPE"},
      {101, "ICDEC_INVALIDREGIONREF"}, {102, "ICDEC_INVALIDBRANCHREF"}, {103, "ICDEC_INVALIDURLREF"},
      {104, "ICDEC_ALREADYASSIGNED"}, {105, "ICDEC_RESOURCEINUSE"}, {106, "ICDEC_INVALIDSOURCEREFERENCE"},
      {107, "ICDEC_INVALIDSOURCERULEREFERENCE"}, {108, "ICDEC_QUEUMESSAGEREFERENCE"},
      {109, "ICDEC_QUEUMESSAGETYPE"}, {110, "ICDEC_INVALIDDEVICEOPTION"}, {111, "ICDEC_PHONETYPENOPRIVILEGE"},
      {112, "IDEC_NOCALENDARSERVER"}, {113, "ICDEC_INVALIDMESSAGEGROUPREF"},
      {114, "ICDEC_INVALIDMESSAGEITEMREF"}, {115, "ICDEC_INVALIDPRESENCEREF"},
      {116, "ICDEC_INVALIDPRESENCETYPE"}, {117, "ICDEC_INVALIDDATE"}, {118, "ICDEC_NOPERMISSION"},
      {119, "ICDEC_INVALIDCOMMUNITYREF"}, {120, "ICDEC_INVALIDPERMISSIONREF"},
      {122, "ICDEC_INVALID_MAC_ADDRESS"}, {123, "ICDEC_FACREQUIRED"}, {124, "ICDEC_CMCREQUIRED"},
      {125, "ICDEC_FACANDCMCREQUIRED"}, {126, "ICDEC_INVALIDFAC"}, {127, "ICDEC_INVALIDCMC"},
      {128, "ICDEC_UPDATESDISABLED"}, {129, "ICDEC_DIALPLANCOMPONENT_UPDATEERROR"}, {130, "ICDEC_INVALID_XML"},
      {131, "ICDEC_INVALID_DIALPLANGROUP_REF"}, {132, "ICDEC_INVALID_CALL_ORIGIN"},
      {133, "ICDEC_DIALPLAN_ERROR"}, {134, "ICDEC_DIALPLAN_PROCESS_ERROR"}, {135, "ICDEC_LOCALDEPENDENCIES"},
      {136, "ICDEC_THIRDPARTYDEPENDENCIES"}, {137, "ICDEC_INVALIDSKILLNAME"}, {138, "ICDEC_NOISCCHANNEL"},
      {139, "ICDEC_INVALID_RRG_REF"}, {140, "ICDEC_INVALID_RID"}, {141, "ICDEC_CONFERENCEFULL"},
      {142, "ICDEC_INVALIDROLETYPE"}, {143, "ICDEC_INVALID_ROLE_REF"}, {144, "ICDEC_INVALIDLOGINTYPE"},
      {145, "ICDEC_COMMUNITY_FAILOVER"}, {146, "ICDEC_SERVER_FAILOVER"}, {147, "ICDEC_FILTERALREADYEXISTS"},
      {148, "ICDEC_FILTERTYPEMISMATCH"}, {149, "ICDEC_SSOINVALIDTOKEN"}, {150, "ICDEC_SSOSERVICENOTAVAILABLE"},
      {151, "ICDEC_SSODISABLED"}, {152, "ICDEC_INVALIDDRIVERTYPE"}, {153, "ICDEC_NOTSUPPORTED"},
      {154, "ICDEC_MISMATCH"}, {155, "ICDEC_INVALIDCREDENTIALOPTION"}, {156, "ICDEC_DATABASENOTCONNECTED"},
      {157, "ICDEC_HANDSHAKE_SUCCESS"}, {158, "ICDEC_HANDSHAKE_FAILURE"}, {159, "ICDEC_HANDSHAKE_MISSING"},
      {160, "ICDEC_CRYPTO_LOAD_FAILURE"}, {161, "ICDEC_CRYPTO_FAILURE"}, {162, "ICDEC_ACCOUNTISLOCKED"},
      {163, "ICDEC_EXISTS"}, {164, "ICDEC_INVALIDAUTHENTICATIONDETAILS"}, {165, "ICDEC_ACCOUNTISDISABLE"},
      {166, "ICDEC_VOICEREQUEST_FAILURE"}, {167, "ICDEC_INVALIDAGQUEINTERNALPHRASEREFERENCE"},
      {168, "ICDEC_INVALIDAGQUEEXTERNALPHRASEREFERENCE"}}},
    {cfPasswordPolicy,
     {{256, "ICDEC_MINALPHA"}, {512, "ICDEC_MINNUMERIC"}, {1024, "ICDEC_MINSPECIAL"}, {2048, "ICDEC_MINLOWER"},
      {4096, "ICDEC_MINUPPER"}, {8192, "ICDEC_INVALIDLENGTH"}}},
    {cfEventCause,
     {{-1, "EC_NONE"}, {1, "EC_ACTIVE_MONITOR"}, {2, "EC_ALTERNATE"}, {3, "EC_BUSY"}, {4, "EC_CALL_BACK"},
      {5, "EC_CALL_CANCELLED"}, {6, "EC_CALL_FORWARD_ALWAYS"}, {7, "EC_CALL_FORWARD_BUSY"},
      {8, "EC_CALL_FORWARD_NO_ANSWER"}, {9, "EC_CALL_FORWARD"}, {10, "EC_CALL_NOT_ANSWERED"},
      {11, "EC_CALL_PICKUP"}, {12, "EC_CAMP_ON"}, {13, "EC_DEST_NOT_OBTAINABLE"}, {14, "EC_DO_NOT_DISTURB"},
      {15, "EC_INCOMPATIBLE_DESTINATION"}, {16, "EC_INVALID_ACCOUNT_CODE"}, {17, "EC_KEY_CONFERENCE"},
      {18, "EC_LOCKOUT"}, {19, "EC_MAINTENANCE"}, {20, "EC_NETWORK_CONGESTION"},
      {21, "EC_NETWORK_NOT_OBTAINABLE"}, {22, "EC_NEW_CALL"}, {23, "EC_NO_AVAILABLE_AGENTS"},
      {24, "EC_OVERRIDE"}, {25, "EC_PARK"}, {26, "EC_OVERFLOW"}, {27, "EC_RECALL"}, {28, "EC_REDIRECTED"},
      {29, "EC_REORDER_TONE"}, {30, "EC_RESOURCES_NOT_AVAILABLE"}, {31, "EC_SILENT_MONITOR"},
      {32, "EC_TRANSFER"}, {33, "EC_TRUNKS_BUSY"}, {34, "EC_VOICE_UNIT_INITIATOR"}, {35, "EC_MONITOR_DIGIT"},
      {36, "EC_GENERATETERM_DONE"}, {37, "EC_GENERATETERM_CANCEL"}, {38, "EC_CONFERENCE_PARTY"},
      {39, "EC_FAC"}, {40, "EC_CMC"}, {41, "EC_CALL_COMPLETED"}}},
    {cfCallData,
     {{0, "NCIFINISH_KEY"}, {1, "EC_ACTIVE_MONITOR"}, {2, "EC_ALTERNATE"}, {3, "EC_BUSY"}, {4, "EC_CALL_BACK"},
      {5, "EC_CALL_CANCELLED"}, {6, "EC_CALL_FORWARD_ALWAYS"}, {7, "EC_CALL_FORWARD_BUSY"},
      {8, "EC_CALL_FORWARD_NO_ANSWER"}, {9, "EC_CALL_FORWARD"}, {10, "EC_CALL_NOT_ANSWERED"},
      {11, "EC_CALL_PICKUP"}, {12, "EC_CAMP_ON"}, {13, "EC_DEST_NOT_OBTAINABLE"}, {14, "EC_DO_NOT_DISTURB"},
      {15, "EC_INCOMPATIBLE_DESTINATION"}, {16, "EC_INVALID_ACCOUNT_CODE"}, {17, "EC_KEY_CONFERENCE"},
      {18, "EC_LOCKOUT"}, {19, "EC_MAINTENANCE"}, {20, "EC_NETWORK_CONGESTION"},
      {21, "EC_NETWORK_NOT_OBTAINABLE"}, {22, "EC_NEW_CALL"}, {23, "EC_NO_AVAILABLE_AGENTS"},
      {24, "EC_OVERRIDE"}, {25, "EC_PARK"}, {26, "EC_OVERFLOW"}, {27, "ERC_RECALL"}, {28, "EC_REDIRECTED"},
      {29, "EC_REORDER_TONE"}, {30, "EC_RESOURCES_NOT_AVAILABLE"}, {31, "EC_SILENT_MONITOR"},
      {32, "EC_TRANSFER"}, {33, "EC_TRUNKS_BUSY"}, {34, "EC_VOICE_UNIT_INITIATOR"}, {35, "EC_MONITOR_DIGIT"},
      {36, "EC_GENERATETERM_DONE"}, {37, "EC_GENERATETERM_CANCEL"}, {38, "EC_CONFERENCE_PARTY"},
      {39, "EC_FAC"}, {40, "EC_CMC"}, {50, "ERC_VOICE_ON"}, {51, "ERC_VOICE_OFF"},
      {2147483647, "QCIFINISH_KEY"}, {-1, "EC_NONE"}}},
    {cfCallCategory,
     {{1, "ICDAC_CATEGORY_ICD"}, {2, "ICDAC_CATEGORY_DDI"}, {3, "ICDAC_CATEGORY_INBOUND"},
      {4, "ICDAC_CATEGORY_OUTBOUND"}}},
    {cfCallType,
     {{1, "ICDAC_TYPE_INBOUND"}, {2, "ICDAC_TYPE_OUTBOUND"}}},
    {cfCallOrigin,
     {{1, "ICDAC_ORIGIN_INTERNAL"}, {2, "ICDAC_ORIGIN_EXTERNAL"}}},
    {cfCallInstance,
     {{1, "ICDAC_INSTANCE_NEW"}, {2, "ICDAC_INSTANCE_TRANSFER"}, {3, "ICDAC_INSTANCE_REDIRECTION"},
      {4, "ICDAC_INSTANCE_DATA"}}},
    {cfCallStatus,
     {{1, "ICDAC_STATUS_ALERTING"}, {2, "ICDAC_STATUS_CONNECTED"}, {3, "ICDAC_STATUS_HELD"},
      {4, "ICDAC_STATUS_WRAPUP"}, {5, "ICDAC_STATUS_EXPIRE"}, {6, "ICDAC_STATUS_FINISH"},
      {7, "ICDAC_STATUS_INFORMATION"}, {8, "ICDAC_STATUS_QUEUED"}, {9, "ICDAC_STATUS_ACCEPTED"},
      {10, "ICDAC_STATUS_ORIGINATED"}, {11, "ICDAC_STATUS_PROCEEDING"}, {12, "ICDAC_STATUS_FAILED"},
      {13, "ICDAC_STATUS_COMPLETION"}, {14, "ICDAC_STATUS_DIALING"}, {15, "ICDAC_CALLTONE_CHANGE"}}},
    {cfCallCompletionType,
     {{0, "ICDCC_TYPE_HOLD"}, {1, "ICDCC_TYPE_TRANSFER"}, {2, "ICDCC_TYPE_CAMPON"}, {3, "ICDCC_TYPE_PARK"},
      {4, "ICDCC_TYPE_EXTERNALPARK"}, {7, "ICDCC_TYPE_SERIAL"}}},
    {cfColleagueStatus,
     {{1, "ICDACS_LOGGEDON"}, {2, "ICDACS_LOGGEDOFF"}, {4, "ICDACS_READY"}, {8, "ICDACS_NOTREADY"}}},
    {cfColleagueQueueStatus,
     {{1, "ICDACQS_ACTIVE"}, {2, "ICDACQS_INACTIVE"}}},
    {cfAgentStatus,
     {{0, "ICDAS_STATUS_NOTREADY"}, {2, "ICDAS_STATUS_READY"}, {3, "ICDAS_STATUS_WORKNOTREADY"},
      {5, "ICDAS_STATUS_PROCESSING"}}},
    {cfClientType,
     {{0, "ICDCLT_AGENT"}, {4, "ICDCLT_CONSOLE"}, {10, "ICDCLT_UNKNOWN"}}},
    {cfConnectionState,
     {{0, "ICDCS_CONNECTED"}, {1, "ICDCS_CONNECTIONFAIL"}, {2, "ICDCS_CONNECTIONLOST"},
      {3, "ICDCS_DISCONNECTED"}, {4, "ICDCS_DISCONNECTIONFAIL"}}},
    {cfDataInstanceCallState,
     {{0, "ICDNCS_ACCEPTCALL"}, {1, "ICDNCS_REJECTCALL"}, {2, "ICDNCS_CONNECTCALL"},
      {3, "ICDNCS_COMPLETECALL"}}},
    {cfQueueType,
     {{0, "ICDQT_UNKNOWN"}, {1, "ICDQT_ACD"}, {2, "ICDQT_CALL"}, {3, "ICDQT_AUTO"}, {4, "ICDQT_IVR"},
      {5, "ICDQT_APP"}, {6, "ICDQT_CONSOLE"}, {7, "ICDQT_SERVICE"}, {11, "ICDQT_CONDQ"}}},
    {cfDataState,
     {{1, "ICDDS_ADD"}, {2, "ICDDS_AMEND"}, {3, "ICDDS_DELETE"}}},
    {cfInstigator,
     {{1, "ICDIT_SYSTEM"}, {2, "ICDIT_USER"}, {3, "ICDIT_ADMINISTRATOR"}}},
    {cfSessionReason,
     {{1, "ICDSR_SESSION_TIMEOUT"}, {2, "ICDSR_PASSWORD_EXPIRY_REASONCODE"},
      {3, "ICDSR_PASSWORD_EXPIRY_WARNING_REASONCODE"}}},
    {cfFailoverMode,
     {{1, "ICDFOM_NORMAL"}, {2, "ICDFOM_PARTIAL"}, {3, "ICDFOM_FULL"}}},
    {cfSwitchMode,
     {{1, "ICDSWM_PRIMARYTOBACKUP"}, {2, "ICDSWM_BACKUPTOPRIMARY"}}},
    {cfConfigurationEventType,
     {{1, "ICDCTE_AGENT"}, {2, "ICDCTE_AGENTSKILLS"}, {3, "ICDCTE_QUEUE"}, {4, "ICDCTE_QUEUESKILLS"},
      {6, "ICDCTE_FILTERITEM"}, {8, "ICDCTE_AGENTOPTIONS"}, {12, "ICDCTE_HUNTDEVICE"},
      {13, "ICDCTE_DEFAULTDETAILS"}, {14, "ICDCTE_CONTACTDETAILS"}, {15, "ICDCTE_CONTACTNUMBERS"},
      {16, "ICDCTE_CONTACTINFO"}, {17, "ICDCTE_PAGEGROUP"}, {18, "ICDCTE_DIRECTORYGROUP_DETAILS"},
      {19, "ICDCTE_DIRECTORYGROUP_NUMBER"}, {20, "ICDCTE_DIRECTORYGROUP_ALLOCATION"},
      {21, "ICDCTE_QUEUEOVERFLOW"}, {25, "ICDCTE_COMPLETIONCODE"}, {26, "ICDCTE_COMPLETIONGROUP"},
      {27, "ICDCTE_COMPLETIONGROUPCODE"}, {29, "ICDCTE_ENVIRONMENTPROPERTY"}, {30, "ICDCTE_RESOURCEGROUP"},
      {31, "ICDCTE_RESOURCEACCESSGROUP"}, {32, "ICDCTE_RESOURCEGROUPALLOCATION"},
      {33, "ICDCTE_RESOURCEACCESSINTERNAL"}, {34, "ICDCTE_CONTACTPROPERTY"}, {35, "ICDCTE_CONTACTITEM"},
      {36, "ICDCTE_DIRECTORYREGION"}, {40, "ICDCTE_EXTSOURCEDETAILS"}, {41, "ICDCTE_EXTSOURCEMAPPING"},
      {44, "ICDCTE_NOTES_KEYWORD"}, {45, "ICDCTE_SPEED_DIALS"}, {47, "ICDCTE_MESSAGEGROUP"},
      {48, "ICDCTE_MESSAGEGROUPITEM"}, {51, "ICDCTE_EXCHPROFILES"}, {52, "ICDCTE_EXCHMEETINGS"},
      {53, "ICDCTE_EXCHPROFILE_MEETINGS"}, {55, "ICDCTE_PRESENCESTATUS"}, {56, "ICDCTE_CONTACTSTATUS"},
      {57, "ICDCTE_SERVICESTATUS"}, {58, "ICDCTE_CONTACTSUMMARYDETAILS"},
      {59, "ICDCTE_CONTACTSUMMARYALTERNATE"}, {60, "ICDCTE_CONTACTSUMMARYDGC"},
      {61, "ICDCTE_CONTACTSUMMARYPHONETIC"}, {62, "ICDCTE_DATABASE_DETAILS"}, {64, "ICDCTE_COMMUNITYDETAIL"},
      {65, "ICDCTE_COMMUNITYELEMENT"}, {66, "ICDCTE_COMMUNITYITEM"}, {67, "ICDCTE_PERMISSIONPROPERTIES"},
      {69, "ICDCTE_PERMISSIONGROUP"}, {70, "ICDCTE_PERMISSIONGROUPITEM"},
      {71, "ICDCTE_PERMISSIONGROUPINSTANCE"}, {72, "ICDCTE_EXTSOURCEPROPERTY"}, {73, "ICDCTE_EXTSOURCERULE"},
      {74, "ICDCTE_EXTSOURCERULEGROUP"}, {75, "ICDCTE_EXTSOURCERULEITEM"}, {76, "ICDCTE_MACADDRESS_INFO"},
      {77, "ICDCTE_SMSVENDORS"}, {78, "ICDCTE_REASONCODE"}, {79, "ICDCTE_DIALPLANGROUPDETAIL"},
      {80, "ICDCTE_DIALPLANINBOUND"}, {81, "ICDCTE_DIALPLANOUTBOUND"}, {82, "ICDCTE_USERPREFERENCES"},
      {83, "ICDCTE_SERVERDETAILS"}, {84, "ICDCTE_RRGDETAILS"}, {85, "ICDCTE_DRIVERDETAILS"},
      {90, "ICDCTE_ROLE"}, {91, "ICDCTE_ROLEPROPERTY"}, {92, "ICDCTE_SSOHOMEREALM"},
      {93, "ICDCTE_DIALPLANDIRECTORY"}, {94, "ICDCTE_CREDENTIALOPTIONS"}, {95, "ICDCTE_LOGINATTEMPTS"},
      {96, "ICDCTE_MEDIAPHRASESDETAIL"}, {100, "ICDCTE_CONFIGURATION_START"},
      {101, "ICDCTE_CONFIGURATION_END"}}},
    };
    // clang-format on
    return families;
}

// Writes the number in decimal with its sign, so -5 gives "Unknown(-5)". Some tests below spell
// that text out instead of calling this, so that the form itself is checked and not only agreement
// with this helper.
QString Unknown(int32_t value) {
    return QStringLiteral("Unknown(%1)").arg(value);
}

TEST(ICDCodes, EveryFamilyHoldsExactlyItsNamedValues) {
    // A family added to the code without a list here changes the count and stops the test, instead
    // of going unchecked. It is an assertion because the comparison below covers only the families
    // that are listed.
    ASSERT_EQ(ExpectedFamilies().size(), size_t(ICDCodeFamilyCount));
    for (const FamilyNames& expected : ExpectedFamilies()) {
        // The expected names by value. The constants themselves are not used for the keys, so a
        // wrong constant in the code cannot make a wrong list look right.
        std::map<int32_t, QString> wanted;
        for (const auto& [value, name] : expected.Names)
            wanted[value] = QString::fromLatin1(name);
        // Filled with emplace() and not by assignment: its result is false when the value is
        // already there, so a value that the code's table holds twice is reported, where an
        // assignment would hide it.
        std::map<int32_t, QString> actual;
        for (const TICDCodeName& entry : GetICDCodeFamily(expected.Family))
            EXPECT_TRUE(actual.emplace(entry.Value, QString::fromLatin1(entry.Name)).second)
                << "family " << int(expected.Family) << " repeats " << entry.Value;
        // Comparing whole maps works in both directions. A name that the code lacks, one that it
        // has too many and one under the wrong value all make them differ.
        EXPECT_EQ(actual, wanted) << "family " << int(expected.Family);
    }
}

TEST(ICDCodes, ValuesWithoutANameGiveTheUnknownForm) {
    // The far ends of the range and values next to named ones: 2147483646 lies one below
    // QCIFINISH_KEY, -2 one below EC_NONE, and 16384 is the next power of two after the highest
    // policy bit, 8192. INT32_MIN catches an index or a negation that overflows.
    std::vector<int32_t> probes{INT32_MIN, -2, -1, 2147483646, 2147483647, 16384, 65536};
    // 0 to 260 runs past the highest reason code, 168, and the highest configuration event, 101,
    // so each gap in the lists is visited. It also takes in 256, the first policy bit, and a few
    // values above it.
    for (int32_t v = 0; v <= 260; ++v)
        probes.push_back(v);
    // Each probe is put to each family, so a value named in one family must stay unknown in the
    // others. 157 has a name among the reason codes and nowhere else.
    for (const FamilyNames& expected : ExpectedFamilies()) {
        std::map<int32_t, QString> wanted;
        for (const auto& [value, name] : expected.Names)
            wanted[value] = QString::fromLatin1(name);
        for (int32_t value : probes) {
            const auto it = wanted.find(value);
            // This lookup wants an exact match and does not split bits. In the policy family 256
            // gives "ICDEC_MINALPHA" but 257 gives "Unknown(257)", and among the reason codes 256
            // is unknown too. Only GetICDErrorCodeText() takes a value apart.
            EXPECT_EQ(GetICDCodeName(expected.Family, value),
                      it != wanted.end() ? it->second : Unknown(value))
                << "family " << int(expected.Family) << " value " << value;
        }
    }
}

TEST(ICDCodes, ConstantsCarryTheirValues) {
    // The constants come from the same lists as the names; a few spot checks guard the lists themselves.
    static_assert(ICDRC_NOSERVER == 2 && ICDEC_HANDSHAKE_SUCCESS == 157 && ICDEC_HANDSHAKE_FAILURE == 158);
    // The name IDEC_NOCALENDARSERVER has one letter less at its start than its neighbours, in the
    // constant and in the name list alike. The text is compared as it stands, so changing the
    // spelling in one place breaks the tests.
    static_assert(ICDEC_CRYPTO_LOAD_FAILURE == 160 && IDEC_NOCALENDARSERVER == 112 &&
                  ICDEC_INVALIDLENGTH == 8192);
    // Both finish keys are covered, the lowest non-negative value and the highest that int32_t can
    // hold: 0x7FFFFFFF is the 2147483647 of the call data list. ERC_RECALL shares 27 with
    // EC_RECALL.
    static_assert(EC_NONE == -1 && ERC_RECALL == 27 && QCIFINISH_KEY == 0x7FFFFFFF && NCIFINISH_KEY == 0);
    static_assert(ICDCS_DISCONNECTIONFAIL == 4 && ICDCTE_CONFIGURATION_START == 100 && ICDQT_CONDQ == 11);
    // The first three constants belong to no family in the list above, so their values are checked
    // here and not by the name tests. ICDCLT_CONSOLE does have an entry, under the client types.
    static_assert(ICDCC_DEFAULT_DELAY == 0 && ICDPT_HANDSET == 1 && ICDCRC_DATACALL == 1 &&
                  ICDCLT_CONSOLE == 4);
    // Everything above is decided when the file is compiled: a wrong value breaks the build. At
    // run time the test has nothing left to check.
    SUCCEED();
}

// Ties a naming function to the family that it must read from. The name is there for the failure
// message only.
struct ProcedureCase {
    const char* Name;
    // A plain function pointer, so each function has to be a free function that takes the value
    // and returns the text, with no further arguments.
    QString (*Procedure)(int32_t);
    TICDCodeFamily Family;
};

// Guards against a function connected to the wrong family. Both sides of the comparison come from
// the code under test, so the names as such are not proved here. The comparison with the written
// lists does that.
TEST(ICDCodes, EachNameProcedureNamesItsFamily) {
    const ProcedureCase cases[] = {
        {"GP_GetReturnCode", &GP_GetReturnCode, cfRequestResult},
        {"GP_GetCTEventCause", &GP_GetCTEventCause, cfEventCause},
        {"GP_GetCallData", &GP_GetCallData, cfCallData},
        {"GP_GetCallCategory", &GP_GetCallCategory, cfCallCategory},
        {"GP_GetCallType", &GP_GetCallType, cfCallType},
        {"GP_GetCallOrigin", &GP_GetCallOrigin, cfCallOrigin},
        {"GP_GetCallStatus", &GP_GetCallStatus, cfCallStatus},
        {"GP_GetCallInstance", &GP_GetCallInstance, cfCallInstance},
        {"GP_GetCallCompletionType", &GP_GetCallCompletionType, cfCallCompletionType},
        {"GP_GetColleagueStatus", &GP_GetColleagueStatus, cfColleagueStatus},
        {"GP_GetColleagueQueueStatus", &GP_GetColleagueQueueStatus, cfColleagueQueueStatus},
        {"GP_GetClientType", &GP_GetClientType, cfClientType},
    };
    // The range takes in -1, which is named in causes and call data, then 0, 27 and 41, where
    // those two families differ, and 50 and 51, which only the call data has. A mix-up of the two
    // therefore cannot pass.
    for (const ProcedureCase& c : cases)
        for (int32_t value = -2; value <= 60; ++value)
            EXPECT_EQ(c.Procedure(value), GetICDCodeName(c.Family, value)) << c.Name << " " << value;
}

TEST(ICDCodes, CausesAndCallDataDifferWhereTheProtocolSaysSo) {
    // 41 is the last of the causes and has no entry in the call data, whose list goes from 40 to
    // 50.
    EXPECT_EQ(GP_GetCTEventCause(41), "EC_CALL_COMPLETED");
    EXPECT_EQ(GP_GetCallData(41), Unknown(41));
    // One number with two spellings, so the two families cannot share a single table.
    EXPECT_EQ(GP_GetCTEventCause(27), "EC_RECALL");
    EXPECT_EQ(GP_GetCallData(27), "ERC_RECALL");
    // 0 is the reverse of 41: it means nothing as a cause and is a named key in the call data.
    EXPECT_EQ(GP_GetCTEventCause(0), Unknown(0));
    EXPECT_EQ(GP_GetCallData(0), "NCIFINISH_KEY");
    EXPECT_EQ(GP_GetCallData(-1), "EC_NONE");
    // The highest 32-bit value is an ordinary entry and must be found like the small ones. A table
    // indexed by value could not hold it.
    EXPECT_EQ(GP_GetCallData(2147483647), "QCIFINISH_KEY");
    // The return codes go from 2 to 4, so 3 lies inside the range and is still unknown. A check of
    // the bounds alone would not do.
    EXPECT_EQ(GP_GetReturnCode(3), Unknown(3));
    // Spelled out in full to pin the text: the minus sign stands inside the brackets, with no
    // space.
    EXPECT_EQ(GP_GetCallStatus(-5), "Unknown(-5)");
}

// The text is chosen in two steps. If any of the six bits from 256 to 8192 is set, the names of
// the set bits are joined with commas, lowest first. Otherwise the value is looked up as a plain
// reason code, with the unknown form for a gap.
TEST(ICDCodes, ErrorCodeTextNamesPlainCodesAndPolicyBits) {
    // Worked out: 768 is 256 + 512 and 8448 is 256 + 8192, so each gives two names. 0x3C00 is 1024
    // + 2048 + 4096 + 8192, and the 7 beside it, a reason code when alone, is dropped. -1 has all
    // bits set and gives the six names. 16384 has none of the six, so it is looked up whole and
    // comes out unknown.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "ICDEC_UNKNOWN"},
        {112, "IDEC_NOCALENDARSERVER"},
        {158, "ICDEC_HANDSHAKE_FAILURE"},
        {168, "ICDEC_INVALIDAGQUEEXTERNALPHRASEREFERENCE"},
        {256, "ICDEC_MINALPHA"},
        {8192, "ICDEC_INVALIDLENGTH"},
        {768, "ICDEC_MINALPHA,ICDEC_MINNUMERIC"},
        {8448, "ICDEC_MINALPHA,ICDEC_INVALIDLENGTH"},
        {257, "ICDEC_MINALPHA"}, // low bits are ignored once a policy bit is set
        {0x3C00 | 7, "ICDEC_MINSPECIAL,ICDEC_MINLOWER,ICDEC_MINUPPER,ICDEC_INVALIDLENGTH"},
        {16384, "Unknown(16384)"}, // bits above the six are ignored
        {-1, "ICDEC_MINALPHA,ICDEC_MINNUMERIC,ICDEC_MINSPECIAL,ICDEC_MINLOWER,ICDEC_MINUPPER,ICDEC_"
             "INVALIDLENGTH"},
        {6, "Unknown(6)"},
        {31, "Unknown(31)"},
        {121, "Unknown(121)"},
        {200, "Unknown(200)"},
    };
    // The code is added to the message because several cases give similar texts, and the number
    // shows at once which of them failed.
    for (const auto& [code, text] : cases)
        EXPECT_EQ(GetICDErrorCodeText(code), QString::fromLatin1(text)) << code;
}

} // namespace

// The agent's event codes are what its owner dispatches on: each name carries the number the agent's
// event table gives it, and no two names share a number.
TEST(ICDCodes, AgentEventCodesCarryTheirNumbers) {
    // A list of pairs and not a map, so that two names with the same number both stay in it and
    // the check for repeats can find them. The numbers have gaps, such as 5, 20 and 22, so a code
    // cannot simply be counted on from the one before it.
    const std::vector<std::pair<TICDAgentEventCode, int32_t>> codes = {
        {aeConnection, 1},
        {aeConfirmation, 2},
        {aeFailure, 3},
        {aeLoginLogout, 4},
        {aeAgentQueue, 6},
        {aeAgentStatus, 7},
        {aeQueueInformation, 8},
        {aeAgentInformation, 9},
        {aeNotReadyReason, 10},
        {aeColleague, 11},
        {aeColleagueQueue, 12},
        {aeWallboard, 13},
        {aeAgentForwarding, 14},
        {aeUserMessage, 15},
        {aeServerInformation, 16},
        {aeConfiguration, 17},
        {aeDeviceSnapshot, 18},
        {aeDeviceCallSnapshot, 19},
        {aeBroadcast, 21},
        {aeServiceStatus, 25},
        {aeRecordChange, 26},
        {aeCallInformation, 30},
        {aeDeviceMessageSnapshot, 36},
        {aeDialPlan, 37},
        {aeUserPreferences, 38},
        {aeFailover, 39},
        {aeSiblingCallInformation, 40},
        {aeKeepAlive, 256},
        {aeSSOHomeRealm, 258},
        {aeHandshake, 259},
        {aePasswordExpiry, 260},
        {aePasswordChange, 261},
    };
    // The codes are passed on and compared as 32-bit integers. With the same size on both sides,
    // converting one to the other loses nothing.
    static_assert(sizeof(TICDAgentEventCode) == sizeof(int32_t));
    // Holds the numbers met so far. insert() returns false in its second part for a number that is
    // already there, which is how a repeat shows.
    std::set<int32_t> seen;
    for (const auto& [code, number] : codes) {
        // Compared with the written number, which other tests use directly: they wait for 1 on a
        // connection change and for 259 on a handshake outcome.
        EXPECT_EQ(int32_t(code), number);
        // Takes the number from the code and not from the list, so it finds two names that share a
        // value in the enumeration even if the list above were wrong about one of them.
        EXPECT_TRUE(seen.insert(int32_t(code)).second) << number;
    }
}
