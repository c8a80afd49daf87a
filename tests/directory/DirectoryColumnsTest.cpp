// The column set of a directory tab: the defaults without a document, a "Columns" element read and
// written back byte for byte, the second line handed out two text columns apart, and a header drag.

#include "directory/DirectoryColumns.h"
#include "core/StringConstants.h"
#include "directory/DirectoryPreferences.h"
#include "session/model/DisplayColumn.h"
#include "settings/DirectoryFieldsXML.h"
#include "settings/DisplayColumnCatalogue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class DirectoryColumns : public testing::Test {
protected:
    DirectoryColumns() {
        for (const TDisplayColumnList* list : {&Catalogue.FieldColumnList(), &Catalogue.NumberColumnList()})
            for (int i = 0; i < list->Count(); ++i)
                All.Add(list->Columns(i));
    }
    static QStringList Names(const TCustomDisplayColumnList& list) {
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.Columns(i)->Caption;
        return names;
    }
    // A "Directory" document of one tab, as the server stores it.
    std::unique_ptr<TXMLDirGroupPreferences> Record(const QString& columns) {
        auto record = std::make_unique<TXMLDirGroupPreferences>();
        record->Data_Value = QStringLiteral("<Directory>") + columns + QStringLiteral("</Directory>");
        record->InitialiseXML();
        return record;
    }

    TStringConstantsForm Messages{nullptr};
    TDisplayColumnCatalogue Catalogue;
    TCustomDisplayColumnList All;
    TMultiLineDisplayColumnList Columns;
};

TEST_F(DirectoryColumns, WithoutADocumentTheDefaultsStand) {
    const struct {
        bool TwoLine;
        QStringList Line1;
        QStringList Line2;
    } cases[] = {
        {true,
         {"Default Presence Icon", "Phone Status Icon", "Whisper Page Icon", "Alternates Icon", "Number",
          "Last Name", "First Name", "Department", "Job Title", "Email"},
         {"Type", "Notes Icon", "Calendar Icon"}},
        // Classic style: the calendar and notes pictures are columns of their own, so not on line two.
        {false,
         {"Default Presence Icon", "Phone Status Icon", "Calendar Icon", "Whisper Page Icon", "Notes Icon",
          "Alternates Icon", "Number", "Last Name", "First Name", "Department", "Job Title"},
         {"Type"}},
    };
    for (const auto& c : cases) {
        GP_ReadXMLDisplayColumns(All, nullptr, Columns, dtDirectory,
                                 TColumnDefaults{true, c.TwoLine, nullptr});
        EXPECT_EQ(Names(Columns.FirstLine()), c.Line1) << c.TwoLine;
        EXPECT_EQ(Names(Columns.SecondLine()), c.Line2) << c.TwoLine;
    }
}

TEST_F(DirectoryColumns, AColumnsElementIsReadAndWrittenBackByteForByte) {
    const QString stored =
        QStringLiteral("<Columns>"
                       "<Column Name=\"Default Presence Icon\" Size=\"57\" Line2Column=\"\"/>"
                       "<Column Name=\"Last Name\" Size=\"120\" Line2Column=\"Department\"/>"
                       "<Column Name=\"First Name\" Size=\"90\" Line2Column=\"\"/>"
                       "<Column Name=\"Number\" Size=\"80\" Line2Column=\"Email\"/>"
                       "</Columns>");
    auto record = Record(stored);
    TXMLMultiLineColumnsType* xml = record->Root()->Columns();
    const QString before = xml->XML();
    GP_ReadXMLDisplayColumns(All, xml, Columns, dtDirectory, TColumnDefaults{true, true, nullptr});
    EXPECT_EQ(Names(Columns.FirstLine()),
              QStringList({"Default Presence Icon", "Last Name", "First Name", "Number"}));
    EXPECT_EQ(Names(Columns.SecondLine()), QStringList({"Department"})) << "three text columns carry one";
    EXPECT_EQ(All.FindColumn("Last Name")->DirectoryWidth, 120);
    EXPECT_EQ(All.FindColumn("Number")->DirectoryWidth, 80);

    std::vector<TListColumn> list = GP_SetupIntExtColumns(Columns, dtDirectory, true, true, 57, 22);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Width, 57) << "the first picture column takes the style's icon column width";
    EXPECT_EQ(list[1].Width, 120);
    ASSERT_NE(list[1].Line2, nullptr);
    EXPECT_EQ(list[1].Line2->Caption, "Department");
    // Written back, the element reads as it was stored except for the second line it can no longer carry.
    GP_WriteXMLColumns(list, xml);
    QString expected = before;
    expected.replace(QStringLiteral("Line2Column=\"Email\""), QStringLiteral("Line2Column=\"\""));
    EXPECT_EQ(xml->XML(), expected);
}

TEST_F(DirectoryColumns, AnAbsentSecondLineSettingTakesTheDefaults) {
    auto record = Record(QStringLiteral("<Columns><Column Name=\"Number\" Size=\"80\"/>"
                                        "<Column Name=\"Last Name\" Size=\"100\"/>"
                                        "<Column Name=\"First Name\" Size=\"100\"/>"
                                        "<Column Name=\"Department\" Size=\"100\"/></Columns>"));
    GP_ReadXMLDisplayColumns(All, record->Root()->Columns(), Columns, dtDirectory, TColumnDefaults{});
    EXPECT_EQ(Names(Columns.SecondLine()), QStringList({"Type", "Notes Icon"}));
}

// From the left, the first column that may take a second line takes the first; each next goes to the
// column two text columns on. A picture column in the first place never takes one; another may.
TEST_F(DirectoryColumns, SecondLinesGoTwoTextColumnsApart) {
    GP_ReadXMLDisplayColumns(All, nullptr, Columns, dtDirectory, TColumnDefaults{true, true, nullptr});
    std::vector<TListColumn> list = GP_SetupIntExtColumns(Columns, dtDirectory, true, true, 57, 22);
    QStringList under;
    for (const TListColumn& column : list)
        under << (column.Line2 ? column.Line1->Caption + "/" + column.Line2->Caption : QString());
    under.removeAll(QString());
    EXPECT_EQ(under,
              QStringList({"Phone Status Icon/Type", "First Name/Notes Icon", "Job Title/Calendar Icon"}));
    // Without two-line mode nobody carries a second line.
    for (const TListColumn& column : GP_SetupIntExtColumns(Columns, dtDirectory, true, false, 57, 22))
        EXPECT_EQ(column.Line2, nullptr);
}

TEST_F(DirectoryColumns, AHeaderDragReordersTheSetAndItsDocument) {
    auto record = Record(QStringLiteral("<Columns><Column Name=\"Last Name\" Size=\"120\" Line2Column=\"\"/>"
                                        "<Column Name=\"First Name\" Size=\"90\" Line2Column=\"\"/>"
                                        "<Column Name=\"Number\" Size=\"80\" Line2Column=\"\"/></Columns>"));
    TXMLMultiLineColumnsType* xml = record->Root()->Columns();
    GP_ReadXMLDisplayColumns(All, xml, Columns, dtDirectory, TColumnDefaults{});
    std::vector<TListColumn> list = GP_SetupIntExtColumns(Columns, dtDirectory, true, true, 57, 22);
    std::swap(list[0], list[2]);
    EXPECT_TRUE(GP_ListviewColumnDragged(list, Columns, xml, 57));
    EXPECT_EQ(Names(Columns.FirstLine()), QStringList({"Number", "First Name", "Last Name"}));
    EXPECT_EQ(xml->Items(0)->Name(), "Number");
    EXPECT_EQ(xml->Items(0)->Size(), 80);
    EXPECT_EQ(xml->Items(2)->Name(), "Last Name");
    EXPECT_FALSE(GP_ListviewColumnDragged(list, Columns, xml, 57)) << "the same order again changes nothing";
}

} // namespace
