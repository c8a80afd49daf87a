/*
 * Gives the preference store plain functions over the registered services, and holds the catalogue
 * pointers and default name lists shared with the main window. The two caption functions convert
 * between number-type codes and their captions, the second by searching through the first.
 */
#include "settings/PreferenceServices.h"

#include "core/StringConstants.h"
#include "settings/SessionEnvironment.h"

TDisplayColumnList* G_FieldColumns = nullptr;
TDisplayColumnList* G_NumberColumns = nullptr;
TSecondarySortList* G_SecondarySortList = nullptr;
QStringList G_DefaultAlternateFirstLine;
QStringList G_DefaultAlternateSecondLine;
QStringList G_DefaultNumbersOrder;

bool GP_OperatorLoggedIn() {
    // The session's core answers while it runs; before it starts and once it has gone nobody is logged in.
    IPreferenceLogin* login = GP_FindService<IPreferenceLogin>();
    return login && login->LoggedIn();
}

QString GP_OperatorClientReference() {
    return GP_Service<IPreferenceOperator>().ClientReference();
}

QString GP_OperatorEventAgentReference() {
    return GP_Service<IPreferenceOperator>().EventAgentReference();
}

bool GP_CanSendOperatorRecords() {
    // The session pointer may be null and is tested before its connection is asked for.
    const ISessionEnvironment* session = GP_GetSessionEnvironment();
    return GP_OperatorLoggedIn() && session && session->IsDirectDBConnected();
}

void GP_QueueDelayedUserPrefsUpdate() {
    GP_Service<IPreferenceEvents>().AddOfflineEvent(IPreferenceEvents::DelayedUserPrefsUpdate, 5000);
}

QString NumberTypeCaption(int32_t code) {
    // The table holds addresses, so only the chosen caption is copied, as it reads at the time of
    // the call; code 4 picks captions[3], business 1.
    const QString* captions[] = {&strEXT_NO_TEXT,    &strHOME_TEXT, &strMOBILE_TEXT, &strBUSINESS1_TEXT,
                                 &strBUSINESS2_TEXT, &strFAX_TEXT,  &strPAGER_TEXT};
    return code >= 1 && code <= 7 ? *captions[code - 1] : QString();
}

uint8_t NumberTypeOfCaption(const QString& caption) {
    // Were two captions equal, the lower code would win.
    for (uint8_t code = 1; code <= 7; ++code)
        if (caption == NumberTypeCaption(code)) return code;
    return 0;
}
