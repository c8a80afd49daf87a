/*
 * Watches the main window for a theme change and the application for a new palette, and answers
 * both through SystemColoursChanged. That method has the branding colour worked out again and
 * stops if it is unchanged; otherwise it recolours the directory tabs, the main window and the
 * open secondary windows in turn. The state shared with the drawing code is the global
 * G_BrandingBackColour, whose old value has to be copied before it is redefined, since the
 * recolouring replaces one colour by the other.
 */
#include "console_window/DesktopColours.h"

#include "call_lists/DirectoryListView.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/DrawingProcedures.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "session/environment/LocalEnvironment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QTabWidget>

namespace {

// Writes two quoted fields. A text that itself contains "," between quotes adds a field, as the
// theme change line does to log its "ThemesEnabled:Yes" separately.
void ColourTrace(const char* routine, const QString& text) {
    if (GP_TraceLineWanted())
        GP_WriteTraceLog(QStringLiteral("\"%1\",\"%2\"").arg(QLatin1String(routine), text));
}

// The open secondary windows drawn on the branded background.
constexpr const char* kSecondaryForms[] = {"AboutForm", "HoldForm", "LoginHistoryForm",
                                           "PresenceSetWarningForm"};

} // namespace

TDesktopColours::TDesktopColours(TConsoleWindow& window) : QObject(&window), FWindow(window) {
    setObjectName(QStringLiteral("DesktopColours"));
    window.installEventFilter(this);
    // A new application palette is announced to the application, then to each widget.
    qApp->installEventFilter(this);
}

TDesktopColours::~TDesktopColours() {
    qApp->removeEventFilter(this);
}

// Both events are passed on and never consumed. One change of the desktop may raise both; the
// second then finds the colour already up to date and does nothing more.
bool TDesktopColours::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &FWindow && event->type() == QEvent::ThemeChange) {
        ColourTrace("TConsoleForm.ThemeChanged", QStringLiteral("Theme changed\",\"ThemesEnabled:Yes"));
        SystemColoursChanged();
    }
    // The filter on the application sees the events of every object in it, so the watched object
    // is compared as well as the type.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) SystemColoursChanged();
    return QObject::eventFilter(watched, event);
}

bool TDesktopColours::SystemColoursChanged() {
    bool changed = false;
    GP_CatchLogContinue("TConsoleForm.WMSysColorChange", [&] {
        const QColor before = G_BrandingBackColour;
        if (!GP_DefineBrandingBackColour()) return;
        // Set before the recolouring, so the result tells whether the colour changed and not how
        // far the work below got.
        changed = true;
        const QColor after = G_BrandingBackColour;
        ColourTrace("TConsoleForm.WMSysColorChange", QStringLiteral("Applying BRANDING_BACK_COLOUR changes"));
        // The directory tabs' lists first, with their controls set up again for the login state.
        const bool loggedIn = G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
        QTabWidget& pages = FWindow.DirectoryArea().Pages();
        // Pages that are not directory frames are passed over.
        for (int32_t i = 0; i < pages.count(); ++i) {
            auto* frame = dynamic_cast<TDirectoryFrame*>(pages.widget(i));
            if (!frame) continue;
            QWidget& list = frame->ListView();
            QPalette palette = list.palette();
            palette.setColor(QPalette::Base, after);
            list.setPalette(palette);
            // Run after the list has its new palette, with the login state read once for all tabs.
            frame->SetupControls(loggedIn);
        }
        GP_SetBrandingBackColour(&FWindow, before, after);
        // The secondary windows are windows of their own: the spread over the main window misses them.
        for (QWidget* top : QApplication::topLevelWidgets())
            for (const char* name : kSecondaryForms)
                if (top->objectName() == QLatin1String(name)) {
                    QPalette palette = top->palette();
                    palette.setColor(QPalette::Window, after);
                    // The text colour is taken from the application's new palette, so that it
                    // changes together with the background, as when high contrast is switched on.
                    palette.setColor(QPalette::WindowText,
                                     QApplication::palette().color(QPalette::Active, QPalette::WindowText));
                    top->setPalette(palette);
                    GP_SetBrandingBackColour(top, before, after);
                }
    });
    return changed;
}
