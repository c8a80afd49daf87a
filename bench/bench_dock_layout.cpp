// Restoring a stored multi-window layout that places all nine panels (splits, a tabbed pair and a
// floating panel) against showing the built-in layout, on the same window shown offscreen, taking turns
// round by round. Each round applies the layout text and paints the whole window once. Prints both rates,
// their ratio (the stored layout should cost at most twice the built-in one) and the time from making the
// window to its first painted picture.

#include "console_window/ConsoleWindow.h"
#include "console_window/DockLayout.h"
#include "core/StringConstants.h"
#include "settings/DockLayoutText.h"

#include "Turns.h"
#include "console_window/IdleWindowHandlers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <cstdio>

namespace {

constexpr int kRounds = 40;
constexpr int kAppliesPerRound = 5;

const QString kStoredMultiWindow = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<sitelist>\r\n<site id=\"ConsoleForm.LMDDockSite1\">\r\n"
    "<zone kind=\"HORZ\">\r\n"
    "<zone kind=\"PANEL\" id=\"ConsoleForm.CallHistoryPanel\" visible=\"1\" size=\"160\"/>\r\n"
    "<zone kind=\"PANEL\" id=\"ConsoleForm.QueueListPanel\" visible=\"1\" size=\"150\"/>\r\n"
    "<zone kind=\"VERT\" size=\"400\">\r\n"
    "<zone kind=\"PANEL\" id=\"ConsoleForm.CallsAreaBasePanel\" visible=\"1\" size=\"300\"/>\r\n"
    "<zone kind=\"PANEL\" id=\"ConsoleForm.ActiveCallsToolbarPanel\" visible=\"1\" size=\"200\"/>\r\n"
    "</zone>\r\n<zone kind=\"TABS\" size=\"500\">\r\n"
    "<zone kind=\"PANEL\" id=\"ConsoleForm.PanelDirectories\" visible=\"1\"/>\r\n"
    "<zone kind=\"PANEL\" id=\"ConsoleForm.HoldQueueListPanel\" visible=\"1\"/>\r\n</zone>\r\n"
    "<zone kind=\"PANEL\" id=\"ConsoleForm.ParkDevicesPanel\" visible=\"1\" size=\"200\"/>\r\n"
    "<zone kind=\"PANEL\" id=\"ConsoleForm.ContactSidebarPanel\" visible=\"1\" size=\"180\"/>\r\n"
    "</zone>\r\n</site>\r\n"
    "<site id=\"ConsoleForm.FloatingSite1\" left=\"40\" top=\"60\" width=\"300\" height=\"400\">\r\n"
    "<zone kind=\"PANEL\" id=\"ConsoleForm.SpeedDialPanel\" visible=\"1\"/>\r\n</site>\r\n</sitelist>\r\n");

// Layouts applied and painted per second.
double Round(TConsoleWindow& window, const QString& text) {
    const double seconds = bench::CpuSeconds([&] {
        for (int i = 0; i < kAppliesPerRound; ++i) {
            if (!window.Docks().SetLayoutText(text)) return;
            QCoreApplication::processEvents();
            (void)window.grab();
        }
    });
    return seconds > 0 ? kAppliesPerRound / seconds : 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TStringConstantsForm messageTable(nullptr);
    TIdleWindowHandlers handlers;
    double ratio = 0;
    {
        QElapsedTimer made;
        made.start();
        TConsoleWindow window(handlers);
        window.resize(1280, 800);
        window.show();
        window.ShowAllPanels(true);
        QCoreApplication::processEvents();
        (void)window.grab();
        std::printf("window made, shown and painted: %.1f ms\n", double(made.nsecsElapsed()) / 1e6);
        const bench::TComparison best = bench::Compare(
            kRounds, bench::plScheduler, [&] { return Round(window, kStoredMultiWindow); },
            [&] { return Round(window, kDefaultDockLayoutXML); });
        ratio = best.Ratio();
        std::printf("built-in layout: %.1f layouts applied and painted per processor second\n",
                    best.Baseline);
        std::printf("stored multi-window layout: %.1f layouts applied and painted per processor second\n",
                    best.Measured);
    }
    bench::PrintRatio("", ratio, 0.5);
    return bench::Meets(ratio, 0.5) ? 0 : 1;
}
