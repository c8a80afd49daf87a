/*
 * Feeds successive clock samples to the time change detector and checks what it stores and what it
 * raises. The previous sample goes in by reference and comes back holding the new one, so chained
 * calls compare neighbours. A difference of more than one minute either way leaves an event in
 * Events() and passes the same values to the handlers. The sample table covers the limit and the
 * rounding; the single tests cover texts, references and a throwing handler.
 */
#include "core/GenTimeChangeDetection.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The text must match the format down to the milliseconds, otherwise Qt returns an invalid
// QDateTime.
QDateTime At(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// Records everything the detector raises.
struct TRecorder {
    QStringList Debug;
    QStringList Errors;
    struct TChange {
        // Points at the event the detector keeps, not at a copy, so it is usable only while the
        // detector holds that event.
        TDateTimeEvent* Event;
        QString Ref;
        bool Forward;
        int32_t Seconds;
        std::chrono::milliseconds Diff;
        QDateTime New;
        QDateTime Old;
    };
    std::vector<TChange> Changes;

    // The handlers capture this, so the recorder must stay alive at the same address while the
    // detector may still raise something.
    void Attach(TTimeChangeDetectionClass& d) {
        d.OnDebug = [this](TObject*, const QString& text) { Debug << text; };
        d.OnError = [this](TObject*, const QString& text) { Errors << text; };
        d.OnTimeChange = [this](TDateTimeEvent* e, const QString& ref, bool forward, int32_t seconds,
                                std::chrono::milliseconds diff, const QDateTime& newTime,
                                const QDateTime& oldTime) {
            Changes.push_back({e, ref, forward, seconds, diff, newTime, oldTime});
        };
    }
};

// When Detected is false the test returns before it reads Forward, DiffSec and DiffMs, so their
// zeros mean nothing.
struct TSampleCase {
    const char* Name;
    const char* Previous;
    const char* Now;
    bool Detected;
    bool Forward;
    // Signed, negative for a jump back, while DiffMs is the bare distance: two hours back are
    // -7200 and 7200000.
    int32_t DiffSec;
    qint64 DiffMs;
};

// The limit itself is no jump: 60000 ms raises nothing in either direction, 60100 ms does. Seconds
// are rounded, not cut: 300600 ms gives 301 and 60100 ms gives 60.
const TSampleCase kSamples[] = {
    {"Steady", "2024-03-05 10:00:00.000", "2024-03-05 10:00:00.100", false, false, 0, 0},
    {"JustUnderAMinute", "2024-03-05 10:00:00.000", "2024-03-05 10:00:59.999", false, false, 0, 0},
    {"ExactlyAMinute", "2024-03-05 10:00:00.000", "2024-03-05 10:01:00.000", false, false, 0, 0},
    {"ForwardJustOverAMinute", "2024-03-05 10:00:00.000", "2024-03-05 10:01:00.100", true, true, 60, 60100},
    {"BackExactlyAMinute", "2024-03-05 10:01:00.000", "2024-03-05 10:00:00.000", false, false, 0, 0},
    {"BackTwoHours", "2024-03-05 10:00:00.000", "2024-03-05 08:00:00.000", true, false, -7200, 7200000},
    {"ForwardRoundsToNearestSecond", "2024-03-05 10:00:00.000", "2024-03-05 10:05:00.600", true, true, 301,
     300600},
    {"ForwardOverMidnight", "2024-03-05 23:59:30.000", "2024-03-06 00:01:00.000", true, true, 90, 90000},
};

// GoogleTest finds this through the namespace of the type; without it a failure would print the
// raw bytes of the struct.
void PrintTo(const TSampleCase& c, std::ostream* os) {
    *os << c.Name;
}

class SampleTest : public ::testing::TestWithParam<TSampleCase> {};

TEST_P(SampleTest, DetectsJumpsOfMoreThanAMinute) {
    const TSampleCase& c = GetParam();
    TTimeChangeDetectionClass detector(nullptr);
    TRecorder rec;
    rec.Attach(detector);

    // Not const, because the detector writes the new sample into it.
    QDateTime previous = At(c.Previous);
    const QDateTime now = At(c.Now);
    detector.TimeChangeDetectionProcessing(previous, now);

    EXPECT_EQ(previous, now) << "the new sample becomes the previous one";
    EXPECT_TRUE(rec.Errors.isEmpty());
    // ASSERT, since front() on an empty list below would be undefined.
    ASSERT_EQ(detector.Events().size(), c.Detected ? 1u : 0u);
    ASSERT_EQ(rec.Changes.size(), c.Detected ? 1u : 0u);
    ASSERT_EQ(rec.Debug.size(), c.Detected ? 1 : 0);
    if (!c.Detected) return;

    const TDateTimeEvent& e = *detector.Events().front();
    EXPECT_EQ(e.ForwardEvent, c.Forward);
    EXPECT_EQ(e.DiffSec, c.DiffSec);
    EXPECT_EQ(e.Diff.count(), c.DiffMs);
    // Compared with the table text, because previous already holds the new sample here.
    EXPECT_EQ(e.Old, At(c.Previous));
    EXPECT_EQ(e.New, now);
    // 32 hex digits and four hyphens, without braces.
    EXPECT_EQ(e.EventRef.size(), 36);

    const auto& change = rec.Changes.front();
    EXPECT_EQ(change.Event, &e);
    EXPECT_EQ(change.Ref, e.EventRef);
    EXPECT_EQ(change.Forward, c.Forward);
    EXPECT_EQ(change.Seconds, c.DiffSec);
    EXPECT_EQ(change.Diff.count(), c.DiffMs);
    EXPECT_EQ(change.New, now);
    EXPECT_EQ(change.Old, At(c.Previous));
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleTest, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<TSampleCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(TimeChangeDetection, BackwardJumpIsLoggedAndNextSampleStartsFromIt) {
    TTimeChangeDetectionClass detector(nullptr);
    TRecorder rec;
    rec.Attach(detector);

    QDateTime previous = At("2024-03-05 10:00:00.000");
    detector.TimeChangeDetectionProcessing(previous, At("2024-03-05 08:00:00.000"));
    // Only 100 ms after the jump. Had previous stayed at 10:00, this call would raise a second
    // event.
    detector.TimeChangeDetectionProcessing(previous, At("2024-03-05 08:00:00.100"));

    ASSERT_EQ(detector.Events().size(), 1u);
    const TDateTimeEvent& e = *detector.Events().front();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(e.EventRef)
                    .hasMatch())
        << e.EventRef.toStdString();
    EXPECT_EQ(e.OldText, "05/03/2024 10:00:00:000");
    EXPECT_EQ(e.NewText, "05/03/2024 08:00:00:000");
    // The difference is printed as a time counted from 30/12/1899, so two hours read 02:00 on that
    // day. It carries no sign; the direction shows in ForwardEvent and DiffSec.
    EXPECT_EQ(e.DiffText, "30/12/1899 02:00:00:000");
    ASSERT_EQ(rec.Debug.size(), 1);
    EXPECT_EQ(rec.Debug.front(), "\"CreateDateTimeEvent\",\"EventRef:" + e.EventRef +
                                     "\",\"ForwardEvent:No\",\"Old:05/03/2024 10:00:00:000\","
                                     "\"New:05/03/2024 08:00:00:000\",\"Diff:30/12/1899 02:00:00:000\","
                                     "\"DiffSec:-7200\"");
}

TEST(TimeChangeDetection, TwoJumpsKeepTwoEventsWithDifferentReferences) {
    TTimeChangeDetectionClass detector(nullptr);
    TRecorder rec;
    rec.Attach(detector);

    QDateTime previous = At("2024-03-05 10:00:00.000");
    detector.TimeChangeDetectionProcessing(previous, At("2024-03-05 11:00:00.000"));
    // Raises nothing but moves previous to 11:00:00.100, which makes the next step back exactly
    // 1800 seconds.
    detector.TimeChangeDetectionProcessing(previous, At("2024-03-05 11:00:00.100"));
    detector.TimeChangeDetectionProcessing(previous, At("2024-03-05 10:30:00.100"));

    ASSERT_EQ(detector.Events().size(), 2u);
    EXPECT_TRUE(detector.Events()[0]->ForwardEvent);
    EXPECT_EQ(detector.Events()[0]->DiffSec, 3600);
    EXPECT_FALSE(detector.Events()[1]->ForwardEvent);
    EXPECT_EQ(detector.Events()[1]->DiffSec, -1800);
    EXPECT_NE(detector.Events()[0]->EventRef, detector.Events()[1]->EventRef);
    ASSERT_EQ(rec.Changes.size(), 2u);
    EXPECT_EQ(rec.Changes[1].Event, detector.Events()[1].get());
}

TEST(TimeChangeDetection, FailingHandlerIsReportedAndDetectionGoesOn) {
    TTimeChangeDetectionClass detector(nullptr);
    QStringList errors;
    detector.OnError = [&](TObject*, const QString& text) { errors << text; };
    int calls = 0;
    detector.OnTimeChange = [&](TDateTimeEvent*, const QString&, bool, int32_t, std::chrono::milliseconds,
                                const QDateTime&, const QDateTime&) {
        ++calls;
        // The %1 must come out unchanged: an error text built by filling placeholders after
        // inserting the message would alter it.
        throw std::runtime_error("handler failed at %1");
    };

    QDateTime previous = At("2024-03-05 10:00:00.000");
    const QDateTime jumped = At("2024-03-05 10:10:00.000");
    EXPECT_NO_THROW(detector.TimeChangeDetectionProcessing(previous, jumped));
    EXPECT_EQ(calls, 1);
    // The sample advances although the handler threw; otherwise the next call would report the
    // same jump again.
    EXPECT_EQ(previous, jumped);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front(), "\"CreateDateTimeEvent\",\"Exception\",\"handler failed at %1\",\"DC=0\"");
    // The event is kept even though its handler failed.
    EXPECT_EQ(detector.Events().size(), 1u);

    // Unassigned events are skipped.
    TTimeChangeDetectionClass silent(nullptr);
    QDateTime p = At("2024-03-05 10:00:00.000");
    EXPECT_NO_THROW(silent.TimeChangeDetectionProcessing(p, At("2024-03-05 12:00:00.000")));
    EXPECT_EQ(silent.Events().size(), 1u);
}

} // namespace
