// The parked devices list laid out as the operator's preference and font size say: one column in the list's
// own order with "Single column", otherwise sorted top to bottom in as many columns of the font size's
// width (225 to 450 pixels) as fit, each row as high as its font needs.

#include "call_lists/AppGraphics.h"
#include "console_window/WindowParkPage.h"
#include "core/gui/ColWidthChangeListBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QStringList Devices(int count) {
    // Out of order, so that a sorted list shows a change.
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("Park %1").arg((i * 7) % count + 100);
    return names;
}

TEST(ParkListLayout, ColumnsWidthsAndOrderFollowTheDeviceCountTheFontSizeAndSingleColumn) {
    constexpr int kViewportWidth = 1000;
    for (const int count : {1, 5, 40})
        for (const TFontSizeStyle step : {fssNormal, fssMedium, fssLarge, fssExtraLarge})
            for (const bool single : {false, true}) {
                SCOPED_TRACE(::testing::Message() << count << " devices, step " << int(step)
                                                  << (single ? ", single column" : ", columns"));
                const QStringList names = Devices(count);
                QStringListModel model(names);
                TColWidthChangeListBox list;
                QFont font = list.font();
                font.setPointSize(GP_FontSizeStep(step).PointSize);
                list.setFont(font);
                list.setModel(&model);
                list.resize(kViewportWidth + list.width() - list.viewport()->width(), 300);
                list.show();
                const int columnWidth = GP_FontSizeStep(step).ParkedDeviceColumnWidth;
                GP_LayParkedDevicesList(list, single, columnWidth);
                QCoreApplication::processEvents();

                EXPECT_EQ(list.MultiColumns(), !single);
                EXPECT_EQ(list.Sorted(), !single);
                QStringList shown;
                for (int row = 0; row < model.rowCount(); ++row)
                    shown << model.index(row).data().toString();
                QStringList sorted = names;
                std::sort(sorted.begin(), sorted.end());
                EXPECT_EQ(shown, single ? names : sorted);

                const int rowHeight = list.visualRect(model.index(0)).height();
                EXPECT_GE(rowHeight, QFontMetrics(font).height()) << "a row is as high as its font";
                if (single) {
                    // One column over the whole width, one row under the other.
                    EXPECT_EQ(list.Columns(), 1);
                    for (int row = 0; row < model.rowCount(); ++row) {
                        const QRect rect = list.visualRect(model.index(row));
                        EXPECT_EQ(rect.left(), list.visualRect(model.index(0)).left());
                        EXPECT_EQ(rect.top(), list.visualRect(model.index(0)).top() + row * rowHeight);
                    }
                    continue;
                }
                bool partial = false;
                EXPECT_EQ(list.Columns(), GP_ListBoxColumns(kViewportWidth, columnWidth, partial));
                EXPECT_EQ(list.PartialColumn(), partial);
                // Top to bottom, then the next column of the step's width.
                int perColumn = 0;
                while (perColumn < model.rowCount() && list.visualRect(model.index(perColumn)).left() ==
                                                           list.visualRect(model.index(0)).left())
                    ++perColumn;
                EXPECT_GE(perColumn, 1);
                for (int row = 0; row < model.rowCount(); ++row) {
                    const QRect rect = list.visualRect(model.index(row));
                    EXPECT_EQ(rect.width(), columnWidth) << row;
                    EXPECT_EQ(rect.left() - list.visualRect(model.index(0)).left(),
                              (row / perColumn) * columnWidth)
                        << row;
                }
            }
}

} // namespace
