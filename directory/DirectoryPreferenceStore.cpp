/*
 * Tells the download which preference records the directory already has and hands it new ones. The
 * queries read the preferences inside platform::Synchronize and return what the block wrote into a
 * local variable, while new records are built on the calling thread and then given over by
 * ownership.
 */
#include "directory/DirectoryPreferenceStore.h"

#include "platform/Messages.h"

namespace {

// The record's fields, then its document.
template <class TPreferences>
std::unique_ptr<TPreferences> MadeFrom(const TICDUserPreferencesDetails& record) {
    auto made = std::make_unique<TPreferences>();
    // Assigns only the base part, the record's fields; InitialiseXML must follow, as the document
    // is read from them.
    static_cast<TICDUserPreferencesDetails&>(*made) = record;
    made->InitialiseXML();
    return made;
}

} // namespace

bool TDirectoryPreferenceStore::HasAllGroupsPreference() {
    bool has = false;
    platform::Synchronize([&] { has = FPreferences.AllContactsPreferences != nullptr; });
    return has;
}

bool TDirectoryPreferenceStore::HasGroupPreference(const QString& key) {
    bool has = false;
    platform::Synchronize([&] {
        // The main tab's record is kept apart from the groups and may not exist yet, so it is
        // tested before its key is compared.
        const auto& all = FPreferences.AllContactsPreferences;
        has = (all && all->PKID == key) || FPreferences.GroupPreferences.IndexOfPkid(key) >= 0;
    });
    return has;
}

void TDirectoryPreferenceStore::AddGroupPreference(const TICDUserPreferencesDetails& record) {
    auto made = MadeFrom<TXMLDirGroupPreferences>(record);
    // The comparison is exact: any other value, "all" included, is filed as a group's record.
    if (record.Data_Unique == QLatin1String("ALL"))
        FPreferences.AdoptAllContactsPreferences(std::move(made));
    else
        FPreferences.AdoptGroupPreferences(std::move(made));
}

bool TDirectoryPreferenceStore::HasDirectoryPreferences() {
    bool has = false;
    platform::Synchronize([&] { has = FPreferences.XMLPreferences != nullptr; });
    return has;
}

void TDirectoryPreferenceStore::SetDirectoryPreferences(const TICDUserPreferencesDetails& record) {
    FPreferences.AdoptXMLPreferences(MadeFrom<TXMLDirectoryPreferences>(record));
}
