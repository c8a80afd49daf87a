// The column rules the session serves to the stored preferences: an operator's column set without stored
// columns takes the defaults of the other lists, and the effective set keeps only available columns with
// a second line of at most half the first line's text columns.

#include "console_session/SessionPreferences.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "session/model/DisplayColumn.h"
#include "settings/DisplayColumnCatalogue.h"

#include <gtest/gtest.h>

namespace {

class PreferenceColumns : public testing::Test {
protected:
    PreferenceColumns() { GP_FillDefaultColumnNames(); }
    static QStringList CaptionsOf(const TCustomDisplayColumnList& list) {
        QStringList names;
        for (int i = 0; i < list.Count(); ++i)
            names << list.Columns(i)->Caption;
        return names;
    }
    static void Fill(TCustomDisplayColumnList& line, const QStringList& names) {
        for (const QString& name : names)
            line.Add(G_FieldColumns->FindColumn(name));
    }

    TStringConstantsForm Messages{nullptr};
    TDisplayColumnCatalogue Catalogue;
    TPreferenceColumns Columns;
};

TEST_F(PreferenceColumns, ASetWithoutStoredColumnsTakesTheDefaultsOfTheOtherLists) {
    ASSERT_EQ(GP_FindService<IPreferenceColumns>(), &Columns);
    TMultiLineDisplayColumnList alternates;
    GP_Service<IPreferenceColumns>().ReadXMLDisplayColumns(nullptr, alternates, 1);
    EXPECT_EQ(CaptionsOf(alternates.FirstLine()),
              QStringList({"Default Presence Icon", "Phone Status Icon", "Calendar Icon", "Whisper Page Icon",
                           "Notes Icon", "Type", "Last Name", "First Name", "Department", "Number"}));
    EXPECT_EQ(CaptionsOf(alternates.SecondLine()), QStringList({"Job Title", "Email"}));
}

TEST_F(PreferenceColumns, TheEffectiveSetKeepsHalfTheTextColumnsForTheSecondLine) {
    const struct {
        QStringList First, Second, EffectiveSecond;
    } cases[] = {
        // Four text columns: two second-line places; a column already on the first line uses one up.
        {{"Last Name", "First Name", "Department", "Number"}, {"Email", "Last Name", "Job Title"}, {"Email"}},
        {{"Notes Icon", "Last Name", "First Name", "Department", "Number"},
         {"Email", "Job Title", "Location"},
         {"Email", "Job Title"}},
        // One text column (a picture does not count): no second line.
        {{"Notes Icon", "Last Name"}, {"Email"}, {}},
    };
    for (const auto& c : cases) {
        TMultiLineDisplayColumnList stored, effective;
        Fill(stored.FirstLine(), c.First);
        Fill(stored.SecondLine(), c.Second);
        effective.SecondLine().Add(G_FieldColumns->FindColumn("Company"));
        GP_Service<IPreferenceColumns>().CopyAvailableDisplayColumns(effective, stored);
        EXPECT_EQ(CaptionsOf(effective.FirstLine()), c.First);
        EXPECT_EQ(CaptionsOf(effective.SecondLine()), c.EffectiveSecond) << c.First.join(',').toStdString();
    }
}

} // namespace
