// The call history rows: the picture by result and direction, and the lines an entry takes.

#include "call_lists/CallHistoryRows.h"

#include <gtest/gtest.h>

namespace {

// Results 0, 1 and 3 have pictures, and for each of them an internal call takes a picture of its
// own: 256, 257 and 255 in place of the external ones. A result without a picture gives 0, shown
// here by 2 and 7, the latter even with Internal set.
TEST(CallHistoryRows, PictureByResultAndDirection) {
    struct Case {
        uint8_t Result;
        int32_t CallType;
        bool Internal;
        int32_t Image;
    };
    const Case cases[] = {{0, 1, false, 250}, {0, 2, false, 252}, {0, 1, true, 256},  {1, 1, false, 253},
                          {1, 2, false, 254}, {1, 2, true, 257},  {3, 1, false, 249}, {3, 2, false, 251},
                          {3, 1, true, 255},  {2, 1, false, 0},   {7, 2, true, 0}};
    for (const Case& c : cases) {
        TCallHistoryRow row;
        row.Answered = c.Result;
        row.CallType = c.CallType;
        row.Internal = c.Internal;
        EXPECT_EQ(GP_CallHistoryImage(row), c.Image)
            << int(c.Result) << "/" << c.CallType << "/" << c.Internal;
    }
}

// An entry takes one line, plus one for a name, one for a company and one for a start date other
// than today's, but never more than three here: the last case has all three extras and still
// expects 3, not 4.
TEST(CallHistoryRows, LinesAnEntryTakes) {
    struct Case {
        const char* Name;
        const char* Company;
        const char* Date;
        int32_t Lines;
    };
    const Case cases[] = {{"", "", "15/12/2026", 1},        {"Ann", "", "15/12/2026", 2},
                          {"", "Acme", "15/12/2026", 2},    {"", "", "14/12/2026", 2},
                          {"Ann", "Acme", "15/12/2026", 3}, {"Ann", "Acme", "01/01/2026", 3}};
    for (const Case& c : cases) {
        TCallHistoryRow row;
        row.Name = c.Name;
        row.Company = c.Company;
        row.StartDate = c.Date;
        // Today's date is passed in as text, so the expected counts don't depend on the day the
        // test runs.
        EXPECT_EQ(GP_CallHistoryLines(row, "15/12/2026"), c.Lines) << c.Name << c.Company << c.Date;
    }
}

} // namespace
