#pragma once
// The program's entry on the window's path, once the application object exists: the settings loaded (an
// all-users file that does not load is one message box and the end, exit code 0), a second console of
// the same user handing its click-to-call link to the first and ending with 0, the trace log and the
// reading order, then the main window with the console core started, until the window closes; at its end
// the program prints where the trace log went.

#include <QApplication>
#include <QString>
#include <QStringList>

#include <functional>

class ILoginDialogLauncher;

// The name under which the consoles of one user find each other.
extern const QString kConsoleInstanceKey;

// arguments as QCoreApplication::arguments(). Returns the program's exit code.
int GP_RunConsoleWindow(const QStringList& arguments, ILoginDialogLauncher* loginDialogs = nullptr,
                        const QString& instanceKey = kConsoleInstanceKey);

// Runs the delivery of an event to the receiver; an exception nothing else handled is written to the
// trace log as the application's unhandled exception (with the receiver's class), never shown, and the
// event counts as not handled.
bool GP_DeliverGuarded(QObject* receiver, const std::function<bool()>& deliver);

// The console's application object: every event is delivered through GP_DeliverGuarded.
class TConsoleApplication final : public QApplication {
public:
    TConsoleApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        return GP_DeliverGuarded(receiver, [&] { return QApplication::notify(receiver, event); });
    }
};
