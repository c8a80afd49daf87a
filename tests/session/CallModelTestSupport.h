#pragma once
// Fixtures of the call model tests: the message table, the recorded console UI and message boxes, a
// recorded queue list box, the trace log, and the session's lists installed as the globals.

#include "SessionModelTestSupport.h"
#include "TestSupport.h"
#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"
#include "platform/Messages.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/calls/ParkDevices.h"
#include "session/calls/QueueCall.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"
#include "session/environment/LocalEnvironment.h"
#include "session/threads/UtilityThreads.h"
#include "support/FakeCallsServices.h"
#include "support/RecordingConsoleUI.h"
#include "support/TraceLogCapture.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sessiontest {

// The main window's queue list box: rows with their queues, every call recorded.
class RecordingQueueListBox : public IQueueListBox {
public:
    int32_t Count() const override { return int32_t(Rows.size()); }
    void AddItem(const QString& text, TQueueObject* queue) override {
        Calls << "AddItem(" + text + ")";
        Rows.push_back({text, queue});
    }
    void DeleteItem(int32_t index) override {
        Calls << "DeleteItem(" + Rows.at(size_t(index)).first + ")";
        Rows.erase(Rows.begin() + index);
        if (Selected >= Count()) Selected = Count() - 1;
    }
    int32_t IndexOfObject(const TQueueObject* queue) const override {
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].second == queue) return int32_t(i);
        return -1;
    }
    TQueueObject* ObjectAt(int32_t index) const override { return Rows.at(size_t(index)).second; }
    int32_t ItemIndex() const override { return Selected; }
    void SetItemIndex(int32_t index) override {
        Calls << QString("SetItemIndex(%1)").arg(index);
        Selected = index;
    }
    bool Visible() const override { return Shown; }
    void InvalidateRow(int32_t index) override { Calls << QString("InvalidateRow(%1)").arg(index); }
    void Click() override { Calls << "Click"; }

    std::vector<std::pair<QString, TQueueObject*>> Rows;
    int32_t Selected = -1;
    bool Shown = true;
    QStringList Calls;
};

// The session's lists as globals, the UI port and message boxes recorded, the trace log open.
class CallModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        FForm = std::make_unique<TStringConstantsForm>(nullptr);
        Env = std::make_unique<TLocalEnvironment>();
        G_LocalEnvironment = Env.get();
        UI = std::make_unique<RecordingConsoleUI>();
        GP_SetConsoleUI(UI.get());
        GP_SetAutoMsgBox([this](const QString& text, uint16_t, int32_t kind, const QString&) {
            MsgBoxes << QString::number(kind) + ":" + text;
        });
        Queues = std::make_unique<TQueuesList>(&ListBox);
        G_QueuesList = Queues.get();
        G_ServiceQueueList = &ServiceQueues;
        G_QueueLocationList = &QueueLocations;
        G_ColleagueList = &Colleagues;
        G_CallParkDeviceList = &ParkDevices;
        ASSERT_NO_FATAL_FAILURE(FTraceLog.Open(FProfile.Root()));
    }
    void TearDown() override {
        FTraceLog.Close();
        Colleagues.Clear();
        Queues.reset();
        G_QueuesList = nullptr;
        G_ServiceQueueList = nullptr;
        G_QueueLocationList = nullptr;
        G_ColleagueList = nullptr;
        G_CallParkDeviceList = nullptr;
        RunQueued(); // no message box of this test reaches the next
        GP_SetAutoMsgBox(nullptr);
        G_LocalEnvironment = nullptr;
    }

    // The trace lines written so far, without their stamps.
    QStringList TraceLines() const { return FTraceLog.Lines(); }
    bool Traced(const QString& text) const {
        for (const QString& line : TraceLines())
            if (line.contains(text)) return true;
        return false;
    }
    // Runs the message boxes queued on the main thread.
    void RunQueued() { QCoreApplication::processEvents(); }

    static TQueueCall* NewQueueCall(int32_t callID, const QString& queueRef, int32_t priority = 0) {
        auto* call = new TQueueCall;
        call->CallID = callID;
        call->DestinationUnique = queueRef;
        call->SetPriority(priority);
        return call;
    }
    static TLocalCall* NewLocalCall(int32_t callID, const QString& ddid, int32_t status = 2) {
        auto* call = new TLocalCall;
        call->CallID = callID;
        call->DeviceDDID = ddid;
        call->SetCallStatus(status);
        return call;
    }

    std::unique_ptr<TLocalEnvironment> Env;
    std::unique_ptr<RecordingConsoleUI> UI;
    RecordingQueueListBox ListBox;
    std::unique_ptr<TQueuesList> Queues;
    TServiceQueueList ServiceQueues;
    TQueueLocationSearchList QueueLocations;
    TColleagueList Colleagues;
    TCallParkDeviceList ParkDevices;
    QStringList MsgBoxes;
    // What the lists ask of the console: answering as none were there until a test sets an answer.
    FakeCallsHost CallsHost;
    FakeCallsConnection CallsConnection;
    FakeCallsDownload CallsDownload;
    FakeCallsWindow CallsWindow;
    TScopedService<ICallsHost> CallsHostScope{&CallsHost};
    TScopedService<ICallsConnection> CallsConnectionScope{&CallsConnection};
    TScopedService<ICallsDownload> CallsDownloadScope{&CallsDownload};
    TScopedService<ICallsWindow> CallsWindowScope{&CallsWindow};

private:
    std::unique_ptr<TStringConstantsForm> FForm;
    testsupport::SandboxedProfile FProfile;
    testsupport::TraceLogCapture FTraceLog;
};

} // namespace sessiontest
