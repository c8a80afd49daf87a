// What a directory tab's search edits accept: the Number edit only dialling characters and the wildcards
// while the system's numbers are numeric, any character otherwise; each edit as long as the contact
// property it searches, or 40 characters.

#include "console_window/SearchFieldLimits.h"

#include "TestSupport.h"
#include "console_window/DirectoryFrame.h"

#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "ct_client/DirectoryRecords.h"
#include "directory/SearchColumns.h"
#include "settings/DisplayColumnCatalogue.h"
#include "settings/PreferenceServices.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelXMLConfig.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The tab's six standard search fields.
class TSixSearchFields final : public ISearchFieldEnvironment {
public:
    int32_t SearchFieldCountOverride() override { return 6; }
};

// Fixture holding one column list that both the direct calls and the tab's frame look columns up
// in, so a column found by the test is the same object the frame is asked about.
class SearchFieldLimits : public ::testing::Test {
protected:
    SearchFieldLimits() {
        // The field columns and the number columns go into one list, so FindColumn reaches the
        // last name and the number alike. The list has to be filled before Frame() hands the host
        // to a tab.
        for (const TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns})
            for (int i = 0; i < list->Count(); ++i)
                Columns.Add(list->Columns(i));
        Host.Catalogue = &Columns;
        TQelDefaultAppSettings::Initialise(2);
        Qelcfg = std::make_unique<TQelXMLConfig>();
    }
    ~SearchFieldLimits() override {
        // The limits test points this column at a property local to its body, which is gone by the
        // time the fixture is torn down, so the pointer is cleared first. The null check covers a
        // list without that column.
        if (LastName()) LastName()->ContactProperty = nullptr;
        Qelcfg.reset();
    }
    TDisplayColumn* LastName() { return Columns.FindColumn(strLAST_NAME_TEXT); }
    TDisplayColumn* Number() { return Columns.FindColumn(strNUMBER_TEXT); }
    // A tab of the default search fields, made as the numbers' setting stands.
    std::unique_ptr<TDirectoryFrame> Frame() {
        auto frame = std::make_unique<TDirectoryFrame>(Host, QStringLiteral("ALL"), QStringLiteral("List"));
        frame->SetEnvironment(nullptr, nullptr, QStringLiteral("Full Directory"), QString(), nullptr, true);
        return frame;
    }
    // Search fields are numbered from 1. Columns are matched by address, not caption, and the
    // result is null when no field searches the column, so callers assert before typing.
    static QLineEdit* EditOf(TDirectoryFrame& frame, const TDisplayColumn* column) {
        for (int32_t number = 1; number <= TDirectoryFrame::kSearchEdits; ++number)
            if (frame.SearchColumns().SearchField(number) == column) return frame.SearchEdit(number);
        return nullptr;
    }

    testsupport::SandboxedProfile Profile;
    // Declared before FieldService, which keeps its address: members are destroyed in reverse
    // order, so the registration ends before the object does. Columns and Host stand in the same
    // relation.
    TSixSearchFields Fields;
    TScopedService<ISearchFieldEnvironment> FieldService{&Fields};
    TStringConstantsForm Messages{nullptr};
    TDisplayColumnCatalogue Catalogue;
    TCustomDisplayColumnList Columns;
    TDirectoryFrameHost Host;
};

TEST_F(SearchFieldLimits, OnlyTheNumberColumnIsRestrictedAndOnlyWhileNumbersAreNumeric) {
    TContactProperty lastNameProperty;
    lastNameProperty.FieldName = QStringLiteral("LAST_NAME");
    lastNameProperty.Field3 = 30;
    LastName()->ContactProperty = &lastNameProperty;
    struct TCase {
        TDisplayColumn* Column;
        const char* NumberType;
        QString ValidChars;
        int32_t MaxLength;
    };
    // The space between the closing bracket and the minus is an entry of its own.
    const QString numeric = QStringLiteral("[0,1,2,3,4,5,6,7,8,9,(,), ,-,+,.,#,*,?]");
    // Only the first case gets the dialling set. The last name's 30 comes from its property's
    // Field3; the null column stands for a field that searches nothing and still gets 40.
    const TCase cases[] = {
        {Number(), "Numeric", numeric, 40},
        {Number(), "Alphanumeric", QStringLiteral("[]"), 40},
        {LastName(), "Numeric", QStringLiteral("[]"), 30},
        {Columns.FindColumn(strFIRST_NAME_TEXT), "Numeric", QStringLiteral("[]"), 40},
        {nullptr, "Numeric", QStringLiteral("[]"), 40},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE((c.Column ? c.Column->Caption : QStringLiteral("none")).toStdString() + " " +
                     c.NumberType);
        const TSearchFieldLimits limits = GP_SearchFieldLimits(c.Column, QString::fromLatin1(c.NumberType));
        EXPECT_EQ(limits.ValidChars, c.ValidChars);
        EXPECT_EQ(limits.MaxLength, c.MaxLength);
    }
    // The column still points at this property, so the change takes effect without setting it
    // again.
    lastNameProperty.Field3 = 0;
    EXPECT_EQ(GP_SearchFieldLimits(LastName(), QStringLiteral("Numeric")).MaxLength, 40) << "no size given";
}

TEST_F(SearchFieldLimits, TheTabsNumberEditDropsLettersWhileNumbersAreNumeric) {
    Qelcfg->ContactNumberType = QStringLiteral("Numeric");
    std::unique_ptr<TDirectoryFrame> frame = Frame();
    QLineEdit* number = EditOf(*frame, Number());
    QLineEdit* lastName = EditOf(*frame, LastName());
    ASSERT_NE(number, nullptr);
    ASSERT_NE(lastName, nullptr);
    // Of the 16 characters typed, the "a" and the "x" are dropped and 14 remain.
    QTest::keyClicks(number, QStringLiteral("+44 (20) 7a*1?#x"));
    EXPECT_EQ(number->text(), "+44 (20) 7*1?#");
    QTest::keyClicks(lastName, QStringLiteral("O'Neil 2"));
    EXPECT_EQ(lastName->text(), "O'Neil 2");
    // No contact property is set here, so the limit is 40: after the 8 characters already there,
    // 32 of these 60 fit.
    QTest::keyClicks(lastName, QString(60, QLatin1Char('x')));
    EXPECT_EQ(lastName->text().size(), 40);

    Qelcfg->ContactNumberType = QStringLiteral("Alphanumeric");
    // The replaced frame is destroyed with its edits, so both edit pointers from it are stale and
    // the number edit is looked up again.
    frame = Frame();
    number = EditOf(*frame, Number());
    ASSERT_NE(number, nullptr);
    QTest::keyClicks(number, QStringLiteral("SALES-1"));
    EXPECT_EQ(number->text(), "SALES-1");
}

} // namespace
