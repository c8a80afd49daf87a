// The conversion of the clients' date values into the OLE dates the exports hand out.

#include "presence_driver/ClientAPI.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace venlow;

TEST(ClientValues, DatesBecomeOleDatesAndNumbersPassAsTheyAre) {
    const struct {
        const char* What;
        QVariant Value;
        double Expected;
    } table[] = {
        {"noon", QDateTime(QDate(2024, 3, 1), QTime(12, 0)), 45352.5},
        {"zero date", QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        // Before the zero date the fraction is the time of day within that day, counted forward.
        {"morning before the zero date", QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {"noon four weeks and a day before", QDateTime(QDate(1899, 12, 1), QTime(12, 0)), -29.5},
        {"double", 45352.25, 45352.25},
        {"integer", 3, 3.0},
        {"64-bit integer", qlonglong(-2), -2.0},
    };
    for (const auto& row : table)
        EXPECT_DOUBLE_EQ(VariantToOleDate(row.Value), row.Expected) << row.What;
}

TEST(ClientValues, ValuesThatAreNoDateCannotBeConverted) {
    const struct {
        QVariant Value;
        const char* Message;
    } table[] = {
        {QDateTime(), "Could not convert variant of type (QDateTime) into type (Date)"},
        {QStringLiteral("2024-03-01"), "Could not convert variant of type (QString) into type (Date)"},
        {QVariant(), "Could not convert variant of type (Null) into type (Date)"},
    };
    for (const auto& row : table) {
        try {
            VariantToOleDate(row.Value);
            ADD_FAILURE() << row.Message;
        } catch (const EVariantError& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(row.Message));
        }
    }
}
