// The width a dock needs to show its caption whole: it follows the caption's text and the dock's font
// however often it was measured before, and a shown part of the panel may ask for more.

#include "console_window/DockCaptions.h"

#include <QDockWidget>
#include <QFontMetrics>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(DockCaptionWidth, FollowsTheCaptionTheFontAndAShownPartsWholeWidth) {
    QMainWindow window;
    auto* dock = new QDockWidget(QStringLiteral("Queues"), &window);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* part = new QWidget(content);
    layout->addWidget(part);
    dock->setWidget(content);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // What the title bar leaves around the text stays; the text's own width is what changes below.
    const auto advance = [&](const QString& text) {
        return QFontMetrics(dock->font()).horizontalAdvance(text);
    };
    const int around = GP_DockCaptionWidth(*dock) - advance(QStringLiteral("Queues"));
    struct Case {
        QString Caption;
        int PointSize;
    };
    const int base = dock->font().pointSize();
    const Case cases[] = {
        {QStringLiteral("Queues and their calls waiting"), base},
        {QStringLiteral("Queues"), base},
        {QStringLiteral("Queues"), base * 2},
        {QStringLiteral("Queues and their calls waiting"), base * 2},
        {QStringLiteral("Queues and their calls waiting"), base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption.toStdString() + " at " + std::to_string(c.PointSize));
        dock->setWindowTitle(c.Caption);
        QFont font = dock->font();
        font.setPointSize(c.PointSize);
        dock->setFont(font);
        // Measured twice: the second answer is the first.
        EXPECT_EQ(GP_DockCaptionWidth(*dock), advance(c.Caption) + around);
        EXPECT_EQ(GP_DockCaptionWidth(*dock), advance(c.Caption) + around);
    }

    // A shown part that needs a width to show its own captions asks for it, with the room the dock keeps
    // around it; hidden, it asks for nothing.
    const int caption = GP_DockCaptionWidth(*dock);
    part->setProperty("wholeWidth", caption + 300);
    EXPECT_EQ(GP_DockCaptionWidth(*dock), caption + 300 + dock->width() - part->width());
    part->hide();
    EXPECT_EQ(GP_DockCaptionWidth(*dock), caption);
}

} // namespace
