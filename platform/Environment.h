#pragma once
// Stand-in for the Windows environment block and its well-known folders (%APPDATA% and the like).

#include <QString>

namespace platform {

// The value of an environment variable as the Windows design sees it. A variable that is set wins;
// otherwise the Windows folder names map to their Linux places: APPDATA -> XDG config home,
// LOCALAPPDATA -> XDG data home, ALLUSERSPROFILE -> the first XDG system config folder,
// TMP and TEMP -> the temporary folder, COMPUTERNAME -> the host name. Empty when none applies.
QString EnvironmentVariable(const QString& name);

// Thread id as the trace log prints it.
quint64 CurrentThreadId();

} // namespace platform
