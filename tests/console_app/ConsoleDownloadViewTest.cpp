// The session's registered view of the processed download: the one registration reaches the front end's
// own views (the window's panels) as well as the headless console's printed administrator message.

#include "console_session/ConsoleDownloadView.h"

#include "console_session/ConsoleLines.h"
#include "core/ServiceRegistry.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

class TDownloadViewLines final : public IConsoleLines {
public:
    void Print(const QString& line) const override { Lines << line; }
    mutable QStringList Lines;
};

// A front end's views, each call recorded.
class TFrontEndViews final : public IDownloadView::TAbsent {
public:
    void CreateDirectoryFrames() override { Calls << "CreateFrames"; }
    void ShowAdministratorMessage(const QString& text) override { Calls << "Message(" + text + ")"; }
    int32_t SpeedDialSortColumn() override { return 27; }
    bool DestroyFrame(const QString& groupRef, bool& notOwned) override {
        Calls << "DestroyFrame(" + groupRef + ")";
        notOwned = true;
        return true;
    }
    QStringList Calls;
};

TEST(ConsoleDownloadView, TheRegisteredViewHandsEveryCallToTheFrontEndAttachedToIt) {
    TDownloadViewLines lines;
    TFrontEndViews window;
    {
        TConsoleDownloadView view(lines);
        ASSERT_EQ(GP_FindService<IDownloadView>(), &view);

        // Nothing attached: the headless console's answers.
        GP_Service<IDownloadView>().CreateDirectoryFrames();
        GP_Service<IDownloadView>().ShowAdministratorMessage(QStringLiteral("Closed at noon"));
        bool notOwned = false;
        EXPECT_FALSE(GP_Service<IDownloadView>().DestroyFrame(QStringLiteral("PDG1"), notOwned));
        EXPECT_EQ(GP_Service<IDownloadView>().SpeedDialSortColumn(), 0);
        EXPECT_EQ(lines.Lines, QStringList{QStringLiteral("administrator message: Closed at noon")});

        // The front end attached after the start: every call reaches it, answers included.
        view.SetFrontEnd(&window);
        GP_Service<IDownloadView>().CreateDirectoryFrames();
        GP_Service<IDownloadView>().ShowAdministratorMessage(QStringLiteral("Open again"));
        EXPECT_TRUE(GP_Service<IDownloadView>().DestroyFrame(QStringLiteral("PDG1"), notOwned));
        EXPECT_TRUE(notOwned);
        EXPECT_EQ(GP_Service<IDownloadView>().SpeedDialSortColumn(), 27);
        EXPECT_EQ(window.Calls,
                  (QStringList{QStringLiteral("CreateFrames"), QStringLiteral("Message(Open again)"),
                               QStringLiteral("DestroyFrame(PDG1)")}));
        EXPECT_EQ(lines.Lines.size(), 2) << "the message is printed as well";

        // Let go before the front end goes.
        view.SetFrontEnd(nullptr);
        GP_Service<IDownloadView>().CreateDirectoryFrames();
        EXPECT_EQ(window.Calls.size(), 3);
    }
    EXPECT_EQ(GP_FindService<IDownloadView>(), nullptr);

    // A front end given at the making is reached from the first call.
    TConsoleDownloadView view(lines, &window);
    GP_Service<IDownloadView>().CreateDirectoryFrames();
    EXPECT_EQ(window.Calls.size(), 4);
}

} // namespace
