#pragma once

// What the sources of the preference store (DBUserPreferences*.cpp, DBLayoutList.cpp) share: one
// definition of each helper, so that the sources compile together in one unity batch.

#include "core/LoggingFrontEnd.h"
#include "settings/SessionEnvironment.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace dbuserprefs {

// A trace line of the preference store: "TDBUserPreferences.<routine>","<text>".
inline void Trace(const QString& routine, const QString& text) {
    if (G_LoggingOn) GP_WriteTraceLog("\"TDBUserPreferences." + routine + "\",\"" + text + "\"");
}

// The items of a comma-separated text, empty ones left out.
inline QStringList SplitCommaText(const QString& text) {
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Whether a list of name=value items (or bare names) holds the name, in any case.
inline bool HasName(const QStringList& pairs, const QString& name) {
    return std::any_of(pairs.begin(), pairs.end(), [&](const QString& pair) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        return (equals < 0 ? pair : pair.left(equals)).compare(name, Qt::CaseInsensitive) == 0;
    });
}

inline const ISessionEnvironment* Session() {
    return GP_GetSessionEnvironment();
}

} // namespace dbuserprefs
