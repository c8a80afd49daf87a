/*
 * Takes configuration records one at a time and sorts their values into the session's environment,
 * preferences, administrator message and server accounts. An environment property is matched by
 * its group or its kind, and the first branch that fits takes it. The database record is copied
 * whole, and its password then goes to the credentials. Each entry point runs inside a
 * catch-and-log wrapper, so a record that raises is given up without stopping the caller.
 */
#include "session/environment/EnvProperties.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/ServerRecords.h"
#include "presence/model/ServerIPInfo.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/DBUserPreferences.h"

namespace {

void Trace(const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog(text);
}

QString TrueFalse(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The groups that carry server accounts.
bool IsCredentialGroup(const QString& upperGroup) {
    return upperGroup == QLatin1String("CTILOW") || upperGroup == QLatin1String("CTIHIGH") ||
           upperGroup == QLatin1String("PRSLOW") || upperGroup == QLatin1String("PRSHIGH");
}

// The account name arrives in Property_Name and its encrypted password in Property_Data. Field5
// fills the same argument that PasswordIV fills for the database account. Without a target the
// account is dropped.
void SetAccount(TCredentialsInfo* credentials, const TEnvironmentProperty& record) {
    if (!credentials) return;
    credentials->UserName = record.Property_Name;
    credentials->SetEncryptedPassword(record.Property_Data, record.Field5);
}

} // namespace

void ProcessEnvProperties(const TEnvironmentProperty& record, const TEnvPropertyTargets& targets) {
    GP_CatchLogContinue("ProcessEnvProperties", [&] {
        // Compared upper-cased so that no spelling of a credential group reaches the trace.
        const QString group = record.Property_Unique.toUpper();
        // The test covers four groups, while the branches below store accounts for CTILOW and
        // PRSLOW.
        if (!IsCredentialGroup(group))
            Trace(QStringLiteral("\"ProcessEnvProperties\",\"Property_Name:%1\",\"Property_Unique:%2\","
                                 "\"Property_Data:%3\"")
                      .arg(record.Property_Name, record.Property_Unique, record.Property_Data));
        // Group and name are compared upper-cased, but PropertyKind is compared as it arrives, so
        // a kind in lower case matches no branch.
        const QString name = record.Property_Name.toUpper();
        if (group == QLatin1String("CONTACTDB")) {
            // Upper-cased and trimmed because SetContactDownloadType compares exactly: " native "
            // arrives there as "NATIVE", and a text other than that selects the direct type.
            if (name == QLatin1String("CONTACT_DB_SOURCE_TYPE") && targets.Environment)
                targets.Environment->SetContactDownloadType(record.Property_Data.toUpper().trimmed());
        } else if (group == QLatin1String("ZEVAREDODAZI")) {
            if (name == QLatin1String("DEFAULT_IMPORT_PARTITION") && targets.Environment) {
                targets.Environment->DefaultPartition = record.Property_Data.trimmed();
                QString partition;
                // Read back through the getter so that the trace shows the partition in effect: a
                // stored "<None>" is traced as empty text.
                targets.Environment->GetDefaultPartition(partition);
                Trace(QStringLiteral("\"ProcessEnvProperties\",\"DefaultPartition updated to %1\"")
                          .arg(partition));
            }
        } else if (record.PropertyKind == QLatin1String("CMABL") ||
                   record.PropertyKind == QLatin1String("CMAAL")) {
            // An exact, case-sensitive match: with "ENG" as the default language, a line for "eng"
            // is dropped.
            if (record.Property_Name == targets.DefaultLanguage) {
                if (targets.AdministratorMessage)
                    targets.AdministratorMessage->AddText(record.Field4, record.Property_Data,
                                                          record.PropertyKind);
            }
        } else if (record.PropertyKind == QLatin1String("CNBLF")) {
            // True unless the value is "Resource" in some casing: " resource " gives false, while
            // "Line" and an empty value give true. CanMonitorResource refuses when this preference
            // is true.
            const bool value =
                record.Property_Data.trimmed().compare(QLatin1String("Resource"), Qt::CaseInsensitive) != 0;
            if (targets.Preferences) targets.Preferences->DefaultBLFToLineState = value;
            Trace(QStringLiteral("\"ProcessEnvProperties\",\"BLF subscription type value: %1. Actual "
                                 "DefaultBLFToLineState: \"%2\"\"")
                      .arg(record.Property_Data, TrueFalse(value)));
        } else if (record.PropertyKind == QLatin1String("USEDV")) {
            // The opposite default to the branch above: "y" and " Y " give true, while "Yes" and
            // an empty value give false.
            const bool value =
                record.Property_Data.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
            if (targets.Preferences) targets.Preferences->DefaultUseDeviceName = value;
            Trace(QStringLiteral("\"ProcessEnvProperties\",\"DefaultUseDeviceName value: %1. Actual "
                                 "DefaultUseDeviceName: \"%2\"\"")
                      .arg(record.Property_Data, TrueFalse(value)));
        } else if (group == QLatin1String("CTILOW")) {
            if (targets.Environment)
                SetAccount(targets.Environment->CTIServerInfo->Credentials.get(), record);
        } else if (group == QLatin1String("PRSLOW")) {
            SetAccount(targets.PresenceServer, record);
        }
    });
}

void EVT_ProcessDBDetails(const TDatabaseDetails& record, TDatabaseDetails& details,
                          TCredentialsInfo& credentials) {
    GP_CatchLogContinue("EVT_ProcessDBDetails", [&] {
        Trace(QStringLiteral("\"EVT_ProcessDBDetails\",\"Database_Type:%1\",\"PKID:%2\",\"Server_ID:%3\","
                             "\"Database_Mode:%4\",\"Database_Name:%5\",\"Database_Status:%6\","
                             "\"Database_Server:%7\",\"Database_Driver:%8\",\"Database_ODBCDSN:%9\"")
                  .arg(record.Database_Type, record.PKID, record.Server_ID, record.Database_Mode,
                       record.Database_Name, record.Database_Status, record.Database_Server,
                       record.Database_Driver, record.Database_ODBCDSN));
        // Copied before the password step, so a raise during decryption still leaves the details
        // and the user name updated.
        details = record;
        credentials.UserName = record.UserName;
        QString data;
        // Without password data the text stays empty and is still passed on below.
        if (record.PasswordData) {
            IPlainStringPtr plain = record.PasswordData->Retrieve();
            data = plain->ToString();
            // Gives data a buffer of its own before the plain string is handed back, so it does
            // not depend on what Release does with the original.
            data.detach();
            record.PasswordData->Release(plain);
        }
        try {
            credentials.SetEncryptedPassword(data, record.PasswordIV);
        } catch (...) {
            // Overwrites the local copy on the failing path too, then passes the exception on to
            // the wrapper, which logs it.
            data.fill(QChar(0));
            throw;
        }
        data.fill(QChar(0));
    });
}
