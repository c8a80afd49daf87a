// The code tables every client path shares.

#include "presence_driver/PersonaEntry.h"

#include <gtest/gtest.h>

using namespace venlow;

// The neighbours 3499 and 3501 give 0 although 3500 gives 2, so a value is matched exactly and not
// by range. The mapping cannot be reversed: 5000 and 7500 both become 162.
TEST(CodeTables, AvailabilityToStatusTakesExactValuesOnly) {
    const struct {
        uint32_t Availability;
        int32_t Status;
    } table[] = {{3500, 2},   {5000, 162}, {6500, 10}, {7500, 162}, {9500, 114},
                 {12500, 18}, {15500, 34}, {18500, 1}, {3000, 0},   {4000, 0},
                 {3499, 0},   {3501, 0},   {0, 0},     {18501, 0},  {0xFFFFFFFF, 0}};
    for (const auto& row : table)
        EXPECT_EQ(AvailabilityToStatus(row.Availability), row.Status) << row.Availability;
}

// Whole texts are compared, so any change of wording or spelling in the table fails here. Codes
// without an entry, such as 3 or a negative one, give the same text as 0.
TEST(CodeTables, StatusToTextKeepsTheTextsAsTheConsoleShowsThem) {
    const struct {
        int32_t Code;
        const char* Text;
    } table[] = {{0, "Unknown"},
                 {1, "Offline"},
                 {2, "Online"},
                 {6, "Invisible"},
                 {10, "Busy"},
                 {14, "Be right back"},
                 {18, "Idle"},
                 {34, "Away"},
                 {50, "On the phone"},
                 {66, "Out to lunch"},
                 {82, "In a Meeting"},
                 {98, "Out of Office"},
                 {114, "Do Not Distube"},
                 {130, "In a Conference"},
                 {146, "Allow Urgent Interruption Only"},
                 {162, "Inactive"},
                 {178, "User Custom String"},
                 {3, "Unknown"},
                 {-1, "Unknown"},
                 {0x0FFFFFFE, "Unknown"}};
    for (const auto& row : table)
        EXPECT_EQ(StatusToText(row.Code), QString(row.Text)) << row.Code;
}

// Each pair is the client's state and the converted one. States 2 and 4 both become 5, and a state
// outside 0 to 4 becomes 0.
TEST(CodeTables, ConvertCalendarState) {
    const int32_t expected[][2] = {{0, 1}, {1, 2}, {2, 5}, {3, 4}, {4, 5}, {5, 0}, {7, 0}, {-1, 0}};
    for (const auto& row : expected)
        EXPECT_EQ(ConvertCalendarState(row[0]), row[1]) << row[0];
}
