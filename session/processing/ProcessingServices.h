#pragma once
// What the processing of the logon download needs of the rest of the console: the session around it
// (given to the processing object by the composing core), and three services registered by later
// subsystems — the main window's views, the directory's preference store and the SMS component. Each
// service answers with its absent form until its owner registers it.

#include "core/SecureString.h"
#include "core/ServiceRegistry.h"
#include "session/model/ICDUserPreferencesDetails.h"

#include <QString>

#include <cstdint>

class TCustomContactRepository;
class TICDDefaultDetails;

// The session around the processing: the operator, the system defaults, the session key, the role, the
// administrator message, and the step a processed vital kind leads to.
class IDownloadProcessingHost {
public:
    class TAbsent;
    virtual ~IDownloadProcessingHost() = default;

    // The logged-in operator's reference; records of other operators are not applied.
    virtual QString ClientReference() = 0;
    // The system defaults record when one was received; null otherwise.
    virtual const TICDDefaultDetails* DefaultDetails() = 0;
    virtual bool IsPagingAvailable() = 0;
    virtual bool CallParkAvailable() = 0;
    // Decrypts a text the CT server encrypted with the session key of the handshake.
    virtual bool DecryptWithSessionKey(const QString& cipherText, const ISecureStringPtr& iv,
                                       QString& plainText) = 0;
    // Main thread: after a vital kind was processed.
    virtual void MakeAgentReadyAfterLogin() = 0;
    // No role assigned yet: the preference download then assigns the default one.
    virtual bool HasRole() = 0;
    virtual void AssignDefaultRole() = 0;
    // The session's contact download type is "NATIVE".
    virtual bool NativeContacts() = 0;
    virtual bool LoggedIn() = 0;
    // The administrator message assembled from its received blocks.
    virtual QString AdministratorMessage() = 0;
    // The operator's permissions worked out again from the permission groups.
    virtual void SetupPermissions() = 0;
    // Takes the permission group out of the session's list and frees it; false when it is not there.
    // name: the group's name.
    virtual bool DeletePermissionGroup(const QString& groupRef, QString& name) = 0;
    // Asks the server again whether calls show the device's name.
    virtual void DownloadUseDeviceNameSetting() = 0;
    // The operator deleted on the server leaves the session's operators.
    virtual void DeleteAgentDetails(const QString& agentRef) = 0;
};

class IDownloadProcessingHost::TAbsent final : public IDownloadProcessingHost {
public:
    QString ClientReference() override { return {}; }
    const TICDDefaultDetails* DefaultDetails() override { return nullptr; }
    bool IsPagingAvailable() override { return true; }
    bool CallParkAvailable() override { return false; }
    bool DecryptWithSessionKey(const QString&, const ISecureStringPtr&, QString&) override { return false; }
    void MakeAgentReadyAfterLogin() override {}
    bool HasRole() override { return true; }
    void AssignDefaultRole() override {}
    bool NativeContacts() override { return true; }
    bool LoggedIn() override { return false; }
    QString AdministratorMessage() override { return {}; }
    void SetupPermissions() override {}
    bool DeletePermissionGroup(const QString&, QString&) override { return false; }
    void DownloadUseDeviceNameSetting() override {}
    void DeleteAgentDetails(const QString&) override {}
};

// The main window's parts that the processed lists change. Main thread.
class IDownloadView {
public:
    static constexpr const char* ServiceName = "IDownloadView";
    class TAbsent;
    virtual ~IDownloadView() = default;

    // The park device panel, as the role and the call-related setting say.
    virtual void RefreshParkDevicesListbox() = 0;
    // The queues list box takes the queues' new names and its sort order.
    virtual void RefreshQueueListBox() = 0;
    // The speed dial view's sort column (3 company, 5 number, 27 name; anything else: none of them).
    virtual int32_t SpeedDialSortColumn() = 0;
    virtual void BeginSpeedDialUpdate() = 0;
    virtual void EndSpeedDialUpdate() = 0;
    // The visible speed dial rows from that index of the sorted index down are redrawn.
    virtual void RefreshSpeedDialRows(int32_t fromIndex) = 0;
    // The directory list, the calls in progress and the current calls are redrawn where they have rows.
    virtual void RedrawImportantNoteLists() = 0;
    // The user preferences applied, and the directory frames or all panels.
    virtual void ApplyUserPreferences() = 0;
    virtual void CreateDirectoryFrames() = 0;
    virtual void ShowNewDirGroupTab(const QString& groupKey) = 0;
    // The administrator message form, made once, shown when hidden.
    virtual void ShowAdministratorMessage(const QString& text) = 0;
    // The frame of a personal directory group takes the group's new name and description.
    virtual void UpdatePersonalDirGroup(const QString& groupRef, const QString& name,
                                        const QString& description) = 0;
    // Closes the frame of the group; false when none was open. notOwned: the group was shared with the
    // operator by another.
    virtual bool DestroyFrame(const QString& groupRef, bool& notOwned) = 0;
    // The directory frame searches again: the operator's own directory for an empty reference, else the
    // active frame when it shows that group, or else the first frame that does.
    virtual void ForceReSearch(const QString& groupRef) = 0;
};

// Also the base of a console that has only some of the views.
class IDownloadView::TAbsent : public IDownloadView {
public:
    void RefreshParkDevicesListbox() override {}
    void RefreshQueueListBox() override {}
    int32_t SpeedDialSortColumn() override { return 0; }
    void BeginSpeedDialUpdate() override {}
    void EndSpeedDialUpdate() override {}
    void RefreshSpeedDialRows(int32_t) override {}
    void RedrawImportantNoteLists() override {}
    void ApplyUserPreferences() override {}
    void CreateDirectoryFrames() override {}
    void ShowNewDirGroupTab(const QString&) override {}
    void ShowAdministratorMessage(const QString&) override {}
    void UpdatePersonalDirGroup(const QString&, const QString&, const QString&) override {}
    bool DestroyFrame(const QString&, bool&) override { return false; }
    void ForceReSearch(const QString&) override {}
};

// The directory database's cached contacts, when the directory is searched there: what a change of a
// contact's numbers, items or group numbers does to its cached row. Main thread.
class IDirectDBContactCache {
public:
    static constexpr const char* ServiceName = "IDirectDBContactCache";
    class TAbsent;
    virtual ~IDirectDBContactCache() = default;

    // The row's directory-group numbers are read again when next needed.
    virtual void ResetDirGroupNumbers(TCustomContactRepository& row) = 0;
    // The row's numbers are read again and the row redrawn.
    virtual void RefreshContactNumbers(TCustomContactRepository& row) = 0;
    // One of the row's items was added or amended, or deleted: its assistant or alternate follows, and
    // its details are read again when the property is shown.
    virtual void ContactItemChanged(TCustomContactRepository& row, const QString& itemRef,
                                    const QString& propertyRef, bool deleted) = 0;
};

class IDirectDBContactCache::TAbsent final : public IDirectDBContactCache {
public:
    void ResetDirGroupNumbers(TCustomContactRepository&) override {}
    void RefreshContactNumbers(TCustomContactRepository&) override {}
    void ContactItemChanged(TCustomContactRepository&, const QString&, const QString&, bool) override {}
};

// The directory's server-stored preferences: the directory document and one per directory group.
class IDirectoryPreferenceStore {
public:
    static constexpr const char* ServiceName = "IDirectoryPreferenceStore";
    class TAbsent;
    virtual ~IDirectoryPreferenceStore() = default;

    virtual bool HasAllGroupsPreference() = 0;
    virtual bool HasGroupPreference(const QString& key) = 0;
    // Made from the record and its document read; "ALL" as the group key makes it the preference of all
    // groups.
    virtual void AddGroupPreference(const TICDUserPreferencesDetails& record) = 0;
    virtual bool HasDirectoryPreferences() = 0;
    virtual void SetDirectoryPreferences(const TICDUserPreferencesDetails& record) = 0;
};

class IDirectoryPreferenceStore::TAbsent final : public IDirectoryPreferenceStore {
public:
    bool HasAllGroupsPreference() override { return false; }
    bool HasGroupPreference(const QString&) override { return false; }
    void AddGroupPreference(const TICDUserPreferencesDetails&) override {}
    bool HasDirectoryPreferences() override { return false; }
    void SetDirectoryPreferences(const TICDUserPreferencesDetails&) override {}
};

// One SMS vendor as the SMS component keeps it. The password stays a secure string: the component
// retrieves it only while it builds a request.
struct TSMSVendorSettings {
    QString Reference;
    QString Name;
    QString Method;
    QString URL;
    bool Flag = false;
    QString UserName;
    ISecureStringPtr Password;
    QString ResultMarker;
    int32_t MaxCharacters = 0;
    QString ProfileXML;
};

class ISMSVendorStore {
public:
    static constexpr const char* ServiceName = "ISMSVendorStore";
    class TAbsent;
    virtual ~ISMSVendorStore() = default;

    // Adds the vendor, or replaces the one with its reference.
    virtual void AddVendorDetails(const TSMSVendorSettings& vendor) = 0;
    virtual void DeleteVendor(const QString& reference) = 0;
};

class ISMSVendorStore::TAbsent final : public ISMSVendorStore {
public:
    void AddVendorDetails(const TSMSVendorSettings&) override {}
    void DeleteVendor(const QString&) override {}
};
