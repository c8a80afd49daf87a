// The column catalogue built at start-up: the nine number columns, the icon and contact field columns, and
// the sort columns with their default secondary sorts; the globals and the settings' view of it while it
// lives.

#include "settings/DisplayColumnCatalogue.h"
#include "core/StringConstants.h"
#include "settings/PreferenceServices.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Google Test builds a fresh fixture for each test, so Messages exists before the body runs and
// outlives every catalogue declared in it.
class DisplayColumnCatalogueTest : public ::testing::Test {
protected:
    std::unique_ptr<TStringConstantsForm> Messages = std::make_unique<TStringConstantsForm>(nullptr);
};

// Flattens the field names in list order, so that one comparison checks names, order and length
// together and a failure prints the whole list.
QStringList FieldNames(const TDisplayColumnList& list) {
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Columns(i)->FieldName;
    return names;
}

TEST_F(DisplayColumnCatalogueTest, TheNumberColumnsComeInTheirFixedOrder) {
    TDisplayColumnCatalogue catalogue;
    const TDisplayColumnList& numbers = catalogue.NumberColumnList();
    EXPECT_EQ(FieldNames(numbers), (QStringList{"INTNL", "ASSISTANT_CONTACT_REF", "ALTERNATE_CONTACT_REF",
                                                "BUSN1", "BUSN2", "HOME", "MOBLE", "PAGER", "FAX"}));
    // A fatal check, because Columns(8) below must not be reached with a shorter list.
    ASSERT_EQ(numbers.Count(), 9);
    EXPECT_EQ(numbers.Columns(0)->Caption, "Main Extension");
    EXPECT_EQ(numbers.Columns(8)->Caption, "Fax");
    for (int i = 0; i < numbers.Count(); ++i)
        EXPECT_EQ(numbers.Columns(i)->ColumnType, 6) << i;
}

TEST_F(DisplayColumnCatalogueTest, FieldColumnsFollowTheIconColumnsWithTheirTypesAndSortPartners) {
    TDisplayColumnCatalogue catalogue;
    const TDisplayColumnList& fields = catalogue.FieldColumnList();
    // Seven icon columns come first and 31 field columns follow, 38 in all. Index 7 is therefore
    // the first field column, TITLE.
    ASSERT_EQ(fields.Count(), 7 + 31);
    // The pointer form of dynamic_cast yields null for a column that is not a TBmpDisplayColumn,
    // so indexes 0 to 6 must all be bitmap columns.
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(dynamic_cast<const TBmpDisplayColumn*>(fields.Columns(i)), nullptr) << i;
    EXPECT_EQ(fields.Columns(0)->Caption, "User Presence Icon");
    EXPECT_EQ(fields.Columns(6)->Caption, "Alternates Icon");
    EXPECT_EQ(fields.Columns(7)->FieldName, "TITLE");

    // Sortable and Secondary are separate expectations. "Quick Search" is Sortable yet absent from
    // the sort list, while "Number" is not Sortable yet is in that list with "Last Name" as its
    // partner.
    struct Case {
        QString Caption;
        QString Field;
        uint8_t Type;
        bool Sortable;
        QString Secondary; // empty: not a sort column
    };
    const Case cases[] = {
        {"First Name", "FIRST_NAME", 0, true, "Last Name"},
        {"Last Name", "LAST_NAME", 1, true, "First Name"},
        {"Room Name", "ROOM_NAME", 14, true, "Company"},
        {"Address Line 2", "HOME_ADDRESS_LINE_2", 18, true, "Last Name"},
        {"User Field 3", "USER_FIELD_3", 26, true, "Last Name"},
        {"Keyword", "KEYWORD", 7, false, ""},
        {"Quick Search", "", 20, true, ""},
        {"Resource repository group", "RRG_PKID", 6, false, ""},
        {"Number", "", 5, false, "Last Name"},
        {"Contact type", "", 6, false, ""},
    };
    const TSecondarySortList& sorts = catalogue.SortColumnList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption.toStdString());
        const TDisplayColumn* column = fields.FindColumn(c.Caption);
        // A missing caption ends the whole test here, not just this row, since the lines below
        // dereference the pointer.
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->FieldName, c.Field);
        EXPECT_EQ(column->ColumnType, c.Type);
        EXPECT_EQ(column->Sortable, c.Sortable);
        // Compares two truths: for "Keyword" the lookup gives null and Secondary is empty, so both
        // sides are false and the check passes.
        EXPECT_EQ(sorts.FindColumn(c.Caption) != nullptr, !c.Secondary.isEmpty());
        if (!c.Secondary.isEmpty()) {
            ASSERT_NE(column->SecondarySortColumn, nullptr);
            EXPECT_EQ(column->SecondarySortColumn->Caption, c.Secondary);
        }
    }
}

TEST_F(DisplayColumnCatalogueTest, TheFirstCatalogueIsTheOneTheSessionAndTheSettingsSee) {
    // The globals must start out null, otherwise the catalogue built below would not be the first
    // one.
    ASSERT_EQ(G_FieldColumns, nullptr);
    {
        TDisplayColumnCatalogue first;
        {
            // Lives only in the inner block, so the checks after that block run once its
            // destructor has finished.
            TDisplayColumnCatalogue second;
            EXPECT_EQ(G_FieldColumns, &first.FieldColumnList()) << "a later one does not take over";
        }
        EXPECT_EQ(G_NumberColumns, &first.NumberColumnList()) << "nor does it withdraw the first";
        EXPECT_EQ(G_SecondarySortList, &first.SortColumnList());
        ASSERT_EQ(GP_GetDisplayColumnCatalogues(), &first);

        // Changes only the display caption. The settings' view below must still identify the
        // column as "Last Name" and show "Surname" as its header.
        first.FieldColumnList().FindColumn("Last Name")->DisplayCaption = "Surname";
        const auto captions = GP_GetDisplayColumnCatalogues()->FieldColumns();
        ASSERT_EQ(captions.size(), first.FieldColumnList().Count());
        // Index 11 is the fifth field column, counted after the seven icons.
        EXPECT_EQ(captions[7 + 4].ColumnName, "Last Name");
        EXPECT_EQ(captions[7 + 4].HeaderText, "Surname");
        const auto sorts = GP_GetDisplayColumnCatalogues()->SecondarySortColumns();
        ASSERT_FALSE(sorts.isEmpty());
        EXPECT_EQ(sorts[0].ColumnName, "Title");
        EXPECT_EQ(sorts[0].SecondaryColumnName, "Last Name");
    }
    // The outer block has ended, so destroying the first catalogue must have cleared all three
    // globals and the service.
    EXPECT_EQ(G_FieldColumns, nullptr);
    EXPECT_EQ(G_NumberColumns, nullptr);
    EXPECT_EQ(G_SecondarySortList, nullptr);
    EXPECT_EQ(GP_GetDisplayColumnCatalogues(), nullptr);
}

} // namespace
