/*
 * Opens the console's help and about box, and sets the reading direction again when the locale
 * changes. F1, the help menu actions and dialogs calling OpenHelpContext all end in
 * ApplicationHelp, which translates the command, calls the replaceable viewer and reports a
 * failure to the user. Help context numbers are stored as a dynamic property on the window's parts
 * during construction and read back from the focused part on F1. The window's parts and actions
 * must therefore exist before this object is made, as parts added later get no number.
 */
#include "console_window/WindowHelp.h"

#include "console_window/ConsoleWindow.h"
#include "console_window/DrawingProcedures.h"
#include "console_window/MessageBoxes.h"
#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "dialogs/AboutForm.h"
#include "settings/QelStartupConfigU.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <QShortcut>
#include <QUrl>

#include <stdexcept>

namespace {

QString YesNo(bool value) {
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// The context and command in the request do not reach the desktop: whatever was asked for, the
// file itself is opened. The exception thrown on failure is what makes ApplicationHelp show its
// message.
void OpenWithDesktop(const QString& helpFile, const THtmlHelpRequest& request) {
    // Closing the viewer is the viewer's own business.
    if (request.Command == HH_CLOSE_ALL) return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile)))
        throw std::runtime_error("no program opens the help file");
}

// Where a control keeps its help context.
constexpr char kHelpContextProperty[] = "helpContext";
// Serves twice: as the main window's own property, and as the answer when no focused part or
// parent has a context.
constexpr int32_t kMainWindowHelpContext = 110;

// The main controls and the actions with their help contexts.
struct THelpJump {
    const char* Name;
    int32_t Context;
};
// A name must equal an object name in the window or an action name in the registry. One that
// matches neither is skipped without any message.
constexpr THelpJump kHelpJumps[] = {
    {"QueuesListBox", 90},
    {"CallList", 91},
    {"CallControlActionToolBar", 60},
    {"CurrentCallList", 57},
    {"InternalDialingBox", 92},
    {"CallProgressListView", 61},
    {"SpeedDialListView", 98},
    {"SpeedDialCaptionPanel", 98},
    {"FileLoginAction", 73},
    {"FileLogoutAction", 74},
    {"FileExitAction", 74},
    {"ViewCallControlToolbarAction", 2},
    {"ViewAllQueuesAction", 110},
    {"ViewIndividualQueuesAction", 110},
    {"ViewSpeedDialAction", 4},
    {"OptionsPreferencesAction", 94},
    {"ParkedDevicesList", 66},
    {"CallControlParkAction", 85},
    {"CallControlParkWithNotesAction", 85},
    {"RetrieveParkCallPopupMenuItem", 96},
    {"ShowParkDevicesPopupMenuItem", 66},
    {"CurrentCallListPopupActionBar", 60},
    {"HoldQueuePopupActionBar", 93},
    {"SpeedDialPopupActionBar", 98},
    {"DirectoryPageControl", 89},
};

// A missing or non-numeric property gives 0, which callers read as "no context here, keep
// looking", so 0 cannot be used as a real help context.
int32_t HelpContextOf(const QObject* object) {
    bool ok = false;
    const int32_t context = object ? object->property(kHelpContextProperty).toInt(&ok) : 0;
    return ok ? context : 0;
}

} // namespace

// For example, HELP_CONTEXT with data 90 becomes HH_HELP_CONTEXT with 90, while HELP_PARTIALKEY
// drops its data and asks for a search record instead. An unknown command falls back to the
// default topic with no data.
THtmlHelpRequest GP_HtmlHelpRequest(uint32_t command, uintptr_t data) {
    switch (command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
        return {HH_HELP_CONTEXT, data, false};
    case HELP_QUIT:
        return {HH_CLOSE_ALL, 0, false};
    case HELP_CONTENTS:
        return {HH_DISPLAY_TOC, 0, false};
    case HELP_FINDER:
        return {HH_DISPLAY_TOPIC, data, false};
    case HELP_KEY:
    case HELP_PARTIALKEY:
        return {HH_DISPLAY_SEARCH, 0, true};
    default:
        return {HH_DISPLAY_TOPIC, 0, false};
    }
}

TWindowHelp::TWindowHelp(TConsoleWindow& window)
    : QObject(&window), FWindow(window), FViewer(OpenWithDesktop) {
    TConsoleActionRegistry& actions = window.Actions();
    connect(actions.Action("HelpContentsAction"), &QAction::triggered, this,
            [this] { HelpContentsActionExecute(); });
    connect(actions.Action("HelpKeywordSearchAction"), &QAction::triggered, this,
            [this] { HelpKeywordSearchActionExecute(); });
    connect(actions.Action("HelpAboutAction"), &QAction::triggered, this,
            [this] { HelpAboutActionExecute(); });
    // The filter is on the window alone, to see its LocaleChange event.
    window.installEventFilter(this);
    GP_RegisterService<IHelpOpener>(this);
    SetHelpJumps();
    // F1 opens the help of the part that has the focus.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    f1->setContext(Qt::WindowShortcut);
    connect(f1, &QShortcut::activated, this, [this] { ContextHelp(); });
    actions.Action("HelpAboutAction")->setText(strABOUT.trimmed() + QStringLiteral(" Quorvel Sorvane..."));
}

// Withdraws the registration so that no dialog can reach the help opener through the service after
// it is gone.
TWindowHelp::~TWindowHelp() {
    GP_UnregisterService<IHelpOpener>(this);
}

void TWindowHelp::OpenHelpContext(int32_t context) {
    ApplicationHelp(HELP_CONTEXT, uintptr_t(context));
}

void TWindowHelp::SetHelpJumps() {
    FWindow.setProperty(kHelpContextProperty, kMainWindowHelpContext);
    // A control, a tool bar, a menu item or an action: whatever the window holds by a jump's name. One
    // walk over the window's parts, not one for each jump (a later jump of the same name wins).
    QHash<QString, int32_t> contexts;
    for (const THelpJump& jump : kHelpJumps)
        contexts.insert(QString::fromLatin1(jump.Name), jump.Context);
    for (QObject* part : FWindow.findChildren<QObject*>()) {
        const auto found = contexts.constFind(part->objectName());
        if (found != contexts.cend()) part->setProperty(kHelpContextProperty, found.value());
    }
    // Covers registered actions that the walk over the window's children did not reach. The number
    // comes from the hash, not from jump.Context, so a repeated name would get the same value in
    // both passes.
    for (const THelpJump& jump : kHelpJumps)
        if (QAction* action = FWindow.Actions().Action(jump.Name))
            action->setProperty(kHelpContextProperty, contexts.value(QString::fromLatin1(jump.Name)));
}

// An open menu is asked first, because the focus widget does not say which menu item is
// highlighted. Otherwise the search climbs from the focused widget through its parents: focus in
// an untagged child of CallList gives 91, and with no focus at all the answer is 110.
int32_t TWindowHelp::FocusedHelpContext() const {
    const QWidget* focused = QApplication::focusWidget();
    // A menu open with an item under the mouse or the keys: that item's action.
    if (const auto* menu = qobject_cast<const QMenu*>(QApplication::activePopupWidget()))
        if (const int32_t context = HelpContextOf(menu->activeAction())) return context;
    for (const QObject* part = focused; part; part = part->parent())
        if (const int32_t context = HelpContextOf(part)) return context;
    return kMainWindowHelpContext;
}

void TWindowHelp::ContextHelp() {
    // A viewer that cannot show it says help is not available (ApplicationHelp).
    GP_CatchLogContinue("TConsoleForm.ApplicationEvents1Help",
                        [&] { ApplicationHelp(HELP_CONTEXT, uintptr_t(FocusedHelpContext())); });
}

QString TWindowHelp::HelpFileName() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/HELP/CONSOLE-OPERATOR.chm");
}

void TWindowHelp::ShowHelpNotAvailable() {
    GP_MessageBox(&FWindow, strHELP_NOT_AVAILABLE, QStringLiteral("Sorvane"), mtInformation,
                  uint16_t(1u << mbOK));
}

// Whatever the viewer throws ends here, including the error from an empty std::function, so
// callers need no handling of their own. The result is true even after a failure, since the user
// has already been told.
bool TWindowHelp::ApplicationHelp(uint32_t command, uintptr_t data) {
    try {
        FViewer(HelpFileName(), GP_HtmlHelpRequest(command, data));
    } catch (...) {
        GP_LogException(QStringLiteral("\"TConsoleForm.ApplicationEvents1Help\",\"") +
                        CaughtExceptionMessage(QStringLiteral("unknown exception")) + QLatin1Char('"'));
        ShowHelpNotAvailable();
    }
    return true;
}

void TWindowHelp::HelpContentsActionExecute() {
    GP_CatchLogContinue("TConsoleForm.HelpContentsActionExecute", [&] {
        // A missing file is reported directly, without trying the viewer or logging an exception.
        // F1 and the dialogs do not make this test and depend on the viewer failing.
        if (QFileInfo::exists(HelpFileName()))
            ApplicationHelp(HELP_CONTENTS, 0);
        else
            ShowHelpNotAvailable();
    });
}

void TWindowHelp::HelpKeywordSearchActionExecute() {
    GP_CatchLogContinue("TConsoleForm.HelpKeywordSearchActionExecute", [&] {
        if (QFileInfo::exists(HelpFileName()))
            ApplicationHelp(HELP_PARTIALKEY, 0);
        else
            ShowHelpNotAvailable();
    });
}

void TWindowHelp::HelpAboutActionExecute() {
    GP_CatchLogContinue("TConsoleForm.HelpAboutActionExecute", [&] {
        TAboutForm about(&FWindow);
        // On a high-contrast desktop the box takes the branded background and the desktop's text colour.
        if (GP_IsHighContrast())
            about.Recolour(G_BrandingBackColour,
                           QApplication::palette().color(QPalette::Active, QPalette::WindowText));
        about.exec();
    });
}

void TWindowHelp::SettingChange(const QString& routine) {
    GP_CatchLogContinue("TConsoleForm.WMWININICHANGE", [&] {
        // Called before and after the change, so the trace shows the MiddleEast value on both
        // sides of it.
        const auto line = [&](const QString& step) {
            if (G_LoggingOn)
                GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.%1\",\"%2\",\"UpdateFormatSettings:%3\",")
                                     .arg(routine, step, YesNo(true)) +
                                 QStringLiteral("\"MiddleEast:") + YesNo(GP_IsMiddleEast()) +
                                 QLatin1Char('"'));
        };
        line(QStringLiteral("Setting correct RTL"));
        QString error;
        // Must run before GP_IsMiddleEast is read for the layout direction below. An error is only
        // logged, and the direction is still set from what GP_IsMiddleEast then reports.
        GP_SetupCorrectMiddleEast(error);
        if (!error.isEmpty()) GP_LogException(QStringLiteral("\"TConsoleForm.%1\",").arg(routine) + error);
        QApplication::setLayoutDirection(GP_IsMiddleEast() ? Qt::RightToLeft : Qt::LeftToRight);
        line(QStringLiteral("Setting correct RTL - DONE"));
    });
}

// Only watches the event: the base class result is returned, so the window still handles the
// locale change itself.
bool TWindowHelp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &FWindow && event->type() == QEvent::LocaleChange)
        SettingChange(QStringLiteral("WMWININICHANGE"));
    return QObject::eventFilter(watched, event);
}
