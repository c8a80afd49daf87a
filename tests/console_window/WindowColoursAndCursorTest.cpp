// The window as the session's colour and cursor calls find it: the branding colour over the lists drawn
// in the info background, the busy cursor the connections and the agent's status ask for, and the section
// captions that follow the focus.

#include "IdleWindowHandlers.h"

#include "call_lists/EnhancedColumnsListView.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/DrawingProcedures.h"
#include "session/calls/CallsServices.h"
#include "session/connection/ConnectionServices.h"
#include "settings/DBUserPreferences.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QColor WindowBaseOf(const QWidget* widget) {
    return widget->palette().color(QPalette::Base);
}

QColor CaptionColourOf(const TConsoleWindow& window, const char* caption) {
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(caption));
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}

// The operator's preferences for one test.
class TWindowTestPreferences {
public:
    TWindowTestPreferences() { G_DBUserPreferences = std::make_unique<TDBUserPreferences>(); }
    ~TWindowTestPreferences() { G_DBUserPreferences.reset(); }
    TDBUserPreferences* operator->() const { return G_DBUserPreferences.get(); }
};

class WindowColoursAndCursor : public ::testing::Test {
protected:
    TIdleWindowHandlers FHandlers;
    TConsoleWindow FWindow{FHandlers};
};

// The lists drawn in the info background take the branding colour as the window is made; lists and edits
// in other colours keep theirs, and the queued calls' caption, opaque for its changing count, stays so.
TEST_F(WindowColoursAndCursor, InfoBackgroundListsTakeTheBrandingColourWhenTheWindowIsMade) {
    const QColor info = FWindow.palette().color(QPalette::ToolTipBase);
    ASSERT_NE(info, G_BrandingBackColour);
    for (const char* list : {"CallHistoryList", "DirectoryListView"}) {
        const auto* widget = FWindow.findChild<QWidget*>(QString::fromLatin1(list));
        ASSERT_NE(widget, nullptr) << list;
        EXPECT_EQ(WindowBaseOf(widget), G_BrandingBackColour) << list;
    }
    const QColor windowBase = FWindow.palette().color(QPalette::Base);
    EXPECT_EQ(WindowBaseOf(FWindow.Part(QStringLiteral("InternalDialingBox"))), windowBase);
    EXPECT_EQ(WindowBaseOf(FWindow.Part(QStringLiteral("SpeedDialListView"))), windowBase);
    const auto* queuedCaption = FWindow.findChild<QLabel*>(QStringLiteral("CallsAreaBasePanelCaption"));
    ASSERT_NE(queuedCaption, nullptr);
    EXPECT_TRUE(queuedCaption->autoFillBackground());
}

// The connections' and the agent status's cursor calls reach the application's cursor while the window
// exists, and nothing afterwards.
TEST(WindowCursorService, SessionCursorCallsReachTheWindowWhileItExists) {
    {
        TIdleWindowHandlers handlers;
        TConsoleWindow window(handlers);
        GP_Service<IConnectionWindow>().MouseOff();
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        GP_Service<IConnectionWindow>().MouseOn();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

        GP_Service<IConnectionWindow>().MouseOff();
        GP_Service<ICallsWindow>().MouseOn(); // the agent's status changed
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(GP_FindService<IConnectionWindow>(), nullptr);
    GP_Service<IConnectionWindow>().MouseOff();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// With the preference on, the section that has the focus shows its captions in the operator's colour and
// the one it left goes back to the window text colour; without it nothing takes the colour.
TEST_F(WindowColoursAndCursor, SectionCaptionsFollowTheFocus) {
    const TWindowTestPreferences preferences;
    preferences->ChangeSelectedSectionColour = true;
    preferences->SelectedSectionColour = 0x0000FF; // red
    const QColor red(Qt::red);
    const QColor windowText = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    FWindow.show();
    FWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    auto* progress =
        qobject_cast<TEnhancedColumnsListView*>(FWindow.Part(QStringLiteral("CallProgressListView")));
    ASSERT_NE(progress, nullptr);

    progress->setFocus();
    EXPECT_EQ(progress->HeaderFontColor(), red);
    EXPECT_EQ(CaptionColourOf(FWindow, "HoldQueueListPanelCaption"), red);
    EXPECT_NE(CaptionColourOf(FWindow, "QueueListPanelCaption"), red);
    // The panel's dock title shows it; the list inside keeps its text colour.
    EXPECT_EQ(FWindow.Part(QStringLiteral("HoldQueueListPanel"))->palette().color(QPalette::WindowText), red);
    EXPECT_NE(FWindow.Part(QStringLiteral("CallProgressListView"))->palette().color(QPalette::WindowText),
              red);

    FWindow.Part(QStringLiteral("QueuesListBox"))->setFocus();
    EXPECT_EQ(progress->HeaderFontColor(), windowText);
    EXPECT_EQ(CaptionColourOf(FWindow, "HoldQueueListPanelCaption"), windowText);
    EXPECT_EQ(CaptionColourOf(FWindow, "QueueListPanelCaption"), red);

    const struct {
        const char* Section;
        const char* Caption;
    } sections[] = {{"CurrentCallList", "ActiveCallsToolbarPanelCaption"},
                    {"CallList", "CallsAreaBasePanelCaption"},
                    {"SpeedDialListView", "SpeedDialPanelCaption"}};
    for (const auto& section : sections) {
        FWindow.Part(QString::fromLatin1(section.Section))->setFocus();
        EXPECT_EQ(CaptionColourOf(FWindow, section.Caption), red) << section.Section;
    }

    preferences->ChangeSelectedSectionColour = false;
    progress->setFocus();
    EXPECT_EQ(CaptionColourOf(FWindow, "HoldQueueListPanelCaption"), windowText);
    EXPECT_EQ(CaptionColourOf(FWindow, "SpeedDialPanelCaption"), windowText) << "the section left";
}

} // namespace
