#pragma once
// The two configuration records that carry session settings rather than model data: environment
// properties (download type, default partition, administrator message lines, two defaults of the
// preference store, the CTI and presence server accounts) and the directory database details. Both run on
// the main thread as each record arrives and copy what they keep; the record stays the agent's.
//
// Server accounts never reach the trace: neither the credential groups of the environment properties nor
// the database user and password. The database driver, function and vendor library named by the server
// are kept as data only; nothing here loads or resolves them.

#include <QString>

#include <cstdint>

class TEnvironmentProperty;
class TDatabaseDetails;
class TCredentialsInfo;
class TLocalEnvironment;
class TDBUserPreferences;
class IAdministratorMessage;

// Where the environment properties go; a null target skips its settings.
struct TEnvPropertyTargets {
    TLocalEnvironment* Environment = nullptr;   // download type, default partition, CTI server account
    TDBUserPreferences* Preferences = nullptr;  // DefaultBLFToLineState, DefaultUseDeviceName
    TCredentialsInfo* PresenceServer = nullptr; // the presence server's account
    // The environment's administrator message: lines by block number, kind "CMABL" or "CMAAL".
    IAdministratorMessage* AdministratorMessage = nullptr;
    // The all-users DefaultLanguage; administrator message lines of other languages are dropped.
    QString DefaultLanguage;
};

void ProcessEnvProperties(const TEnvironmentProperty& record, const TEnvPropertyTargets& targets);

// Copies every field of the record into details (the secure fields shared, not copied as text), gives
// credentials the user name and decrypts the password into them, also for an empty user name.
void EVT_ProcessDBDetails(const TDatabaseDetails& record, TDatabaseDetails& details,
                          TCredentialsInfo& credentials);
