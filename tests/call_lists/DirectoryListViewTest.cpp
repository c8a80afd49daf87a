// The directory list's vertical scroll bar as searches change the number of rows: drawn again whenever its
// slider changes length or place, and left as it stands while a long list only changes length. The list's
// model as an item model: a flat table of the rows and columns it shows, whatever it is asked.

#include "call_lists/DirectoryListView.h"
#include "core/CustomSearchList.h"
#include "platform/Messages.h"

#include <QAbstractItemModelTester>
#include <QEvent>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kWaitMs = 30000;

// Counts the paint events of one widget.
class TPaintCount : public QObject {
public:
    explicit TPaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Count;
        return false;
    }
};

TEST(DirectoryListScrollBar, DrawnAgainOnlyWhenItsSliderChanges) {
    TDirectoryListView view;
    view.Model().SetColumns({TListColumn{}});
    view.resize(300, 220);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Rows without contacts: the rows' look is not what is looked at.
    TCustomSearchList list;
    QScrollBar* bar = view.verticalScrollBar();
    TPaintCount barPaints(bar);
    TPaintCount listPaints(view.viewport());

    // Rows laid out and the list drawn: whatever the bar asked for is drawn in the same pass as the list.
    const auto showRows = [&](int32_t rows) {
        const int maximumBefore = bar->maximum();
        view.Model().ShowList(&list, rows, false);
        ASSERT_TRUE(platform::pumpUntil([&] { return bar->maximum() != maximumBefore; }, kWaitMs));
        for (int pass = 0; pass < 2; ++pass) {
            const int listBefore = listPaints.Count;
            view.viewport()->update();
            ASSERT_TRUE(platform::pumpUntil([&] { return listPaints.Count > listBefore; }, kWaitMs));
        }
    };
    showRows(1000);
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(barPaints.Count, 0);

    // Each step shows that many rows; the bar is drawn again or not. A thousand rows and more keep the
    // slider at its least length at the top.
    const struct {
        int32_t Rows;
        bool Drawn;
    } steps[] = {
        {900, false}, {30, true}, {40, true}, {3000, true}, {2000, false}, {2001, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Rows);
        const int barBefore = barPaints.Count;
        showRows(step.Rows);
        EXPECT_EQ(barPaints.Count > barBefore, step.Drawn);
    }
}

// The item model tester's complaints, kept while a test runs.
QStringList G_ModelComplaints;

void KeepModelComplaint(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && text.contains(QStringLiteral("FAIL"))) G_ModelComplaints << text;
}

TEST(DirectoryListModel, AnswersAsAFlatTableOfTheRowsAndColumnsShown) {
    G_ModelComplaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepModelComplaint);
    TDirectoryListModel model;
    {
        // The tester checks every answer of the model after each change, over all rows and columns.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.SetColumns({TListColumn{}, TListColumn{}, TListColumn{}});
        TCustomSearchList list; // rows without contacts: only the table's shape is looked at
        for (const int32_t rows : {5, 0, 2, 40}) {
            SCOPED_TRACE(rows);
            model.ShowList(&list, rows, false);
            model.SetShownDescending(!model.ShownDescending());
            const struct {
                int Row, Column;
                bool Valid;
            } asked[] = {{0, 0, rows > 0}, {rows - 1, 2, rows > 0}, {rows, 0, false},
                         {-1, 0, false},   {0, 3, false},           {0, -1, false}};
            for (const auto& ask : asked) {
                const QModelIndex index = model.index(ask.Row, ask.Column);
                EXPECT_EQ(index.isValid(), ask.Valid) << ask.Row << "," << ask.Column;
                if (!index.isValid()) continue;
                EXPECT_EQ(index.row(), ask.Row);
                EXPECT_EQ(index.column(), ask.Column);
                // A row never has rows under it.
                EXPECT_FALSE(model.index(0, 0, index).isValid());
                EXPECT_FALSE(static_cast<const QAbstractItemModel&>(model).hasChildren(index));
                EXPECT_TRUE(model.flags(index).testFlag(Qt::ItemNeverHasChildren));
            }
        }
        model.ShowList(nullptr, 7, false);
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_FALSE(model.index(0, 0).isValid());
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(G_ModelComplaints.isEmpty()) << G_ModelComplaints.join('\n').toStdString();
}

} // namespace
