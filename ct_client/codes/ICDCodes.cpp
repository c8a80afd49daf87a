/*
 * Turns numeric codes into their symbolic names, using one table per code family. The tables are
 * built from the code-list macros on first use, sorted by value, and then only read, so a lookup
 * is a binary search. The GP_ functions each fix one family and pass through LoggedName or
 * QuietName, which keep exceptions from reaching the caller and differ in whether they log them. A
 * code without a name still gives readable text with its number, so an empty result from those
 * functions means that an exception was caught.
 */
#include "ct_client/codes/ICDCodes.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace {

// The list macros apply this to each of their codes. The trailing comma lets the expansion stand
// directly inside a braced initializer, and the stringized name makes the displayed text follow
// the identifier's spelling.
#define ICD_NAME_ENTRY(name, value) TICDCodeName{value, #name},

// Stable, so that where two names share a value the one listed first stays first, and that is the
// one FindName returns.
std::vector<TICDCodeName> SortedByValue(std::vector<TICDCodeName> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const TICDCodeName& a, const TICDCodeName& b) { return a.Value < b.Value; });
    return names;
}

// The causes 1 to 40 under their own names (27 excepted), the call-data values and EC_NONE.
std::vector<TICDCodeName> CallDataNames() {
    std::vector<TICDCodeName> names{ICD_CALL_DATA_CODES(ICD_NAME_ENTRY)};
    for (const TICDCodeName& cause :
         std::initializer_list<TICDCodeName>{ICD_EVENT_CAUSE_CODES(ICD_NAME_ENTRY)})
        if ((cause.Value >= 1 && cause.Value <= 40 && cause.Value != ERC_RECALL) || cause.Value == EC_NONE)
            names.push_back(cause);
    // Still unsorted here. The call-data values come before the causes, so they win if a value
    // occurs in both.
    return names;
}

using TFamilyTables = std::array<std::vector<TICDCodeName>, ICDCodeFamilyCount>;

TFamilyTables MakeTables() {
    TFamilyTables tables;
    tables[cfRequestResult] = {ICD_REQUEST_RESULT_CODES(ICD_NAME_ENTRY)};
    tables[cfReasonCode] = {ICD_REASON_CODES(ICD_NAME_ENTRY)};
    tables[cfPasswordPolicy] = {ICD_PASSWORD_POLICY_BITS(ICD_NAME_ENTRY)};
    tables[cfEventCause] = {ICD_EVENT_CAUSE_CODES(ICD_NAME_ENTRY)};
    tables[cfCallData] = CallDataNames();
    tables[cfCallCategory] = {ICD_CALL_CATEGORY_CODES(ICD_NAME_ENTRY)};
    tables[cfCallType] = {ICD_CALL_TYPE_CODES(ICD_NAME_ENTRY)};
    tables[cfCallOrigin] = {ICD_CALL_ORIGIN_CODES(ICD_NAME_ENTRY)};
    tables[cfCallInstance] = {ICD_CALL_INSTANCE_CODES(ICD_NAME_ENTRY)};
    tables[cfCallStatus] = {ICD_CALL_STATUS_CODES(ICD_NAME_ENTRY)};
    tables[cfCallCompletionType] = {ICD_CALL_COMPLETION_TYPE_CODES(ICD_NAME_ENTRY)};
    tables[cfColleagueStatus] = {ICD_COLLEAGUE_STATUS_CODES(ICD_NAME_ENTRY)};
    tables[cfColleagueQueueStatus] = {ICD_COLLEAGUE_QUEUE_STATUS_CODES(ICD_NAME_ENTRY)};
    tables[cfAgentStatus] = {ICD_AGENT_STATUS_CODES(ICD_NAME_ENTRY)};
    tables[cfClientType] = {ICD_CLIENT_TYPE_CODES(ICD_NAME_ENTRY)};
    tables[cfConnectionState] = {ICD_CONNECTION_STATE_CODES(ICD_NAME_ENTRY)};
    tables[cfDataInstanceCallState] = {ICD_DATA_INSTANCE_CALL_STATE_CODES(ICD_NAME_ENTRY)};
    tables[cfQueueType] = {ICD_QUEUE_TYPE_CODES(ICD_NAME_ENTRY)};
    tables[cfDataState] = {ICD_DATA_STATE_CODES(ICD_NAME_ENTRY)};
    tables[cfInstigator] = {ICD_INSTIGATOR_CODES(ICD_NAME_ENTRY)};
    tables[cfSessionReason] = {ICD_SESSION_REASON_CODES(ICD_NAME_ENTRY)};
    tables[cfFailoverMode] = {ICD_FAILOVER_MODE_CODES(ICD_NAME_ENTRY)};
    tables[cfSwitchMode] = {ICD_SWITCH_MODE_CODES(ICD_NAME_ENTRY)};
    tables[cfConfigurationEventType] = {ICD_CONFIGURATION_EVENT_TYPE_CODES(ICD_NAME_ENTRY)};
    // FindName's binary search relies on this order. A family left without an assignment above
    // stays empty, and its codes all come out as unknown.
    for (auto& table : tables)
        table = SortedByValue(std::move(table));
    return tables;
}

#undef ICD_NAME_ENTRY

const TFamilyTables& Tables() {
    // Built once, even when threads race to the first call. The tables live until the process
    // ends, which keeps the spans from GetICDCodeFamily valid.
    static const TFamilyTables tables = MakeTables();
    return tables;
}

const char* FindName(TICDCodeFamily family, int32_t value) {
    const auto table = GetICDCodeFamily(family);
    const auto it = std::lower_bound(table.begin(), table.end(), value,
                                     [](const TICDCodeName& entry, int32_t v) { return entry.Value < v; });
    // lower_bound stops at the first entry not below the value, which may be a larger one: with
    // entries 1 and 4, a search for 3 stops at 4, so equality must be checked.
    return it != table.end() && it->Value == value ? it->Name : nullptr;
}

// The name procedures that log what goes wrong under their own name.
QString LoggedName(const char* procedure, TICDCodeFamily family, int32_t value) {
    try {
        return GetICDCodeName(family, value);
    } catch (...) {
        // Both texts go into one arg call, so a percent sign in the exception message is not taken
        // for a placeholder.
        GP_LogException(
            QStringLiteral("\"%1\",\"%2\"")
                .arg(QLatin1String(procedure), CaughtExceptionMessage(QStringLiteral("unknown exception"))));
    }
    return {};
}

QString QuietName(TICDCodeFamily family, int32_t value) {
    try {
        return GetICDCodeName(family, value);
    } catch (...) {
        return {};
    }
}

} // namespace

std::span<const TICDCodeName> GetICDCodeFamily(TICDCodeFamily family) {
    // Keeps the array index in range; an empty span then leads to the unknown-code text.
    if (family >= ICDCodeFamilyCount) return {};
    const auto& table = Tables()[family];
    return {table.data(), table.size()};
}

QString GetICDUnknownCodeText(int32_t value) {
    return QStringLiteral("Unknown(") + QString::number(value) + QLatin1Char(')');
}

const char* FindICDCodeName(TICDCodeFamily family, int32_t value) {
    return FindName(family, value);
}

QString GetICDCodeName(TICDCodeFamily family, int32_t value) {
    const char* name = FindName(family, value);
    return name ? QString::fromLatin1(name) : GetICDUnknownCodeText(value);
}

QString GetICDErrorCodeText(int32_t code) {
    try {
        if (const char* name = FindName(cfReasonCode, code)) return QString::fromLatin1(name);
        if (const char* name = FindName(cfPasswordPolicy, code)) return QString::fromLatin1(name);
        QString result;
        // No entry has the whole value, so it is read as a set of bits, joined in ascending order:
        // if 1 and 4 were named A and B, 5 would give "A,B". Bits without a name are left out once
        // another one matches; the unknown text appears only when none does.
        for (const TICDCodeName& bit : GetICDCodeFamily(cfPasswordPolicy)) {
            if ((code & bit.Value) == 0) continue;
            if (!result.isEmpty()) result += QLatin1Char(',');
            result += QLatin1String(bit.Name);
        }
        return result.isEmpty() ? GetICDUnknownCodeText(code) : result;
    } catch (...) {
        return {};
    }
}

QString GP_GetReturnCode(int32_t code) {
    return QuietName(cfRequestResult, code);
}

QString GP_GetCTEventCause(int32_t code) {
    return LoggedName("GP_GetCTEventCause", cfEventCause, code);
}

QString GP_GetCallData(int32_t code) {
    return LoggedName("GP_GetCallData", cfCallData, code);
}

QString GP_GetCallCategory(int32_t code) {
    return LoggedName("GP_GetCallCategory", cfCallCategory, code);
}

QString GP_GetCallType(int32_t code) {
    return LoggedName("GP_GetCallType", cfCallType, code);
}

QString GP_GetCallOrigin(int32_t code) {
    return LoggedName("GP_GetCallOrigin", cfCallOrigin, code);
}

QString GP_GetCallStatus(int32_t code) {
    return LoggedName("GP_GetCallStatus", cfCallStatus, code);
}

QString GP_GetCallInstance(int32_t code) {
    return LoggedName("GP_GetCallInstance", cfCallInstance, code);
}

QString GP_GetCallCompletionType(int32_t code) {
    return QuietName(cfCallCompletionType, code);
}

QString GP_GetColleagueStatus(int32_t code) {
    return QuietName(cfColleagueStatus, code);
}

QString GP_GetColleagueQueueStatus(int32_t code) {
    return LoggedName("GP_GetColleagueQueueStatus", cfColleagueQueueStatus, code);
}

QString GP_GetClientType(int32_t code) {
    return QuietName(cfClientType, code);
}
