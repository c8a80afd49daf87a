/*
 * Brings up both settings objects at program start and turns load failures into trace lines and an
 * operator message. The two files are treated differently: a failed all-users load returns at once
 * with its result, while a failed current-user load is only logged and the defaults stay. Values
 * that could not be read are collected during the loads and held until the trace log starts.
 */
#include "settings/SettingsStartup.h"

#include "core/LoggingFrontEnd.h"
#include "core/XMLFields.h"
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
            // Both objects get the mode before either file is loaded. With "2" as first parameter
            // both are set to 2; a text that toInt refuses leaves them as created.
            Qelcfg->SetConfigMode(static_cast<uint8_t>(mode));
            QelStartupCfg->SetConfigMode(static_cast<uint8_t>(mode));
        }
    }
    // A value the files hold that a setting cannot take is logged with the value used instead.
    xmlfield::SetUnreadableValueEvent([](const QString& name, const QString& text, const QString& used) {
        // Held rather than written, because this runs while the files are still being read and the
        // log is set up from those same settings.
        GP_HoldTraceLine(QStringLiteral("\"GP_LoadSettings\",\"Unreadable setting\",") + GP_TraceField(name) +
                         QLatin1Char(',') + GP_TraceField(text) + QStringLiteral(",\"Used: ") + used +
                         QLatin1Char('"'));
    });
    const int result = Qelcfg->LoadFromFile();
    if (result != 1) {
        xmlfield::SetUnreadableValueEvent(nullptr);
        // Reported in a file even when logging is off.
        GP_StartTraceLog(true);
        GP_WriteTraceLog("\"GP_LoadSettings\",\"" + kUnableToLoadMainConfig + "\"");
        GP_WriteTraceLog("\"GP_LoadSettings\",\"Reason: " + Qelcfg->LoadError() + "\"");
        return result;
    }
    const int userResult = QelStartupCfg->LoadFromFile();
    xmlfield::SetUnreadableValueEvent(nullptr);
    // When this file loads, no log is started here, so lines held so far wait for a later start.
    if (userResult != 1) {
        GP_StartTraceLog(true);
        GP_WriteTraceLog("\"GP_LoadSettings\",\"" + kUnableToLoadStartupConfig + "\"");
        GP_WriteTraceLog("\"GP_LoadSettings\",\"Reason: " + QelStartupCfg->LoadError() + "\"");
    }
    // Still the all-users result, which is 1 here, so a failed current-user file does not end the
    // start-up.
    return result;
}

QString GP_StartupConfigProblem() {
    if (!QelStartupCfg || QelStartupCfg->DamagedFileName().isEmpty()) return {};
    // The reason without the file's name, which the text gives once.
    QString reason = QelStartupCfg->LoadError();
    const QString prefix = QelStartupCfg->DamagedFileName() + QStringLiteral(": ");
    if (reason.startsWith(prefix)) reason.remove(0, prefix.size());
    // The three texts go in through one arg call, so a "%2" inside a file name or reason is not
    // taken for a placeholder.
    return QStringLiteral("The current-user settings file %1 could not be read: %2. The console uses the "
                          "default settings. The file is left as it is; when you save new settings it is "
                          "kept beside them as %3.")
        .arg(QelStartupCfg->DamagedFileName(), reason, QelStartupCfg->DamagedCopyName());
}
