// The call history rows: the picture by result and direction, the lines an entry takes, the time text and
// the number's colour, and rows drawn in a list (pictures in both sizes).

#include "call_lists/CallHistoryRows.h"

#include "BuildFolders.h"
#include "settings/UserHistoryU.h"
#include "support/TestScreens.h"

#include <QListView>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(CallHistoryRows, PictureByResultAndDirection) {
    struct Case {
        int32_t Result, CallType;
        bool Internal;
        int32_t Image;
    };
    const Case cases[] = {{0, 1, false, 250}, {0, 2, false, 252}, {0, 1, true, 256},  {1, 1, false, 253},
                          {1, 2, false, 254}, {1, 2, true, 257},  {3, 1, false, 249}, {3, 2, false, 251},
                          {3, 1, true, 255},  {2, 1, false, -1},  {7, 2, true, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(GP_CallHistoryImage(c.Result, c.CallType, c.Internal), c.Image)
            << c.Result << "/" << c.CallType << "/" << c.Internal;
}

TEST(CallHistoryRows, LinesAnEntryTakes) {
    struct Case {
        const char* Name;
        const char* Company;
        const char* Date;
        int32_t Lines;
        bool ShowDate;
        int32_t Height; // detail line 14, icon 16
    };
    const Case cases[] = {
        {"", "", "15/12/2026", 1, false, 26},        {"Ann", "", "15/12/2026", 2, false, 40},
        {"", "Acme", "15/12/2026", 2, false, 40},    {"", "", "14/12/2026", 2, true, 40},
        {"Ann", "Acme", "15/12/2026", 3, false, 54}, {"Ann", "Acme", "01/01/2026", 3, true, 54}};
    for (const Case& c : cases) {
        TCallHistory entry;
        entry.ContactName = c.Name;
        entry.ContactCompany = c.Company;
        entry.StartDate = c.Date;
        EXPECT_EQ(GP_CalcCallHistoryEntryHeight(&entry, "15/12/2026", 14, 16), c.Height)
            << c.Name << c.Company << c.Date;
        EXPECT_EQ(entry.LineCount, c.Lines) << c.Name << c.Company << c.Date;
        EXPECT_EQ(entry.ShowDate, c.ShowDate) << c.Date;
    }
    TCallHistory one;
    one.StartDate = "15/12/2026";
    EXPECT_EQ(GP_CalcCallHistoryEntryHeight(&one, "15/12/2026", 14, 32), 32) << "at least the icon";
    EXPECT_EQ(GP_CalcCallHistoryEntryHeight(&one, "15/12/2026", 0, 16), 13) << "no font metrics";
    EXPECT_EQ(GP_CalcCallHistoryEntryHeight(nullptr, "15/12/2026", 14, 16), 39);
}

TEST(CallHistoryRows, TimeAndNumberColour) {
    TCallHistory entry;
    entry.StartTime = "10:15";
    EXPECT_EQ(GP_CallHistoryTimeText(entry), "10:15");
    entry.Occurrences = 3;
    EXPECT_EQ(GP_CallHistoryTimeText(entry), "10:15 (3)");
    entry.CallType = 1;
    EXPECT_EQ(GP_CallHistoryNumberColour(entry), QColor(Qt::red));
    entry.CallType = 2;
    EXPECT_EQ(GP_CallHistoryNumberColour(entry), QColor(Qt::darkGreen));
    entry.InternalCall = true;
    EXPECT_EQ(GP_CallHistoryNumberColour(entry), QColor(Qt::blue));
}

// Rows drawn in a list: an inbound call from today that came three times, an internal call with name and
// company from another day, an outbound call with a number only.
TEST(CallHistoryRows, RowsDrawnInAList) {
    std::vector<std::unique_ptr<TCallHistory>> entries;
    const auto add = [&](const char* number, const char* name, const char* company, int32_t type,
                         bool internal, const char* date, int32_t occurrences) {
        auto entry = std::make_unique<TCallHistory>();
        entry->ExtNumber = number;
        entry->ContactName = name;
        entry->ContactCompany = company;
        entry->CallType = type;
        entry->InternalCall = internal;
        entry->StartTime = "10:15";
        entry->StartDate = date;
        entry->Occurrences = occurrences;
        entry->Answered = 3;
        entries.push_back(std::move(entry));
    };
    add("01632960850", "Ada Lovelace", "", 1, false, "15/12/2026", 3);
    add("2101", "Grace Hopper", "Navy", 2, true, "14/12/2026", 1);
    add("01632960999", "", "", 2, false, "15/12/2026", 1);
    for (const int pointSize : {9, 14}) {
        QStringListModel model(QStringList(int(entries.size()), QString()));
        QListView list;
        QFont font = list.font();
        font.setPointSize(pointSize);
        list.setFont(font);
        auto* delegate = new TCallHistoryDelegate(
            [&](const QModelIndex& index) { return entries.at(size_t(index.row())).get(); }, &list);
        delegate->Today = [] { return QStringLiteral("15/12/2026"); };
        list.setItemDelegate(delegate);
        list.setModel(&model);
        list.resize(360, 260);
        list.show();
        const QImage shot = list.viewport()->grab().toImage();
        // The inbound number's box is red, the internal one's blue.
        const auto boxColour = [&](int row) {
            const QRect rect = list.visualRect(model.index(row, 0));
            for (int x = rect.left() + rect.width() / 3; x < rect.right(); ++x)
                for (int y = rect.top(); y < rect.bottom(); ++y) {
                    const QColor colour = shot.pixelColor(x, y);
                    if (colour == QColor(Qt::red) || colour == QColor(Qt::blue) ||
                        colour == QColor(Qt::darkGreen))
                        return colour;
                }
            return QColor();
        };
        EXPECT_EQ(boxColour(0), QColor(Qt::red)) << pointSize;
        EXPECT_EQ(boxColour(1), QColor(Qt::blue)) << pointSize;
        EXPECT_EQ(boxColour(2), QColor(Qt::darkGreen)) << pointSize;
        EXPECT_GT(list.visualRect(model.index(1, 0)).height(), list.visualRect(model.index(2, 0)).height())
            << "three lines against one";
        EXPECT_TRUE(testsupport::SaveTestScreen(list, testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("call-history-rows-%1pt").arg(pointSize)));
    }
}

} // namespace
