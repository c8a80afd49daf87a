// What a number's row and contact number learn when its busy lamp resource changes state.

#include "call_handling/ResourceIDUpdate.h"

#include <gtest/gtest.h>

namespace {

// Checks what GP_ResourceIDUpdateFor decides from a plain state value: whether the row's id is
// cleared, whether an amend is sent and which id the row ends up with. The cases start from the
// state in which the id is taken and change just the fields they are about, so a different result
// comes from that change. The test then compares the three result fields one by one.
struct RIDCase {
    const char* Name;
    TResourceIDState State;
    TResourceIDUpdate Expected;
};

// A subscribed on-demand device resource that knows its id, seen by an operator with the right.
TResourceIDState Learned() {
    TResourceIDState s;
    s.OnDemandDevice = true;
    s.OnDemand = true;
    s.DefaultBLFToLineState = true;
    s.Subscribed = true;
    s.SecureDataRight = true;
    s.ResourceRID = QStringLiteral("SEP001122");
    return s;
}

// Edits a copy, so the cases cannot affect one another. The change must take its argument by
// reference; by value it would be lost and the case would test the unchanged state.
template <class F> TResourceIDState With(F change) {
    TResourceIDState s = Learned();
    change(s);
    return s;
}

const TResourceIDUpdate kNothingWithEmptyRow{};
const TResourceIDUpdate kTakeResourceID{false, true, QStringLiteral("SEP001122")};
// NewRowRID is the id the row ends up with, not a sign of change: a row holding "OLD" gets "OLD"
// back with both flags false.
const TResourceIDUpdate kKeepRowID{false, false, QStringLiteral("OLD")};

const RIDCase kRIDCases[] = {
    {"DeviceLearnsItsID", Learned(), kTakeResourceID},
    {"PreferenceOnSkipsPlainOnDemand", With([](auto& s) { s.OnDemandDevice = false; }), kNothingWithEmptyRow},
    {"PreferenceOffTakesPlainOnDemand", With([](auto& s) {
         s.OnDemandDevice = false;
         s.DefaultBLFToLineState = false;
     }),
     kTakeResourceID},
    {"PreferenceOffSkipsStaticResource", With([](auto& s) {
         s.OnDemandDevice = false;
         s.OnDemand = false;
         s.DefaultBLFToLineState = false;
     }),
     kNothingWithEmptyRow},
    {"NotSubscribed", With([](auto& s) { s.Subscribed = false; }), kNothingWithEmptyRow},
    {"NoSecureDataRight", With([](auto& s) { s.SecureDataRight = false; }), kNothingWithEmptyRow},
    {"RowAlreadyHasID", With([](auto& s) { s.RowRID = QStringLiteral("OLD"); }), kKeepRowID},
    {"ResourceKnowsNoID", With([](auto& s) { s.ResourceRID.clear(); }), kNothingWithEmptyRow},
    // An invalid id is cleared even while unsubscribed, and the cleared id is written back.
    {"InvalidIDClearedAndAmended", With([](auto& s) {
         s.Subscribed = false;
         s.InvalidRID = true;
         s.RowRID = QStringLiteral("OLD");
     }),
     TResourceIDUpdate{true, true, QString()}},
    {"InvalidIDClearedWithoutRight", With([](auto& s) {
         // Clearing does not need the right, but sending the amend does, so SendAmend stays false
         // here.
         s.InvalidRID = true;
         s.RowRID = QStringLiteral("OLD");
         s.SecureDataRight = false;
     }),
     TResourceIDUpdate{true, false, QString()}},
};

class ResourceIDUpdateTest : public ::testing::TestWithParam<RIDCase> {};

TEST_P(ResourceIDUpdateTest, DecidesClearTakeAndAmend) {
    const RIDCase& c = GetParam();
    const TResourceIDUpdate update = GP_ResourceIDUpdateFor(c.State);
    EXPECT_EQ(update.ClearRowRID, c.Expected.ClearRowRID);
    EXPECT_EQ(update.SendAmend, c.Expected.SendAmend);
    EXPECT_EQ(update.NewRowRID, c.Expected.NewRowRID);
}

INSTANTIATE_TEST_SUITE_P(States, ResourceIDUpdateTest, ::testing::ValuesIn(kRIDCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
