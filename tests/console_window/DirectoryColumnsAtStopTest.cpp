// The directory tab's list shows display columns that the session owns: while the session stops (its
// threads end with the main thread's events flowing, so posted layouts and paints run) the list must not
// read a column the session freed.

#include "ReadyOperatorWindow.h"

#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "platform/Messages.h"
#include "session/core/ConsoleCore.h"

#include <QHeaderView>

namespace {

class DirectoryColumnsAtStop : public windowtest::ReadyOperatorWindow {};

// The core's message window goes after the downloaded lists (and their column catalogue): what runs then
// is what a layout posted while the session stops would meet. The header is read and laid out there.
TEST_F(DirectoryColumnsAtStop, TheHeaderReadWhileTheSessionStopsFindsNoFreedColumn) {
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TDirectoryListView& list = Window().DirectoryArea().MainFrame()->ListView();
    ASSERT_TRUE(platform::pumpUntil([&] { return list.model()->columnCount() > 0; }, windowtest::kStepWaitMs))
        << "the logged-in tab shows its columns";

    int columnsSeen = -1;
    QObject::connect(FSession->Core()->MainWindow(), &QObject::destroyed, [&] {
        QAbstractItemModel& model = *list.model();
        columnsSeen = model.columnCount();
        for (int section = 0; section < model.columnCount(); ++section) {
            (void)model.headerData(section, Qt::Horizontal, Qt::DisplayRole);
            (void)model.headerData(section, Qt::Horizontal, Qt::ToolTipRole);
        }
        list.header()->updateGeometry();
        (void)list.header()->sizeHint();
    });
    FSession.reset();
    EXPECT_EQ(columnsSeen, 0) << "the list let go of the session's columns before they went";
}

} // namespace
