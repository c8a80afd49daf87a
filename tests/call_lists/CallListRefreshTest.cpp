// What the lists show after a change: the caller's texts of a held row, the call-progress columns after
// a font-size step, a scroll bar that redraws only its slider when only its range moved, and queue rows
// composed once per look.

#include "call_handling/HeldCallDisplay.h"
#include "call_lists/CallListDrawing.h"
#include "call_lists/CallListModels.h"
#include "call_lists/EnhancedColumnsListView.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"
#include "support/WidgetPictures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

// ---- The caller's texts of a held row -----------------------------------------------------------------

struct HeldTextsCase {
    const char* Label;
    bool NameResolving;
    const char* Name;
    const char* Company;
    int32_t Origin; // 1 internal
    const char* NameText;
    const char* CompanyText;
    const char* CallForName;
};

TEST(HeldRowTexts, CallerNumberNameAndCompanyFollowTheNameRight) {
    const TStringConstantsForm messages(nullptr);
    const HeldTextsCase cases[] = {
        {"name and company", true, "Amelia Hartwell", "Harbour Freight", 0, "Amelia Hartwell",
         "Harbour Freight", "Front Desk"},
        {"company alone moves up", true, "", "Harbour Freight", 0, "Harbour Freight", "", "Front Desk"},
        {"no contact: external", true, "", "", 0, "External", "", "Front Desk"},
        {"no contact: internal", true, "", "", 1, "Internal", "", "Front Desk"},
        {"no right: no names", false, "Amelia Hartwell", "Harbour Freight", 0, "External", "", "2000"},
    };
    for (const HeldTextsCase& c : cases) {
        TServiceQCall call;
        call.PartyDetails->CLI->SetDetails(QStringLiteral("01632960001"), QString::fromLatin1(c.Name));
        call.PartyDetails->CLI->Company = QString::fromLatin1(c.Company);
        call.PartyDetails->CLI->IsEmpty = false;
        call.Origin = c.Origin;
        call.CallForName = QStringLiteral("Front Desk");
        call.CallForExt = QStringLiteral("2000");
        TCallerTextFacts facts;
        facts.NameResolving = c.NameResolving;
        GP_SetHeldCallDisplayTexts(call, facts);
        EXPECT_EQ(call.NumberText, QStringLiteral("01632960001")) << c.Label;
        EXPECT_EQ(call.NameText, QString::fromLatin1(c.NameText)) << c.Label;
        EXPECT_EQ(call.CompanyText, QString::fromLatin1(c.CompanyText)) << c.Label;
        EXPECT_EQ(call.CallForName, QString::fromLatin1(c.CallForName)) << c.Label;
    }
}

// The row is added or refreshed with the caller's texts already set.
class TextsAtRowChange final : public ICallProgressRows {
public:
    explicit TextsAtRowChange(const TCustomCallObject& call) : FCall(call) {}
    void UpdateHeldCallRow(int32_t, TCallRowMode mode) override {
        Seen.push_back({mode, FCall.NumberText, FCall.NameText});
    }
    struct TSeen {
        TCallRowMode Mode;
        QString Number, Name;
    };
    std::vector<TSeen> Seen;

private:
    const TCustomCallObject& FCall;
};

TEST(HeldRowTexts, HeldRowIsAddedAndRefreshedWithTheCallersTexts) {
    const TStringConstantsForm messages(nullptr);
    TServiceQCall call;
    call.CallID = 41;
    call.CallReason = QStringLiteral("Held");
    call.PartyDetails->CLI->SetDetails(QStringLiteral("01632960001"), QString());
    TextsAtRowChange rows(call);
    GP_UpdateHeldCallDisplay(&call, 0, rows);
    call.PartyDetails->CLI->SetDetails(QStringLiteral("01632960002"), QString());
    GP_UpdateHeldCallDisplay(&call, 2, rows);
    ASSERT_EQ(rows.Seen.size(), 2u);
    EXPECT_EQ(rows.Seen[0].Mode, crmAdd);
    EXPECT_EQ(rows.Seen[0].Number, QStringLiteral("01632960001"));
    EXPECT_EQ(rows.Seen[0].Name, strCO_EXTERNAL);
    EXPECT_EQ(rows.Seen[1].Mode, crmRefresh);
    EXPECT_EQ(rows.Seen[1].Number, QStringLiteral("01632960002"));
}

// ---- Call-progress columns after a font-size step ----------------------------------------------------

class RefreshNoCalls final : public ICallListSource {
public:
    TCustomCallObject* FindCall(TCallListKind, int32_t) const override { return nullptr; }
    TQueuesList* Queues() const override { return nullptr; }
    QString ServiceQueueRef() const override { return {}; }
};

class CallProgressColumns : public ::testing::Test {
protected:
    void SetUp() override {
        TQelDefaultAppSettings::Initialise(2);
        QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
        // The operator's widths just fit the captions in the small font.
        const QFontMetrics small(View.font());
        QelStartupCfg->HeldForColumnWidth = small.horizontalAdvance(strCALL_FOR_TEXT) + 2 * kColumnMargin;
        QelStartupCfg->HeldTimeColumnWidth = small.horizontalAdvance(strWAIT_TIME_TEXT) + 2 * kColumnMargin;
        QelStartupCfg->HeldCallFromColumnWidth =
            small.horizontalAdvance(strCALL_FROM_TEXT) + 2 * kColumnMargin;
        QelStartupCfg->HeldStatusColumnWidth = small.horizontalAdvance(strSTATUS_TEXT) + 2 * kColumnMargin;
        View.setModel(&Model);
        GP_SetupCallProgressColumns(View);
    }
    void TearDown() override { QelStartupCfg.reset(); }

    const TStringConstantsForm Messages{nullptr};
    RefreshNoCalls Source;
    TCallProgressModel Model{Source};
    TEnhancedColumnsListView View;
};

TEST_F(CallProgressColumns, CaptionsStayWholeAfterALargerFont) {
    QFont larger = View.font();
    larger.setPointSize(larger.pointSize() + 8);
    View.setFont(larger);
    GP_RefitCallProgressColumns(View);
    const QFontMetrics metrics(View.header()->font());
    for (int column = 1; column <= 4; ++column) {
        const QString caption = Model.headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(View.header()->sectionSize(column), metrics.horizontalAdvance(caption)) << column;
    }
}

// ---- The lists' scroll bar ---------------------------------------------------------------------------

// Keeps the region of every paint of the bar.
class RefreshPaintRegions final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion Painted;
};

class ListScrollBar : public ::testing::Test {
protected:
    void SetUp() override {
        // In a box that paints its background, as in the lists.
        Box.resize(16, 240);
        Box.setAutoFillBackground(true);
        Bar.setParent(&Box);
        Bar.setGeometry(Box.rect());
        Bar.setRange(0, 10);
        Bar.setPageStep(4);
        Bar.installEventFilter(&Regions);
        Box.show();
        // Shown once painted whole.
        for (int turn = 0; turn < 1000 && Regions.Painted.isEmpty(); ++turn)
            QApplication::processEvents();
        ASSERT_FALSE(Regions.Painted.isEmpty());
        // A second expose of the new window may follow the first paint.
        for (int turn = 0; turn < 50; ++turn)
            QApplication::processEvents();
    }
    // The bar after the change, and what was painted for it.
    QImage After(const std::function<void()>& change) {
        Regions.Painted = QRegion();
        change();
        QApplication::processEvents();
        Painted = Regions.Painted; // the grab paints the whole bar once more
        return Bar.grab().toImage();
    }
    // Pixels that differ between the two pictures and lie outside the painted region.
    int StaleOutside(const QImage& before, const QImage& after) const {
        int stale = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y) && !Painted.contains(QPoint(x, y))) ++stale;
        return stale;
    }

    QWidget Box;
    TListScrollBar Bar{Qt::Vertical};
    RefreshPaintRegions Regions;
    QRegion Painted;
};

TEST_F(ListScrollBar, ARangeChangeRedrawsTheSliderAlone) {
    const QImage before = Bar.grab().toImage();
    const QImage after = After([&] { Bar.setRange(0, 20); });
    EXPECT_NE(before, after);
    EXPECT_EQ(StaleOutside(before, after), 0);
    EXPECT_LT(Painted.boundingRect().height(), Bar.height());
}

TEST_F(ListScrollBar, ReachingAnEndRedrawsTheWholeBar) {
    const QImage before = Bar.grab().toImage();
    const QImage after = After([&] { Bar.setValue(10); });
    EXPECT_EQ(StaleOutside(before, after), 0);
    EXPECT_EQ(Painted.boundingRect(), Bar.rect());
}

// The bar's faces are drawn once and copied after: a face seen before shows as it was drawn, and one
// with the slider elsewhere shows it there.
TEST_F(ListScrollBar, AKeptFaceShowsOnlyTheSameBar) {
    const QImage first = Bar.grab().toImage();
    const QImage longer = After([&] { Bar.setRange(0, 20); });
    const QImage moved = After([&] { Bar.setValue(5); });
    EXPECT_NE(longer, first);
    EXPECT_NE(moved, longer);
    EXPECT_EQ(After([&] {
                  Bar.setValue(0);
                  Bar.setRange(0, 10);
              }),
              first);
    Bar.setEnabled(false);
    EXPECT_NE(Bar.grab().toImage(), first);
}

// In a box that fills its background with one colour, the bar fills it under itself and is painted alone,
// showing what the box and the bar paint together; over a box that no longer fills its background, the box
// paints under the bar again.
TEST_F(ListScrollBar, InAFilledBoxTheBarIsPaintedAloneAsOverTheBox) {
    RefreshPaintRegions box;
    Box.installEventFilter(&box);
    const auto blank = [&] { return testsupport::BlankPicture(Bar); };
    const auto shown = [&] { return testsupport::PictureOnScreen(Box, Bar.geometry()); };
    // What Qt paints there, drawn at once: the box, then the bar over it as any widget that leaves its
    // background to its box.
    const auto asQtPaintsIt = [&] {
        QImage image = blank();
        const bool opaque = Bar.testAttribute(Qt::WA_OpaquePaintEvent);
        Bar.setAttribute(Qt::WA_OpaquePaintEvent, false);
        box.Painted = QRegion();
        Box.render(&image, QPoint(), QRegion(Bar.geometry()));
        EXPECT_FALSE(box.Painted.isEmpty());
        Bar.setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        return image;
    };
    // What the bar paints by itself, nothing drawn under it.
    const auto alone = [&] {
        QImage image = blank();
        Bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    const auto paint = [&](const std::function<void()>& change) {
        Regions.Painted = QRegion();
        box.Painted = QRegion();
        change();
        return platform::pumpUntil([&] { return !Regions.Painted.isEmpty(); }, 10000);
    };
    const std::function<void()> changes[] = {[&] { Bar.setRange(0, 20); }, [&] { Bar.setValue(5); },
                                             [&] { Bar.setValue(20); }, [&] { Bar.setEnabled(false); }};
    for (size_t i = 0; i < std::size(changes); ++i) {
        ASSERT_TRUE(paint(changes[i]));
        // Opaque: Qt paints nothing under the bar for its own repaints.
        EXPECT_TRUE(Bar.testAttribute(Qt::WA_OpaquePaintEvent)) << "change " << i;
        const QImage onScreen = shown();
        const QImage expected = asQtPaintsIt();
        EXPECT_EQ(onScreen, expected) << "change " << i;
        EXPECT_EQ(alone(), expected) << "change " << i;
    }
    Box.setAutoFillBackground(false);
    ASSERT_TRUE(paint([&] { Bar.update(); }));
    EXPECT_FALSE(Bar.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(platform::pumpUntil([&] { return !box.Painted.isEmpty(); }, 10000));
}

// A style whose scroll bars are as wide as it is told.
class ExtentStyle final : public QProxyStyle {
public:
    explicit ExtentStyle(int extent)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), Extent(extent) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        return metric == PM_ScrollBarExtent ? Extent : QProxyStyle::pixelMetric(metric, option, widget);
    }
    const int Extent;
};

// The bar's size is kept between the list's layouts: a new style, orientation or font still sizes it anew.
TEST_F(ListScrollBar, ItsSizeFollowsItsStyleAndOrientation) {
    const QSize first = Bar.sizeHint();
    EXPECT_EQ(Bar.sizeHint(), first);
    ExtentStyle wide(31);
    Bar.setStyle(&wide);
    EXPECT_EQ(Bar.sizeHint().width(), 31);
    ExtentStyle wider(37);
    Bar.setStyle(&wider);
    EXPECT_EQ(Bar.sizeHint().width(), 37);
    Bar.setOrientation(Qt::Horizontal);
    EXPECT_EQ(Bar.sizeHint().height(), 37);
    Bar.setOrientation(Qt::Vertical);
    Bar.setStyle(nullptr);
    EXPECT_EQ(Bar.sizeHint(), first);
    // Each size is what a bar made afresh in that state would ask for.
    QFont font = Bar.font();
    font.setPointSize(font.pointSize() * 3);
    Bar.setFont(font);
    QScrollBar fresh(Qt::Vertical);
    fresh.setFont(font);
    EXPECT_EQ(Bar.sizeHint(), fresh.sizeHint());
}

// ---- Queue rows --------------------------------------------------------------------------------------

QImage RefreshQueueRow(TKeldryDrawingStyle& style, TQueueObject& queue, bool selected) {
    QImage image(220, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    TRowPaint row;
    row.Painter = &painter;
    row.Rect = image.rect();
    row.Selected = selected;
    row.Focused = true;
    row.ListColour = Qt::white;
    row.FillColour = selected ? QColor(Qt::darkBlue) : QColor(Qt::white);
    row.FontColour = selected ? QColor(Qt::white) : QColor(Qt::black);
    row.WindowText = Qt::black;
    row.ButtonFace = Qt::lightGray;
    style.DrawQueueItem(row, &queue);
    return image;
}

TEST(QueueRows, AKeptRowShowsOnlyTheSameLook) {
    TKeldryDrawingStyle style(QApplication::font(), 16);
    TQueuesList queues(nullptr);
    queues.AddQueue(QStringLiteral("Q1"), QStringLiteral("Sales"), 6, {}, {}, QStringLiteral("Logged In"));
    TQueueObject& queue = *queues.FindQueue(QStringLiteral("Q1"));
    const QImage first = RefreshQueueRow(style, queue, false);
    queue.Name = QStringLiteral("Support");
    const QImage renamed = RefreshQueueRow(style, queue, false);
    const QImage selected = RefreshQueueRow(style, queue, true);
    queue.Colour->SetColour(0x3399FF);
    const QImage coloured = RefreshQueueRow(style, queue, true);
    queue.Name = QStringLiteral("Sales");
    queue.Colour->SetColour(clNone);
    EXPECT_NE(first, renamed);
    EXPECT_NE(renamed, selected);
    EXPECT_NE(selected, coloured);
    EXPECT_EQ(RefreshQueueRow(style, queue, false), first);
    // The count moves with every call queued.
    auto* call = new TQueueCall;
    call->CallID = 7001;
    call->DestinationUnique = QStringLiteral("Q1");
    ASSERT_TRUE(queues.AddCall(QStringLiteral("Q1"), call));
    ASSERT_EQ(queue.QueueCalls.Count(), 1);
    EXPECT_NE(RefreshQueueRow(style, queue, false), first);
}

} // namespace

namespace {

// ---- A list that lays its rows out when they are next painted or asked for ----------------------------

TEST(CallRowsView, RowsAreWhereTheyAreAskedForBeforeAnyPaint) {
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("first")));
    TCallRowsView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(200, 300);
    view.show();
    const int rowHeight = view.visualRect(model.index(0, 0)).height();
    ASSERT_GT(rowHeight, 0);

    // Rows added with the list's own layout not run yet.
    for (const char* text : {"second", "third"})
        model.appendRow(new QStandardItem(QString::fromLatin1(text)));
    EXPECT_EQ(view.visualRect(model.index(2, 0)).top(), 2 * rowHeight);

    // A layout put off until the next paint.
    model.appendRow(new QStandardItem(QStringLiteral("fourth")));
    view.doItemsLayout();
    EXPECT_TRUE(view.LayoutDue());
    EXPECT_EQ(view.indexAt(QPoint(5, 3 * rowHeight + rowHeight / 2)), model.index(3, 0));
    EXPECT_FALSE(view.LayoutDue());

    // Rows that come and go above others, each change waiting for the paint.
    model.insertRow(0, new QStandardItem(QStringLiteral("new first")));
    EXPECT_TRUE(view.LayoutDue());
    model.removeRow(2);
    EXPECT_TRUE(view.LayoutDue());
    EXPECT_EQ(view.indexAt(QPoint(5, 2 * rowHeight + rowHeight / 2)).data().toString(),
              QStringLiteral("third"));
    EXPECT_EQ(view.visualRect(model.index(3, 0)).top(), 3 * rowHeight);
    EXPECT_FALSE(view.indexAt(QPoint(5, 4 * rowHeight + rowHeight / 2)).isValid())
        << "a row left past the end";
}

// The list's scroll bar shows once its rows no longer fit and goes once they fit again: placed by the list
// itself after each layout of its rows, or by Qt's scroll area for rows free to move.
TEST(CallRowsView, TheScrollBarShowsWhileTheRowsDoNotFit) {
    for (const bool freeRows : {false, true}) {
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("row 0")));
        TCallRowsView view;
        view.setUniformItemSizes(true);
        view.setVerticalScrollBar(new TListScrollBar(Qt::Vertical));
        view.setModel(&model);
        view.resize(200, 120);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        if (freeRows) {
            view.setMovement(QListView::Free);
            view.doItemsLayout();
        }
        const QScrollBar* bar = view.verticalScrollBar();
        EXPECT_FALSE(bar->isVisible()) << freeRows;
        for (int row = 1; row < 30; ++row)
            model.appendRow(new QStandardItem(QStringLiteral("row %1").arg(row)));
        EXPECT_TRUE(platform::pumpUntil([&] { return bar->isVisible() && bar->maximum() > 0; }, 10000))
            << freeRows;
        model.removeRows(1, 29);
        EXPECT_TRUE(platform::pumpUntil([&] { return !bar->isVisible(); }, 10000)) << freeRows;
    }
}

// A new current row while rows wait for their layout repaints the list without laying it out; the scroll
// to it is made once the rows are laid out, and shows it.
TEST(CallRowsView, ACurrentRowChosenBeforeTheLayoutIsScrolledToAfterIt) {
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("row 0")));
    TCallRowsView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.show();
    const int rowHeight = view.visualRect(model.index(0, 0)).height();
    ASSERT_GT(rowHeight, 0);
    view.resize(200, 4 * rowHeight + 2 * view.frameWidth());

    for (int row = 1; row < 20; ++row)
        model.appendRow(new QStandardItem(QStringLiteral("row %1").arg(row)));
    const QModelIndex last = model.index(19, 0);
    view.setCurrentIndex(last);
    EXPECT_TRUE(view.LayoutDue()) << "laid out for the current row";
    EXPECT_EQ(view.verticalScrollBar()->value(), 0) << "scrolled before the layout";

    const QRect shown = view.visualRect(last);
    EXPECT_FALSE(view.LayoutDue());
    EXPECT_TRUE(view.viewport()->rect().contains(shown))
        << shown.top() << " in " << view.viewport()->height();

    // A row that goes before its scroll is made leaves the list where it was.
    view.scrollToTop();
    model.appendRow(new QStandardItem(QStringLiteral("row 20")));
    view.scrollTo(model.index(20, 0));
    model.removeRow(20);
    EXPECT_EQ(view.indexAt(QPoint(5, rowHeight / 2)), model.index(0, 0));
}

} // namespace

namespace {

// ---- Rows that come or go out of view -------------------------------------------------------------------

constexpr uint64_t kRowsPaintWaitMs = 30000;

class TViewportPaints final : public QObject {
public:
    explicit TViewportPaints(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Count;
        return false;
    }
};

// A shown list of 30 rows with 4 in view, laid out and painted.
struct ShownRows {
    ShownRows() {
        for (int row = 0; row < 30; ++row)
            Model.appendRow(new QStandardItem(QStringLiteral("row %1").arg(row)));
        View.setUniformItemSizes(true);
        View.setModel(&Model);
        View.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&View));
        const int rowHeight = View.visualRect(Model.index(0, 0)).height();
        EXPECT_GT(rowHeight, 0);
        View.resize(200, 4 * rowHeight + 2 * View.frameWidth());
        // Laid out at the new size, and painted since.
        View.doItemsLayout();
        Settle();
        const int paints = RowPaints.Count;
        View.viewport()->update();
        EXPECT_TRUE(platform::pumpUntil([&] { return RowPaints.Count > paints; }, kRowsPaintWaitMs));
        Settle();
    }
    // Until the rows are laid out and what the window was asked to paint is painted.
    void Settle() {
        EXPECT_TRUE(platform::pumpUntil([&] { return !View.LayoutDue(); }, kRowsPaintWaitMs));
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
    }
    QStandardItemModel Model;
    TCallRowsView View;
    TViewportPaints RowPaints{View.viewport()};
};

// Rows that come or go below the last row in view move none of the rows in view: the rows are not
// painted again, and the scroll bar shows the new count. Any other change paints them.
TEST(CallRowsView, RowsAreRepaintedOnlyWhenRowsInViewMove) {
    const struct {
        const char* Label;
        bool AtEnd; // the list scrolled to its last rows first
        std::function<void(QStandardItemModel&)> Change;
        bool Repainted;
    } cases[] = {
        {"a row added below the rows in view", false, [](auto& m) { m.insertRow(20); }, false},
        {"a row added right after the last row in view", false, [](auto& m) { m.insertRow(4); }, false},
        {"a row removed below the rows in view", false, [](auto& m) { m.removeRow(25); }, false},
        {"a row added among the rows in view", false, [](auto& m) { m.insertRow(2); }, true},
        {"the first row removed", false, [](auto& m) { m.removeRow(0); }, true},
        {"the rows in a new order", false, [](auto& m) { m.sort(0, Qt::DescendingOrder); }, true},
        {"the last row removed at the list's end", true, [](auto& m) { m.removeRow(29); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        ShownRows shown;
        if (c.AtEnd) {
            shown.View.scrollToBottom();
            shown.Settle();
        }
        const int paints = shown.RowPaints.Count;
        const int maximum = shown.View.verticalScrollBar()->maximum();
        c.Change(shown.Model);
        shown.Settle();
        EXPECT_EQ(shown.RowPaints.Count > paints, c.Repainted);
        if (shown.Model.rowCount() != 30) EXPECT_NE(shown.View.verticalScrollBar()->maximum(), maximum);
    }
}

} // namespace

namespace {

// ---- Rows whose data changes faster than the list paints ---------------------------------------------

// Notes the text each row was last painted with.
class TPaintedTexts final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        Painted[index.row()] = index.data().toString();
        QStyledItemDelegate::paint(painter, option, index);
    }
    mutable std::map<int, QString> Painted;
};

// However often a row changes before the list paints, and whatever rows come and go meanwhile, the next
// paint shows every changed row in view with its newest data; a row changed again after that paint is
// painted again.
TEST(CallRowsView, EveryChangedRowIsPaintedWithItsNewestData) {
    const struct {
        const char* Label;
        std::function<void(QStandardItemModel&)> Change;
        std::map<int, QString> Shown; // row in view: its text once painted
    } cases[] = {
        {"a burst of changes to one row",
         [](auto& m) {
             for (const char* text : {"a", "b", "c"})
                 m.setData(m.index(1, 0), QString::fromLatin1(text));
         },
         {{1, "c"}}},
        {"changes to rows in view and below it",
         [](auto& m) {
             m.setData(m.index(0, 0), QStringLiteral("top"));
             m.setData(m.index(20, 0), QStringLiteral("below"));
             m.setData(m.index(3, 0), QStringLiteral("bottom"));
             m.setData(m.index(0, 0), QStringLiteral("top again"));
         },
         {{0, "top again"}, {3, "bottom"}}},
        {"a change while rows that came below the view wait for their layout",
         [](auto& m) {
             m.insertRow(20);
             m.setData(m.index(2, 0), QStringLiteral("changed"));
         },
         {{2, "changed"}}},
        {"a row changed, then a row added above it",
         [](auto& m) {
             m.setData(m.index(1, 0), QStringLiteral("moved down"));
             m.insertRow(0, new QStandardItem(QStringLiteral("new first")));
         },
         {{0, "new first"}, {2, "moved down"}}},
        {"a row changed, then a row above it removed",
         [](auto& m) {
             m.setData(m.index(2, 0), QStringLiteral("moved up"));
             m.removeRow(0);
         },
         {{1, "moved up"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        ShownRows shown;
        auto* texts = new TPaintedTexts(&shown.View);
        shown.View.setItemDelegate(texts);
        shown.View.viewport()->update();
        shown.Settle();
        ASSERT_TRUE(platform::pumpUntil([&] { return texts->Painted.count(3) > 0; }, kRowsPaintWaitMs));

        c.Change(shown.Model);
        const auto allShown = [&] {
            for (const auto& [row, text] : c.Shown)
                if (texts->Painted[row] != text) return false;
            return true;
        };
        EXPECT_TRUE(platform::pumpUntil(allShown, kRowsPaintWaitMs));

        // Painted once, then changed again: painted again.
        const int row = c.Shown.begin()->first;
        shown.Model.setData(shown.Model.index(row, 0), QStringLiteral("after the paint"));
        EXPECT_TRUE(platform::pumpUntil(
            [&] { return texts->Painted[row] == QStringLiteral("after the paint"); }, kRowsPaintWaitMs));
    }
}

} // namespace
