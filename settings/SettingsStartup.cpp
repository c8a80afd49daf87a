#include "settings/SettingsStartup.h"

#include "core/LoggingFrontEnd.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/TraceLogStartup.h"

const QString kUnableToLoadMainConfig =
    QStringLiteral("Unable to load main configuration file. Application will terminate.");
const QString kUnableToLoadStartupConfig =
    QStringLiteral("Unable to load startup config file. Using default values.");

int GP_LoadSettings(const QStringList& arguments) {
    if (!TQelDefaultAppSettings::IsInitialised()) TQelDefaultAppSettings::Initialise(2);
    Qelcfg = std::make_unique<TQelXMLConfig>();
    QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
    if (arguments.size() > 1) {
        bool ok = false;
        const int mode = arguments[1].toInt(&ok);
        // Anything else there is a click-to-call link, not a mode.
        if (ok) {
            Qelcfg->SetConfigMode(static_cast<uint8_t>(mode));
            QelStartupCfg->SetConfigMode(static_cast<uint8_t>(mode));
        }
    }
    const int result = Qelcfg->LoadFromFile();
    if (result != 1) {
        // Reported in a file even when logging is off.
        GP_StartTraceLog(true);
        GP_WriteTraceLog("\"GP_LoadSettings\",\"" + kUnableToLoadMainConfig + "\"");
        GP_WriteTraceLog("\"GP_LoadSettings\",\"Reason: " + Qelcfg->LoadError() + "\"");
        return result;
    }
    if (QelStartupCfg->LoadFromFile() != 1) {
        GP_StartTraceLog(true);
        GP_WriteTraceLog("\"GP_LoadSettings\",\"" + kUnableToLoadStartupConfig + "\"");
        GP_WriteTraceLog("\"GP_LoadSettings\",\"Reason: " + QelStartupCfg->LoadError() + "\"");
    }
    return result;
}
