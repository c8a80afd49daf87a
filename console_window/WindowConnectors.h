#pragma once
// What reaches the operator from outside the session through the main window: a number handed over for
// click-to-call (the choice dialog, then the dial), the log collector started on the operator's request,
// the pass-phrase change asked for from the menu, and the two notices about the operator's own phone
// (out of service; do not disturb or forwarding set), with the phone's pictures beside the dial box.

#include "dialogs/ChangedPhoneSettingsForm.h"
#include "dialogs/ClickToCall.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

class TConsoleWindow;
class QLabel;
class QMessageBox;

// What the connectors need of the session that runs the window; the session fills it in.
struct TWindowConnectorsHost {
    std::function<bool()> LoggedIn;
    // The login's downloads are in and the operator can be offered a call.
    std::function<bool()> ReadyForCalls;
    std::function<bool()> LoginDialogVisible;
    // FileLoginAction.
    std::function<void()> ShowLogin;
    // The logout the phone settings notice asks for; the notice has made the checks already.
    std::function<void()> LogoutWithoutChecks;
    // The checks before leaving: each refusal shows its own message.
    std::function<bool()> ActiveOrHeldCalls;
    std::function<bool()> RestrictedLogout;
    std::function<int32_t()> IgnorePendingChanges;
    // The language the console's texts are shown in; the collector follows one that is not the default.
    std::function<QString()> LanguageName;
};

// The log collector's start: the program and its argument list, never one command line for a shell.
struct TCollectorStart {
    QString Program;
    QStringList Arguments;
};
// Starts the collector; lastError is an errno value when it returns false. Waits at most waitMs for the
// program to end and gives its exit code, or 259 when it still runs (it is then left to run on).
using TCollectorLauncher =
    std::function<bool(const TCollectorStart& start, uint64_t waitMs, int& lastError, int& exitCode)>;

class TWindowConnectors : public QObject, private ILogoutChecks {
public:
    TWindowConnectors(TConsoleWindow& window, TWindowConnectorsHost host);
    ~TWindowConnectors() override;

    // Click-to-call. A "tel:" or "callto:" text: true when it holds a number, which then waits for the
    // operator's choice (0x41E is posted).
    bool ClickToCallReceived(const QString& text);
    bool ClickToCallPending() const { return FClickToCall.HasNumber(); }
    // 0x41E: the choice dialog for the pending number when logged in; else the login window, and the
    // request waits until the operator can take calls.
    void WMClickToCall();

    // 0x418: writes the log collector's configuration and starts it.
    void WMLaunchGathrel();
    void SetCollectorLauncher(TCollectorLauncher launcher) { FLauncher = std::move(launcher); }
    // The folder the console runs from, where the build and an install put the collector beside it;
    // tests point it elsewhere.
    void SetProgramFolder(QString folder) { FProgramFolder = std::move(folder); }
    // The starts made (program and arguments), for the log and tests.
    const std::vector<TCollectorStart>& CollectorStarts() const { return FStarts; }

    // Automatic boxes of the kinds this object shows (3 out of service, 5 phone settings); false for
    // other kinds.
    bool AutoMsgBox(const QString& text, uint16_t option, int32_t kind, const QString& caption);

private:
    // ILogoutChecks
    bool ActiveOrHeldCalls() override { return FHost.ActiveOrHeldCalls && FHost.ActiveOrHeldCalls(); }
    bool RestrictedLogout() override { return FHost.RestrictedLogout && FHost.RestrictedLogout(); }
    int32_t IgnorePendingChanges() override {
        return FHost.IgnorePendingChanges ? FHost.IgnorePendingChanges() : 0;
    }

    void BuildPhoneImages();
    void BringUp();
    void AwaitReadyForCall();
    void ShowOutOfService(const QString& text);
    void ShowPhoneSettingsChanged(const QString& reason);
    void CollectLogs();

    TConsoleWindow& FWindow;
    TWindowConnectorsHost FHost;
    TClickToCallHandler FClickToCall;
    QTimer FAwaitReady;
    TCollectorLauncher FLauncher;
    QString FProgramFolder;
    std::vector<TCollectorStart> FStarts;
    bool FCollecting = false;
    QPointer<QMessageBox> FOutOfServiceDialog;
    QPointer<TChangedPhoneSettingsForm> FPhoneSettingsNotice;
};

// The launcher the console uses: a process of its own session, with no descriptor of the console's but
// standard output and error, and standard input from /dev/null.
bool GP_LaunchCollector(const TCollectorStart& start, uint64_t waitMs, int& lastError, int& exitCode);
