/*
 * Brings up the all-users configuration at program start: first the defaults, then the global
 * Qelcfg object and its mode, then the load, whose result decides what report holds.
 */
#include "settings/AllUsersSettingsStartup.h"

#include "core/LoggingFrontEnd.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelXMLConfig.h"

const QString kUnableToLoadMainConfig =
    QStringLiteral("Unable to load main configuration file. Application will terminate.");

int GP_LoadAllUsersSettings(const QStringList& arguments, QString& report) {
    if (!TQelDefaultAppSettings::IsInitialised()) TQelDefaultAppSettings::Initialise(2);
    Qelcfg = std::make_unique<TQelXMLConfig>();
    // With the program name alone in the list the mode stays as the TQelXMLConfig constructor left
    // it.
    if (arguments.size() > 1) {
        bool ok = false;
        const int mode = arguments[1].toInt(&ok);
        // Anything else there is a click-to-call link, not a mode.
        if (ok) Qelcfg->SetConfigMode(static_cast<uint8_t>(mode));
    }
    const int result = Qelcfg->LoadFromFile();
    // Every result but 1 is passed back unchanged, next to the fatal text.
    if (result != 1) {
        GP_WriteTraceLog("\"GP_LoadAllUsersSettings\",\"" + kUnableToLoadMainConfig + "\"");
        report = kUnableToLoadMainConfig;
        return result;
    }
    report = QStringLiteral("All-users settings %1: server \"%2\" port %3")
                 .arg(Qelcfg->ExpandedFileName(), Qelcfg->ServerName)
                 .arg(Qelcfg->ServerPortNo);
    return result;
}
