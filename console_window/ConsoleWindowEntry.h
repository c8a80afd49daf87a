#pragma once
// The program's entry on the window's path, once the application object exists: the settings loaded (an
// all-users file that does not load is one message box and the end, exit code 0), a second console of
// the same user handing its click-to-call link to the first and ending with 0, the trace log and the
// reading order, then the main window with the console core started, until the window closes.

#include <QString>
#include <QStringList>

class ILoginDialogLauncher;

// The name under which the consoles of one user find each other.
extern const QString kConsoleInstanceKey;

// arguments as QCoreApplication::arguments(). Returns the program's exit code.
int GP_RunConsoleWindow(const QStringList& arguments, ILoginDialogLauncher* loginDialogs = nullptr,
                        const QString& instanceKey = kConsoleInstanceKey);
