#pragma once
// The logon download's tests: the globals the chain reads (request table, download trackers, environment,
// console UI port, message boxes), an agent that records configuration requests instead of sending them,
// and the request lines compared with the expected chain files.

#include "CtTestSupport.h" // readable texts in failure output
#include "DownloadScenario.h"
#include "support/RecordingConsoleUI.h"

#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/BatchProcessing.h"
#include "ct_client/ICDAgent.h"
#include "session/download/ConfigurationCollection.h"
#include "session/download/LogonDownload.h"
#include "session/environment/LocalEnvironment.h"
#include "session/messages/InvokeIDs.h"
#include "session/processing/ProcessingServices.h"
#include "session/threads/RuntimeEventsThread.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

namespace downloadtest {

// The console's globals around one test.
class DownloadGlobals {
public:
    DownloadGlobals() : Texts(std::make_unique<TStringConstantsForm>(nullptr)) {
        G_InvokeIDs = std::make_unique<TInvokeIDs>();
        Batches = std::make_unique<TBatchProcessing>();
        G_BatchProcessing = Batches.get();
        Env = std::make_unique<TLocalEnvironment>();
        G_ContactSourceReady = false;
        TLogonDownload::ResetRetryState();
        GP_SetMsgBoxThreadStarter(
            [this](const QString& text, uint16_t, int32_t, const QString&) { MessageBoxes << text; });
    }
    ~DownloadGlobals() {
        GP_SetMsgBoxThreadStarter({});
        GP_FreeRuntimeEventsThread();
        GP_ResetRuntimeEventHandlers();
        Env.reset();
        G_BatchProcessing = nullptr;
        Batches.reset();
        G_InvokeIDs.reset();
        G_ContactSourceReady = false;
    }
    DownloadGlobals(const DownloadGlobals&) = delete;
    DownloadGlobals& operator=(const DownloadGlobals&) = delete;

    std::unique_ptr<TStringConstantsForm> Texts; // the message table's texts
    sessiontest::RecordingConsoleUI UI;
    std::unique_ptr<TBatchProcessing> Batches;
    std::unique_ptr<TLocalEnvironment> Env;
    QStringList MessageBoxes;
};

// Records configuration requests; those of the kinds (or keys) in Failing are not sent.
class RecordingAgent : public TICDAgent {
public:
    RecordingAgent() : TICDAgent(nullptr, false, false) {
        FLoggedIn = true;
        FClientReference = QStringLiteral("AG0001");
    }
    int32_t ICDGetConfigurationInfo(int32_t& invokeId, int32_t kind, const QString& key,
                                    int32_t count) override {
        Requests << RequestLine(kind, key, count);
        if (Failing.count(kind) || FailingKeys.contains(key)) return ICDRC_FAILURE;
        invokeId = ++FNextId;
        return ICDRC_SUCCESS;
    }
    int32_t DeleteCommunityItem(int32_t& invokeId, const QString& itemReference) override {
        Requests << QStringLiteral("DeleteCommunityItem(%1)").arg(itemReference);
        invokeId = ++FNextId;
        return ICDRC_SUCCESS;
    }
    void SetLoggedIn(bool value) { FLoggedIn = value; }
    void SetRolePkid(const QString& value) { FRole_Pkid = value; }
    using TICDAgent::SetPermissions;
    // Raises agent event 17 as the agent does: event type, invoke id and the reused object.
    void Raise(TConfigurationCollection& collection, int32_t eventType, int32_t invokeId,
               TObject* object = nullptr) {
        FEventType = eventType;
        FInvokeIdentifier = invokeId;
        FEventObject = object;
        collection.ProcessEvent(this);
        FEventObject = nullptr;
    }
    int32_t LastId() const { return FNextId; }

    QStringList Requests;
    std::set<int32_t> Failing;
    QStringList FailingKeys;

private:
    int32_t FNextId = 1000;
};

// A holder of hand-built records, as the record collection hands one to the runtime events thread.
template <class T> std::unique_ptr<THolderList<T>> Holder(std::initializer_list<T*> records) {
    auto holder = std::make_unique<THolderList<T>>();
    for (T* record : records)
        holder->Items.emplace_back(record);
    return holder;
}

// What the chain handed to the runtime events thread, in order.
struct HandedOn {
    TRuntimeEventType Kind;
    int64_t Delay;
    std::unique_ptr<TObject> Data;
};

// The directory's preference records as the processing hands them over: the group records' keys, whether
// the main tab's came, and the directory record's key.
class RecordingPreferenceStore final : public IDirectoryPreferenceStore {
public:
    bool HasAllGroupsPreference() override { return AllGroups; }
    bool HasGroupPreference(const QString& key) override { return Groups.contains(key); }
    void AddGroupPreference(const TICDUserPreferencesDetails& record) override {
        if (record.Data_Unique == "ALL") AllGroups = true;
        Groups << record.PKID;
    }
    bool HasDirectoryPreferences() override { return !Directory.isEmpty(); }
    void SetDirectoryPreferences(const TICDUserPreferencesDetails& record) override {
        Directory = record.PKID;
    }

    bool AllGroups = false;
    QStringList Groups;
    QString Directory;
};

// The main window's views that the processing changes, each call recorded.
class RecordingDownloadView final : public IDownloadView {
public:
    void RefreshParkDevicesListbox() override { Calls << "RefreshParkDevices"; }
    void RefreshQueueListBox() override { Calls << "RefreshQueues"; }
    int32_t SpeedDialSortColumn() override { return SortColumn; }
    void BeginSpeedDialUpdate() override { Calls << "Begin"; }
    void EndSpeedDialUpdate() override { Calls << "End"; }
    void RefreshSpeedDialRows(int32_t fromIndex) override { Calls << QString("Rows(%1)").arg(fromIndex); }
    void RedrawImportantNoteLists() override { Calls << "RedrawNotes"; }
    void ApplyUserPreferences() override { Calls << "ApplyPreferences"; }
    void CreateDirectoryFrames() override { Calls << "CreateFrames"; }
    void ShowNewDirGroupTab(const QString& groupKey) override { Calls << "NewTab(" + groupKey + ")"; }
    void ShowAdministratorMessage(const QString& text) override { Calls << "Message(" + text + ")"; }
    void UpdatePersonalDirGroup(const QString& groupRef, const QString& name,
                                const QString& description) override {
        Calls << "UpdateGroup(" + groupRef + "," + name + "," + description + ")";
    }
    bool DestroyFrame(const QString& groupRef, bool& notOwned) override {
        Calls << "DestroyFrame(" + groupRef + ")";
        notOwned = SharedFrames.contains(groupRef);
        return OpenFrames.contains(groupRef) || notOwned;
    }
    void ForceReSearch(const QString& groupRef) override { Calls << "ForceReSearch(" + groupRef + ")"; }

    int32_t SortColumn = 0;
    QStringList Calls;
    // The personal group frames open: the operator's own, and those shared by another operator.
    QStringList OpenFrames, SharedFrames;
};

} // namespace downloadtest
