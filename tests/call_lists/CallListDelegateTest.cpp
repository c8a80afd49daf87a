// The call list delegates against the session's own call lists: each finds its row's call through the
// models' list source by the CallID the model gives, paints nothing once the call has gone, and draws
// every list kind for people to look at (queued, connected and held calls, both directions, Medium and
// Extra Large).

#include "BuildFolders.h"
#include "call_lists/AppGraphics.h"
#include "call_lists/CallListDrawing.h"
#include "call_lists/EnhancedColumnsListView.h"
#include "call_lists/KeldryDrawingStyle.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/support/FakeCallsServices.h"
#include "session/threads/UtilityThreads.h"
#include "support/TestScreens.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The states a row shows, by call.
struct CallRow {
    int32_t CallID;
    int32_t Status;
    const char* StatusText;
    const char* Name;
    const char* Number;
    const char* Tag; // routing tag; "{R+}" marks a red priority
};

// One call per state. Their order is also the row order in the models below, so row 1 is the
// connected call 102.
const CallRow kRows[] = {
    {101, 8, "Queued", "Amelia Hartwell", "01632960001", "{R+}Reception"},
    {102, 2, "Connected", "Bruno Castell", "01632960002", "Sales"},
    {103, 3, "Held", "Chen Liwei", "2207", "Support"},
};

// A template because the extension's, service queue's and queue's calls are filled through the
// same member names. Id and status are set here; waiting times and the destination queue are left
// to the caller, since not every call type is given them.
template <class TCall> void Fill(TCall& call, const CallRow& row, bool internal) {
    call.CallID = row.CallID;
    call.SetCallStatus(row.Status);
    call.StatusText = QString::fromLatin1(row.StatusText);
    call.NameText = QString::fromLatin1(row.Name);
    call.NumberText = QString::fromLatin1(row.Number);
    call.CompanyText = QStringLiteral("Harbour Freight Ltd");
    call.CallForName = QStringLiteral("Front Desk");
    call.CallForExt = QStringLiteral("2000");
    call.Origin = internal ? 1 : 0;
    call.SetRoutingTag(QString::fromLatin1(row.Tag));
    // The held call is held here and has notes: its row shows both icons.
    if (row.Status == 3) {
        call.LocalHold = true;
        call.CauseNone = false;
        call.Notes = QStringLiteral("Call back after lunch");
    }
}

// The session's call lists with three calls in each: the extension's, the service queue's and a queue's.
class CallListDelegateTest : public ::testing::Test {
protected:
    // The order matters: the host and both list globals must be in place before anything looks up
    // a call, Q1 must exist before its colour is set and calls are added to it, and the graphics
    // object must exist before UseStep loads pictures into it.
    void SetUp() override {
        G_CriticalSections = std::make_unique<TCriticalSections>(); // rows are painted under the call lock
        Host.ExtensionFn = [this] { return &Extension; };
        Queues = std::make_unique<TQueuesList>(nullptr);
        G_QueuesList = Queues.get();
        G_ServiceQueueList = &ServiceQueues;
        Queues->AddQueue(QStringLiteral("Q1"), QStringLiteral("Reception"), 11, {}, {},
                         QStringLiteral("Logged In"));
        Queues->FindQueue(QStringLiteral("Q1"))->Colour->SetColour(0x3399FF);
        Queues->AddQueue(QStringLiteral("Q2"), QStringLiteral("Night Service"), 6, {}, {},
                         QStringLiteral("Logged Out"));
        for (const CallRow& row : kRows) {
            // Each list gets an object of its own for the same row, so taking a call out of one
            // list leaves its namesakes in the others.
            auto* local = new TLocalCall;
            Fill(*local, row, row.CallID == 103);
            Extension.Calls.Add(local);
            auto* service = new TServiceQCall;
            Fill(*service, row, row.CallID == 103);
            service->SetQueuedSeconds(75);
            ServiceQueues.ServiceCalls.Insert(service);
            auto* queued = new TQueueCall;
            Fill(*queued, row, row.CallID == 103);
            // The destination is set before the call is added and names the same queue that
            // AddCall is given.
            queued->DestinationUnique = QStringLiteral("Q1");
            // Waiting times differ by row: 42 + 101 = 143 seconds for the first call, then 144 and
            // 145. The service queue's calls all wait 75 seconds.
            queued->SetQueuedSeconds(42 + row.CallID);
            ASSERT_TRUE(Queues->AddCall(QStringLiteral("Q1"), queued));
        }
        GP_CreateAppGraphics();
        UseStep(fssMedium);
    }
    // Roughly the reverse of SetUp: the style goes before the graphics, and the global list
    // pointers are cleared before the queues they refer to are destroyed, so none is left dangling
    // for the next test. The locks go last.
    void TearDown() override {
        G_AppDrawingStyle.reset();
        GP_DestroyAppGraphics();
        G_ServiceQueueList = nullptr;
        G_QueuesList = nullptr;
        Queues.reset();
        G_CriticalSections.reset();
    }

    // Switches pictures, font and row metrics together. The pictures are loaded first because the
    // style is measured with the icon size that load sets. It returns void because ASSERT_TRUE
    // can't be used in a function that returns a value.
    void UseStep(TFontSizeStyle step) {
        QString error;
        ASSERT_TRUE(G_AppGraphics->LoadCorrectSizedImages(step, error)) << error.toStdString();
        QFont font = QApplication::font();
        font.setPointSize(GP_FontSizeStep(step).PointSize);
        Font = font;
        // The first call, from SetUp, creates the style; a later one, as when the screens move on
        // to Extra Large, refreshes the metrics of the existing object, so pointers to it stay
        // valid.
        if (G_AppDrawingStyle)
            G_AppDrawingStyle->RefreshMetrics(font, G_AppGraphics->IconSize());
        else
            G_AppDrawingStyle = std::make_unique<TAppDrawingStyle>(&TKeldryDrawingStyle::Create, font,
                                                                   G_AppGraphics->IconSize());
    }

    // The stand-in model: one row per call id, the id under Qt::UserRole.
    static std::unique_ptr<QStandardItemModel> Model(std::initializer_list<int32_t> ids, int columns = 1) {
        auto model = std::make_unique<QStandardItemModel>(0, columns);
        // Setting five labels widens the model to five columns even when fewer were asked for; the
        // columns argument then only decides how many cells of each row carry an id.
        model->setHorizontalHeaderLabels({QString(), QStringLiteral("Call For"), QStringLiteral("Wait Time"),
                                          QStringLiteral("Call From"), QStringLiteral("Status")});
        for (int32_t id : ids) {
            QList<QStandardItem*> cells;
            // Each cell made here carries the id, because a delegate painting a row with several
            // columns is handed the index of one cell, not of the row.
            for (int c = 0; c < columns; ++c) {
                auto* item = new QStandardItem;
                item->setData(id, Qt::UserRole);
                cells << item;
            }
            model->appendRow(cells);
        }
        return model;
    }

    // One row painted by the delegate into an image, the model giving data under Qt::UserRole.
    QImage PaintWith(QStyledItemDelegate& delegate, const QVariant& data) {
        // The one-cell model needs to live only as long as the paint call. Magenta serves as the
        // marker for "nothing drawn": a pixel that still has it was not touched by the delegate.
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), data, Qt::UserRole);
        QImage image(320, 130, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.palette = QApplication::palette();
        // The delegate gets the font of the current step, as a view with that font would pass it;
        // UseStep must therefore have run first.
        option.font = Font;
        option.index = model.index(0, 0);
        delegate.paint(&painter, option, option.index);
        return image;
    }
    QImage PaintRow(TCallListKind kind, int32_t callID) {
        // Made without a parent, so the unique pointer is the delegate's only owner and frees it
        // after the row is painted.
        std::unique_ptr<TCallListDelegate> delegate(GP_MakeCallListDelegate(kind, Source, nullptr));
        return PaintWith(*delegate, callID);
    }

    TStringConstantsForm Messages{nullptr}; // the rows' captions
    sessiontest::FakeCallsHost Host;
    // Declared after Host, so it is built after the host it points to and is destroyed before it.
    TScopedService<ICallsHost> HostScope{&Host};
    TExtensionDetails Extension;
    TSessionCallListSource Source;
    std::unique_ptr<TQueuesList> Queues;
    TServiceQueueList ServiceQueues;
    // Set by UseStep and shared by painting, measuring and the saved frames, so all three work at
    // the same step.
    QFont Font;
};

// Call 102 is in all the lists, so it must paint for every kind, while 999 is in none. The painted
// row is sampled in its corner, the skipped one near its middle, where a drawn row would be
// expected to show.
TEST_F(CallListDelegateTest, EachKindFindsItsCallByIdAndSkipsOneThatHasGone) {
    const TCallListKind kinds[] = {clkCurrentCalls, clkHeldCalls, clkQueueCalls, clkAllQueues};
    for (TCallListKind kind : kinds) {
        SCOPED_TRACE(int(kind));
        // A painted row covers the magenta; a row whose call is not in the list leaves it.
        EXPECT_NE(PaintRow(kind, 102).pixelColor(1, 1), QColor(Qt::magenta));
        EXPECT_EQ(PaintRow(kind, 999).pixelColor(160, 60), QColor(Qt::magenta));
    }
    // The extension's call goes: its row draws nothing any more.
    delete Extension.Calls.ExtractCall(102);
    // The extracted call belongs to whoever took it out, hence the delete above. The id still
    // comes from the model, so this shows that the delegate looks the call up when it paints and
    // keeps no pointer to it.
    EXPECT_EQ(PaintRow(clkCurrentCalls, 102).pixelColor(160, 60), QColor(Qt::magenta));
}

// Queue rows carry a text reference instead of a call id. An empty string is a valid value and
// stands for the row of all queues, whereas an invalid variant, like an unknown reference, must
// paint nothing; the delegate has to tell those two apart.
TEST_F(CallListDelegateTest, QueueRowsFindTheirQueueByReference) {
    TQueueListDelegate delegate(Source, nullptr);
    auto paintQueue = [&](const QVariant& reference) {
        return PaintWith(delegate, reference).pixelColor(160, 40);
    };
    EXPECT_NE(paintQueue(QString()), QColor(Qt::magenta)); // "All Queues"
    EXPECT_NE(paintQueue(QStringLiteral("Q1")), QColor(Qt::magenta));
    EXPECT_EQ(paintQueue(QStringLiteral("Q9")), QColor(Qt::magenta));
    EXPECT_EQ(paintQueue(QVariant()), QColor(Qt::magenta));
}

// The height a view reports must be the one the drawing style measures for its kind, given the
// same proposal and options. The all-queues list is left out of the loop.
TEST_F(CallListDelegateTest, FixedHeightListsAskTheStyleForOneHeight) {
    auto model = Model({101, 102, 103});
    for (TCallListKind kind : {clkCurrentCalls, clkQueueCalls, clkHeldCalls}) {
        // The view has no parent and is freed at the end of each pass, while the model, which
        // setModel does not take over, outlives all three.
        std::unique_ptr<QAbstractItemView> view(GP_MakeCallListView(kind, Source, nullptr));
        view->setModel(model.get());
        view->resize(360, 400);
        QStyleOptionViewItem option;
        option.font = Font;
        const TRowOptions options = GP_CurrentRowOptions();
        // The style is given the font's line height plus leading as the proposed height; the
        // expected value matches only if the delegate starts from the same sum.
        const int32_t proposed = QFontMetrics(Font).height() + QFontMetrics(Font).leading();
        const int32_t expected =
            kind == clkCurrentCalls ? G_AppDrawingStyle->MeasureActiveCallItem(proposed, options)
            : kind == clkHeldCalls  ? G_AppDrawingStyle->MeasureCallProgressItem(proposed, options)
                                    : G_AppDrawingStyle->MeasureQueuedCallItem(proposed, options);
        // Asked for row 1 only: the style's measurement takes no call, so the row chosen should
        // make no difference.
        EXPECT_EQ(view->itemDelegate()->sizeHint(option, model->index(1, 0)).height(), expected) << int(kind);
        EXPECT_NE(qobject_cast<TCallListDelegate*>(view->itemDelegate()), nullptr);
    }
}

// Saves twenty pictures: for each of two steps and two directions, one of the queue list and one
// of each of the four call lists. The checks only cover that saving works; the drawing itself is
// for people to judge.
TEST_F(CallListDelegateTest, SavesScreensOfEveryListKind) {
    const QString folder = testsupport::BuildPath(QStringLiteral("test-screens"));
    struct Kind {
        TCallListKind Value;
        const char* Name;
    };
    const Kind kinds[] = {{clkCurrentCalls, "current_calls"},
                          {clkHeldCalls, "held_calls"},
                          {clkQueueCalls, "queue_calls"},
                          {clkAllQueues, "all_queues"}};
    for (TFontSizeStyle step : {fssMedium, fssExtraLarge}) {
        // Must come before the frames are built, because they copy Font and their rows are
        // measured with the style it refreshes.
        UseStep(step);
        const QString size = step == fssExtraLarge ? QStringLiteral("extra_large") : QStringLiteral("medium");
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            // Declared before the frame so that it is destroyed after it, and the view never
            // outlives its model. The same order is kept for the call lists below.
            QStandardItemModel queues(0, 1);
            for (const QString& reference : {QString(), QStringLiteral("Q1"), QStringLiteral("Q2")}) {
                auto* item = new QStandardItem;
                item->setData(reference, Qt::UserRole);
                queues.appendRow(item);
            }
            QWidget frame;
            frame.setFont(Font);
            frame.setLayoutDirection(direction);
            auto* layout = new QVBoxLayout(&frame);
            QAbstractItemView* view = GP_MakeQueueListView(Source, &frame);
            layout->addWidget(view);
            view->setModel(&queues);
            frame.setFixedSize(step == fssExtraLarge ? 420 : 320, 260);
            EXPECT_TRUE(testsupport::SaveTestScreen(frame, folder,
                                                    QStringLiteral("call_lists_queues_%1_%2")
                                                        .arg(size, direction == Qt::RightToLeft
                                                                       ? QStringLiteral("rtl")
                                                                       : QStringLiteral("ltr"))));
        }
        for (const Kind& kind : kinds) {
            for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                // Only the held calls list is shown with several columns, so its rows need an id
                // in all five cells; the others read the first.
                const int columns = kind.Value == clkHeldCalls ? 5 : 1;
                auto model = Model({101, 102, 103}, columns);
                QWidget frame;
                frame.setFont(Font);
                frame.setLayoutDirection(direction);
                auto* layout = new QVBoxLayout(&frame);
                QAbstractItemView* view = GP_MakeCallListView(kind.Value, Source, &frame);
                layout->addWidget(view);
                view->setModel(model.get());
                // The cast gives null for views of another class, which then skip the column
                // setup. Inside this if, columns is the view and hides the count above.
                if (auto* columns = qobject_cast<TEnhancedColumnsListView*>(view))
                    GP_SetupCallProgressColumns(*columns);
                // Makes the connected call the current row, so each picture shows a selected row
                // beside unselected ones. It has to follow setModel, which replaces the selection
                // model.
                view->setCurrentIndex(model->index(1, 0));
                frame.setFixedSize(step == fssExtraLarge ? 620 : 480, step == fssExtraLarge ? 520 : 400);
                // The name joins kind, step and direction, for example
                // call_lists_held_calls_medium_ltr, so no picture overwrites another.
                const QString name =
                    QStringLiteral("call_lists_%1_%2_%3")
                        .arg(QLatin1String(kind.Name),
                             step == fssExtraLarge ? QStringLiteral("extra_large") : QStringLiteral("medium"),
                             direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"));
                EXPECT_TRUE(testsupport::SaveTestScreen(frame, folder, name)) << name.toStdString();
            }
        }
    }
}

} // namespace
