// The download's preference records joined to the directory's preferences: the main tab's "PDGP"
// ("ALL"), the other tabs' (once per PKID) and the "DP" record, each with its document read.

#include "directory/DirectoryPreferenceStore.h"

#include <gtest/gtest.h>

namespace {

TICDUserPreferencesDetails PreferenceRecord(const QString& pkid, const QString& group, const QString& type,
                                            const QString& text) {
    TICDUserPreferencesDetails record;
    record.PKID = pkid;
    record.User_Unique = "U-1042";
    record.Data_Unique = group;
    record.Data_Type = type;
    record.Data_Value = text;
    return record;
}

TEST(DirectoryPreferenceStore, EachRecordJoinsItsPlaceWithItsDocumentRead) {
    TDirectoryPreferences preferences;
    TDirectoryPreferenceStore store(preferences);
    EXPECT_FALSE(store.HasAllGroupsPreference());
    EXPECT_FALSE(store.HasDirectoryPreferences());

    store.AddGroupPreference(PreferenceRecord("P-ALL", "ALL", "PDGP", "<Directory/>"));
    store.AddGroupPreference(PreferenceRecord("P-7", "GRP7", "PDGP", "<Directory/>"));
    // The same tab's record again is not kept twice.
    store.AddGroupPreference(PreferenceRecord("P-7", "GRP7", "PDGP", "<Directory/>"));
    store.SetDirectoryPreferences(PreferenceRecord("P-DP", "", "DP", "<DirectoryPreferences/>"));

    EXPECT_TRUE(store.HasAllGroupsPreference());
    ASSERT_NE(preferences.AllContactsPreferences, nullptr);
    EXPECT_EQ(preferences.AllContactsPreferences->PKID, "P-ALL");
    EXPECT_NE(preferences.AllContactsPreferences->Root(), nullptr);
    ASSERT_EQ(preferences.GroupPreferences.Count(), 1);
    EXPECT_EQ(preferences.GroupPreferences.Items(0)->Data_Unique, "GRP7");
    EXPECT_NE(preferences.GroupPreferences.Items(0)->Root(), nullptr);
    EXPECT_TRUE(store.HasGroupPreference("P-7"));
    EXPECT_TRUE(store.HasGroupPreference("P-ALL"));
    EXPECT_FALSE(store.HasGroupPreference("P-8"));
    EXPECT_TRUE(store.HasDirectoryPreferences());
    ASSERT_NE(preferences.XMLPreferences, nullptr);
    EXPECT_EQ(preferences.XMLPreferences->PKID, "P-DP");
    EXPECT_NE(preferences.XMLPreferences->Root(), nullptr);
}

} // namespace
