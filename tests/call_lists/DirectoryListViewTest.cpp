// The directory list's vertical scroll bar as searches change the number of rows: drawn again whenever its
// slider changes length or place, and left as it stands while a long list only changes length. The list's
// model as an item model: a flat table of the rows and columns it shows, whatever it is asked. The list
// itself as searches replace its rows: only the rows whose look changed are drawn again, the header is
// left alone, rows sit where their index puts them, and the keys move the chosen row.

#include "call_lists/DirectoryListView.h"
#include "call_lists/DrawingStyle.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "core/CustomSearchList.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "session/contacts/ContactRows.h"
#include "session/model/DisplayColumn.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kWaitMs = 30000;

// Counts the paint events of one widget and gathers the region they drew.
class TPaintCount : public QObject {
public:
    explicit TPaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;
    QRegion Drawn;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++Count;
            Drawn += static_cast<QPaintEvent*>(event)->region();
        }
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
        // The bar pages by the rows that fit whole and scrolls as far as the last page.
        const int fit = std::max(1, view.viewport()->height() / view.RowHeight());
        EXPECT_EQ(bar->pageStep(), fit);
        EXPECT_EQ(bar->maximum(), step.Rows - fit);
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

// A shown list of contacts with a last-name column, drawn by the console's style.
class DirectoryListView : public ::testing::Test {
protected:
    void SetUp() override {
        G_AppDrawingStyle =
            std::make_unique<TAppDrawingStyle>(&TKeldryDrawingStyle::Create, QApplication::font(), 16);
        View.Model().SetColumns({TListColumn{&LastName, nullptr, 150}});
        View.resize(300, 700);
        View.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
    }
    void TearDown() override { G_AppDrawingStyle.reset(); }

    // A contact of that name.
    TCustomContactRepository* Contact(const QString& name) {
        auto contact = std::make_unique<TContactRepository>(QStringLiteral("REF-") + name);
        contact->SetField(cfLastName, name);
        Contacts.push_back(std::move(contact));
        return Contacts.back().get();
    }
    // A result list of those contacts, in that order.
    TCustomSearchList& Result(const std::vector<TCustomContactRepository*>& rows) {
        Results.push_back(std::make_unique<TCustomSearchList>());
        for (size_t i = 0; i < rows.size(); ++i)
            Results.back()->Add(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')), rows[i]);
        return *Results.back();
    }
    // Shows the list, then asks for the marker row to be drawn, so that one paint is sure to follow:
    // the region drawn from then on is what the list asked for and the marker.
    QRegion ShowAndDraw(const TCustomSearchList& list, int32_t markerRow) {
        const int before = ListPaints.Count;
        ListPaints.Drawn = QRegion();
        HeaderPaints.Count = 0;
        View.Model().ShowList(&list, list.GetCount(), false);
        View.viewport()->update(View.RowRect(markerRow));
        EXPECT_TRUE(platform::pumpUntil([&] { return ListPaints.Count > before; }, kWaitMs));
        return ListPaints.Drawn;
    }
    // Has what the list asked for drawn (a paint is sure to follow: the marker row is asked for too).
    void DrawAsked(int32_t markerRow) {
        const int before = ListPaints.Count;
        View.viewport()->update(View.RowRect(markerRow));
        EXPECT_TRUE(platform::pumpUntil([&] { return ListPaints.Count > before; }, kWaitMs));
    }
    // The rows in view that the region draws.
    std::vector<int32_t> RowsDrawn(const QRegion& drawn) const {
        std::vector<int32_t> rows;
        for (int32_t row = 0; View.RowRect(row).top() < View.viewport()->height(); ++row)
            if (drawn.intersects(View.RowRect(row))) rows.push_back(row);
        return rows;
    }

    TStringConstantsForm Messages{nullptr}; // the columns' captions
    TDisplayColumn LastName{0, true, QString(), QStringLiteral("LastName"), strLAST_NAME_TEXT};
    std::vector<std::unique_ptr<TCustomContactRepository>> Contacts;
    std::vector<std::unique_ptr<TCustomSearchList>> Results;
    TDirectoryListView View;
    TPaintCount ListPaints{View.viewport()};
    TPaintCount HeaderPaints{View.header()->viewport()};
};

TEST_F(DirectoryListView, ANewResultDrawsOnlyTheRowsWhoseLookChanged) {
    std::vector<TCustomContactRepository*> names;
    for (const char* name : {"Abbot", "Adams", "Allen", "Baker", "Brown", "Clark", "Davis", "Evans"})
        names.push_back(Contact(QString::fromLatin1(name)));
    ASSERT_GE(View.viewport()->height(), 8 * View.RowHeight()) << "every row in view";
    ShowAndDraw(Result(names), 0);
    const int32_t marker = 10; // a row past the last, drawn empty

    const struct {
        const char* Case;
        std::vector<int> Rows;             // the contacts shown, by index into names
        int32_t FirstChanged, LastChanged; // the rows to be drawn again; first > last: none
    } steps[] = {
        {"the same rows", {0, 1, 2, 3, 4, 5, 6, 7}, 0, -1},
        {"a row gone from the middle", {0, 1, 2, 4, 5, 6, 7}, 3, 7},
        {"fewer rows, those left the same", {0, 1, 2}, 3, 6},
        {"another first row", {5, 1, 2}, 0, 0},
        {"more rows", {5, 1, 2, 3, 4}, 3, 4},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Case);
        std::vector<TCustomContactRepository*> rows;
        for (const int i : step.Rows)
            rows.push_back(names[size_t(i)]);
        std::vector<int32_t> expected;
        for (int32_t row = step.FirstChanged; row <= step.LastChanged; ++row)
            expected.push_back(row);
        expected.push_back(marker);
        EXPECT_EQ(RowsDrawn(ShowAndDraw(Result(rows), marker)), expected);
        // The header shows the columns, which stayed.
        EXPECT_EQ(HeaderPaints.Count, 0);
    }

    // A contact's text changed under a row: that row is drawn again with the next result, though the
    // contact is the same.
    names[1]->SetField(cfLastName, QStringLiteral("Adamson"));
    EXPECT_EQ(RowsDrawn(ShowAndDraw(Result({names[5], names[1], names[2], names[3], names[4]}), marker)),
              (std::vector<int32_t>{1, marker}));

    // A new column set is the header's business.
    View.Model().SetColumns({TListColumn{&LastName, nullptr, 150}, TListColumn{&LastName, nullptr, 80}});
    EXPECT_EQ(View.header()->count(), 2);
    EXPECT_TRUE(platform::pumpUntil([&] { return HeaderPaints.Count > 0; }, kWaitMs));
}

TEST_F(DirectoryListView, ARowShowingAnotherContactInTheSameFrameIsDrawnOnlyAcrossItsCells) {
    std::vector<TCustomContactRepository*> names;
    for (const char* name : {"Abbot", "Adams", "Allen", "Baker"})
        names.push_back(Contact(QString::fromLatin1(name)));
    ShowAndDraw(Result(names), 0);
    const int32_t marker = 10;
    // Past the cells (texts only here) the panel is the same for any contact.
    const int32_t cellsEnd = View.header()->length();
    ASSERT_LT(cellsEnd, View.viewport()->width() - 10) << "the row runs on past its cells";
    const auto drawnPastCells = [&](const QRegion& drawn, int32_t row) {
        const QRect rect = View.RowRect(row);
        return drawn.intersects(QRect(cellsEnd, rect.top(), rect.right() - cellsEnd, rect.height()));
    };

    // Other contacts in rows 1 and 2: their cells only.
    QRegion drawn = ShowAndDraw(Result({names[0], names[2], names[1], names[3]}), marker);
    EXPECT_EQ(RowsDrawn(drawn), (std::vector<int32_t>{1, 2, marker}));
    EXPECT_FALSE(drawnPastCells(drawn, 1));
    EXPECT_FALSE(drawnPastCells(drawn, 2));

    // The chosen row let go by a new result: the whole row, its frame changed; a row that only shows
    // another contact, its cells.
    View.SelectRow(0);
    DrawAsked(marker);
    drawn = ShowAndDraw(Result({names[3], names[2], names[1], names[0]}), marker);
    EXPECT_TRUE((QRegion(View.RowRect(0)) - drawn).isEmpty());
    EXPECT_TRUE(drawnPastCells(drawn, 0));
    EXPECT_FALSE(drawnPastCells(drawn, 3));
}

// Another contact that shows some of the same cells (a last name, a first name) draws again only the
// columns whose cells changed, with a column margin to spare on either side; the list then shows what a
// paint of the whole list shows.
TEST_F(DirectoryListView, AnotherContactDrawsOnlyTheColumnsWhoseCellsChanged) {
    TDisplayColumn firstName{0, true, QString(), QStringLiteral("FirstName"), strFIRST_NAME_TEXT};
    View.Model().SetColumns({TListColumn{&LastName, nullptr, 120}, TListColumn{&firstName, nullptr, 100}});
    const auto person = [&](const char* last, const char* first) {
        TCustomContactRepository* contact = Contact(QString::fromLatin1(last));
        contact->SetField(cfFirstName, QString::fromLatin1(first));
        return contact;
    };
    TCustomContactRepository* walkerAoife = person("Walker", "Aoife");
    TCustomContactRepository* walkerBram = person("Walker", "Bram");
    TCustomContactRepository* youngBram = person("Young", "Bram");
    TCustomContactRepository* youngDev = person("Young", "Dev");
    ShowAndDraw(Result({walkerAoife, youngBram, youngDev}), 0);
    const int32_t marker = 10;
    // A column's inside in a row, short of the margins either side, where the header shows it.
    const auto column = [&](int32_t row, int32_t logical) {
        const QRect rect = View.RowRect(row);
        return QRect(View.header()->sectionViewportPosition(logical) + kColumnMargin + 1, rect.top(),
                     View.header()->sectionSize(logical) - 2 * kColumnMargin - 2, rect.height());
    };
    const QRegion drawn = ShowAndDraw(Result({walkerBram, youngDev, youngBram}), marker);
    EXPECT_EQ(RowsDrawn(drawn), (std::vector<int32_t>{0, 1, 2, marker}));
    // Row 0 kept its last name, rows 1 and 2 theirs; row 1 and 2 swapped first names.
    for (const int32_t row : {0, 1, 2}) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(drawn.intersects(column(row, 0)));
        EXPECT_TRUE((QRegion(column(row, 1)) - drawn).isEmpty());
    }
    // Another last name, the same first name: the last name's column.
    const QRegion lastName = ShowAndDraw(Result({youngBram, youngDev, youngBram}), marker);
    EXPECT_TRUE((QRegion(column(0, 0)) - lastName).isEmpty());
    EXPECT_FALSE(lastName.intersects(column(0, 1)));
    EXPECT_FALSE(lastName.intersects(View.RowRect(1)));

    // What the window shows after the parts drawn is what a paint of the whole list shows.
    QScreen* screen = View.screen();
    const QImage parts = screen->grabWindow(View.winId()).toImage();
    DrawAsked(marker);
    const int before = ListPaints.Count;
    View.viewport()->update();
    ASSERT_TRUE(platform::pumpUntil([&] { return ListPaints.Count > before; }, kWaitMs));
    EXPECT_EQ(parts, screen->grabWindow(View.winId()).toImage());
}

TEST_F(DirectoryListView, ANewResultAndTheRowChosenInItAreDrawnAsTheyStandAtTheEnd) {
    std::vector<TCustomContactRepository*> names;
    for (const char* name : {"Abbot", "Adams", "Allen", "Baker", "Brown"})
        names.push_back(Contact(QString::fromLatin1(name)));
    const int32_t marker = 10;
    ShowAndDraw(Result(names), 0);
    View.SelectRow(0);
    DrawAsked(marker);
    // A result replaces the rows and a row is chosen in it, as the directory shows each result.
    const auto showChosen = [&](const std::vector<int>& shown, int32_t chosen) {
        std::vector<TCustomContactRepository*> rows;
        for (const int i : shown)
            rows.push_back(names[size_t(i)]);
        TCustomSearchList& list = Result(rows);
        const int before = ListPaints.Count;
        ListPaints.Drawn = QRegion();
        {
            const TDirectoryListView::TRowsChange change(View);
            View.Model().ShowList(&list, list.GetCount(), false);
            View.SelectRow(chosen);
        }
        View.viewport()->update(View.RowRect(marker));
        EXPECT_TRUE(platform::pumpUntil([&] { return ListPaints.Count > before; }, kWaitMs));
        return ListPaints.Drawn;
    };
    const int32_t cellsEnd = View.header()->length();
    ASSERT_LT(cellsEnd, View.viewport()->width() - 10) << "the row runs on past its cells";

    // The same first contact chosen again: the row is not drawn at all, as it looks as it did (the
    // current cell given with it shows nothing of its own); the rows after it that changed are.
    QRegion drawn = showChosen({0, 2, 1}, 0);
    EXPECT_EQ(View.SelectedRow(), 0);
    EXPECT_EQ(RowsDrawn(drawn), (std::vector<int32_t>{1, 2, 3, 4, marker}));

    // Another row chosen: the one let go and the one chosen are drawn across.
    drawn = showChosen({0, 2, 1}, 1);
    EXPECT_EQ(View.SelectedRow(), 1);
    EXPECT_TRUE((QRegion(View.RowRect(0)) - drawn).isEmpty());
    EXPECT_TRUE((QRegion(View.RowRect(1)) - drawn).isEmpty());

    // None chosen in the new result: the chosen row goes, drawn across.
    drawn = showChosen({4, 3}, -1);
    EXPECT_EQ(View.SelectedRow(), -1);
    EXPECT_TRUE((QRegion(View.RowRect(1)) - drawn).isEmpty());
}

TEST_F(DirectoryListView, RowsSitWhereTheirIndexPutsThemAndTheChosenRowIsDrawnAcross) {
    std::vector<TCustomContactRepository*> names;
    for (int i = 0; i < 200; ++i)
        names.push_back(Contact(QStringLiteral("Name%1").arg(i, 3, 10, QLatin1Char('0'))));
    ShowAndDraw(Result(names), 0);
    const int32_t height = View.RowHeight();
    for (const int32_t top : {0, 7, 150}) {
        SCOPED_TRACE(top);
        View.verticalScrollBar()->setValue(top);
        for (const int32_t row : {top, top + 2}) {
            EXPECT_EQ(View.RowRect(row).top(), (row - top) * height);
            EXPECT_EQ(View.visualRect(View.Model().index(row, 0)).top(), (row - top) * height);
            EXPECT_EQ(View.indexAt(QPoint(5, (row - top) * height + height / 2)).row(), row);
        }
    }
    // A row chosen is drawn across the viewport, past the last column.
    View.scrollToTop();
    const int before = ListPaints.Count;
    ListPaints.Drawn = QRegion();
    View.SelectRow(3);
    ASSERT_TRUE(platform::pumpUntil([&] { return ListPaints.Count > before; }, kWaitMs));
    EXPECT_TRUE((QRegion(View.RowRect(3)) - ListPaints.Drawn).isEmpty());
    EXPECT_GT(View.viewport()->width(), View.header()->length());
}

// Results of more rows and of fewer, as a search narrows and widens: the rows' header counts them all, so
// that each sits where its index puts it and the scroll bar reaches the last; the list keeps its place
// while the result still reaches it.
TEST_F(DirectoryListView, EveryRowOfEachResultSitsWhereItsIndexPutsIt) {
    std::vector<TCustomContactRepository*> names;
    for (int i = 0; i < 300; ++i)
        names.push_back(Contact(QStringLiteral("Name%1").arg(i, 3, 10, QLatin1Char('0'))));
    const int32_t height = View.RowHeight();
    const int32_t fit = View.viewport()->height() / height;
    ASSERT_GT(fit, 2);
    const struct {
        int32_t Rows;
        int32_t Top; // the first row in view asked for before the next result
    } results[] = {{300, 250}, {280, 250}, {120, 40}, {fit + 1, 1}, {1, 0},
                   {0, 0},     {60, 20},   {300, 0},  {2, 0}};
    int32_t top = 0;
    for (const auto& result : results) {
        SCOPED_TRACE(result.Rows);
        const std::vector<TCustomContactRepository*> rows(names.begin(), names.begin() + result.Rows);
        ShowAndDraw(Result(rows), 0);
        const QHeaderView* header = View.verticalHeader();
        EXPECT_EQ(header->count(), result.Rows);
        EXPECT_EQ(header->length(), result.Rows * height);
        QScrollBar* bar = View.verticalScrollBar();
        EXPECT_EQ(bar->maximum() > 0, result.Rows > fit);
        EXPECT_EQ(bar->value(), std::min(top, bar->maximum()));
        // Scrolled to the end, the last row is in view, where the table finds it.
        bar->setValue(bar->maximum());
        if (result.Rows > 0) {
            const int32_t row = result.Rows - 1;
            const QRect rect = View.RowRect(row);
            EXPECT_GE(rect.top(), 0);
            EXPECT_LE(rect.bottom(), View.viewport()->height());
            EXPECT_EQ(View.visualRect(View.Model().index(row, 0)).top(), rect.top());
            EXPECT_EQ(View.indexAt(QPoint(5, rect.center().y())).row(), row);
            EXPECT_FALSE(View.indexAt(QPoint(5, rect.bottom() + height / 2)).isValid());
        }
        bar->setValue(result.Top);
        top = bar->value();
    }
}

TEST_F(DirectoryListView, KeysMoveTheChosenRowAndScrollTheColumns) {
    std::vector<TCustomContactRepository*> names;
    for (int i = 0; i < 60; ++i)
        names.push_back(Contact(QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0'))));
    View.Model().SetColumns({TListColumn{&LastName, nullptr, 250}, TListColumn{&LastName, nullptr, 250}});
    View.ApplyColumns();
    ShowAndDraw(Result(names), 0);
    View.setFocus();
    View.SelectRow(5);
    const struct {
        Qt::Key Key;
        int32_t Row;
        bool Scrolled; // the columns scrolled from the left edge
    } keys[] = {
        {Qt::Key_Down, 6, false}, {Qt::Key_Up, 5, false},   {Qt::Key_End, 59, false},
        {Qt::Key_Home, 0, false}, {Qt::Key_Right, 0, true}, {Qt::Key_Left, 0, false},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.Key);
        QTest::keyClick(View.viewport(), key.Key);
        EXPECT_EQ(View.SelectedRow(), key.Row);
        EXPECT_EQ(View.horizontalScrollBar()->value() > 0, key.Scrolled);
    }
}

TEST(DirectoryListModel, FindsTheContactsRowNearestTheOneGiven) {
    TDirectoryListModel model;
    model.SetColumns({TListColumn{}});
    TContactRepository twice(QStringLiteral("TWICE"));
    TContactRepository once(QStringLiteral("ONCE"));
    TContactRepository other(QStringLiteral("OTHER"));
    TCustomSearchList list;
    // TWICE at rows 2 and 8, ONCE at row 5.
    for (int row = 0; row < 10; ++row)
        list.Add(QStringLiteral("%1").arg(row, 2, 10, QLatin1Char('0')), row == 2 || row == 8 ? &twice
                                                                         : row == 5           ? &once
                                                                                              : &other);
    model.ShowList(&list, list.GetCount(), false);
    const struct {
        const char* Ref;
        int32_t Near, Row;
    } cases[] = {
        {"TWICE", 0, 2},  {"TWICE", 4, 2}, {"TWICE", 6, 8}, {"TWICE", 9, 8}, {"TWICE", -3, 2},
        {"TWICE", 40, 8}, {"ONCE", 0, 5},  {"ONCE", 9, 5},  {"GONE", 5, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model.NearestRowOfContact(QString::fromLatin1(c.Ref), c.Near), c.Row)
            << c.Ref << " near " << c.Near;
    model.ShowList(nullptr, 0, false);
    EXPECT_EQ(model.NearestRowOfContact(QStringLiteral("ONCE"), 0), -1);
}

} // namespace
