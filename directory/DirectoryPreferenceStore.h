#pragma once
// The directory's preference records as the download fills them: the "DP" record and the "PDGP" record of
// each directory tab ("ALL" being the main tab's), each made from the downloaded record with its document
// read, and joined to the directory's preferences on the main thread.

#include "directory/DirectoryPreferences.h"
#include "session/processing/ProcessingServices.h"

class TDirectoryPreferenceStore final : public IDirectoryPreferenceStore {
public:
    explicit TDirectoryPreferenceStore(TDirectoryPreferences& preferences) : FPreferences(preferences) {}

    // Any thread.
    bool HasAllGroupsPreference() override;
    bool HasGroupPreference(const QString& key) override;
    void AddGroupPreference(const TICDUserPreferencesDetails& record) override;
    bool HasDirectoryPreferences() override;
    void SetDirectoryPreferences(const TICDUserPreferencesDetails& record) override;

private:
    TDirectoryPreferences& FPreferences;
};
