#pragma once
// The log collector's command line: the configuration file, then "/quiet" (or "quiet") in any case, and a
// last parameter that names the user-interface language, with one leading "/" removed.

#include <QString>
#include <QStringList>

struct TGathrelCommandLine {
    QString ConfigPath;
    bool Quiet = false;
    // One of the 21 language names as the translations spell it; "English" when unknown or missing.
    QString Language = QStringLiteral("English");
};

// The parameters after the program's path.
TGathrelCommandLine ParseGathrelCommandLine(const QStringList& parameters);
