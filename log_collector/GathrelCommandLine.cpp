/*
 * Reads the collector's parameters in one pass, by position for the configuration path and the
 * language and by value for the quiet switch.
 */
#include "log_collector/GathrelCommandLine.h"

#include "core/StringConstants.h"

TGathrelCommandLine ParseGathrelCommandLine(const QStringList& parameters) {
    TGathrelCommandLine result;
    if (parameters.isEmpty()) return result;
    result.ConfigPath = parameters.first();
    QString language;
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QString lower = parameters[i].toLower();
        // Tested before the position, so a quiet switch in last place is not taken for a language.
        if (lower == QLatin1String("/quiet") || lower == QLatin1String("quiet")) {
            result.Quiet = true;
        } else if (i == parameters.size() - 1) {
            language = parameters[i].startsWith(QLatin1Char('/')) ? parameters[i].mid(1) : parameters[i];
        }
    }
    // The list's own spelling is stored, so "/german" would yield the listed form; without a match
    // the default stays.
    for (const QString& name : TStringConstantsForm::LanguageNames())
        if (name.compare(language, Qt::CaseInsensitive) == 0) result.Language = name;
    return result;
}
