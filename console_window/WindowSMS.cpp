/*
 * Runs the SMS dialog on top of the session's sender and brings it back when a send reports a
 * nonzero result. ShowSMS fills and runs the dialog, and the port methods supply its message
 * groups, vendor, SMS count and the send itself. AddPendingRequest keeps each request under its
 * invoke id until ResultArrived takes it out. Results cross from the sender's thread as queued
 * calls, so the dialog and the pending map are used on the main thread alone.
 */
#include "console_window/WindowSMS.h"

#include "console_session/ConsoleSession.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/AgentQueueRecords.h"
#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"
#include "directory/db/DBContactRepository.h"
#include "integration/SMSComponent.h"
#include "session/calls/PagingConfiguration.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConsoleCore.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/download/ConfigurationCollection.h"
#include "session/processing/DownloadedLists.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

TWindowSMS::TWindowSMS(QWidget& window, TConsoleSession& session) : FWindow(window), FSession(session) {
    AttachSender();
}

// The flag tells "not made yet" from "already destroyed". Once the window has deleted the dialog,
// FForm reads null and no second one is built, so ShowSMS and ResultArrived test for nullptr.
TSMSForm* TWindowSMS::MadeForm() {
    if (!FFormMade) {
        FFormMade = true;
        FForm = new TSMSForm(*this, &FWindow);
    }
    return FForm;
}

// Does nothing before the session has started. If the constructor ran too early for that, this has
// to be called again after the start, or the sender's lines do not reach the log through here.
void TWindowSMS::AttachSender() {
    if (!FSession.Started()) return;
    // The sender and its vendors log from their worker threads; the trace log takes lines from any.
    FSession.SMS().OnDebugEvent = [](const QString& text, int32_t) { SMSLogging(text); };
    FSession.SMS().OnErrorEvent = [](const QString& text, int32_t) { SMSGPF(text); };
}

// Takes the handlers off the sender, which is reached through the session; the session must
// therefore still exist when this object is destroyed.
TWindowSMS::~TWindowSMS() {
    if (!FSession.Started()) return;
    FSession.SMS().OnResultEvent = nullptr;
    FSession.SMS().OnDebugEvent = nullptr;
    FSession.SMS().OnErrorEvent = nullptr;
}

void TWindowSMS::SMSLogging(const QString& text) {
    if (G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.SMSLogging\",\"") + text + QLatin1Char('"'));
}

// Written whether or not G_LoggingOn is set, unlike the debug lines.
void TWindowSMS::SMSGPF(const QString& text) {
    GP_LogException(QStringLiteral("\"TConsoleForm.SMSGPF\",\"") + text + QLatin1Char('"'));
}

void TWindowSMS::ShowSMS(TCustomContactRepository* contact, const QString& number) {
    GP_CatchLogContinue("TConsoleForm.SendSMSActionExecute", [&] {
        TSMSForm* form = MadeForm();
        if (!form) return;
        form->SetEnvironment(contact, number);
        form->exec();
    });
}

void TWindowSMS::ResultArrived(int32_t invokeID, int32_t result) {
    GP_CatchLogContinue("TConsoleForm.SMSResultEvent", [&] {
        const auto found = FPending.find(invokeID);
        if (found == FPending.end()) return;
        // The request leaves the map before the dialog runs: exec() spins an event loop in which
        // other sends and results may change FPending. The local pointer keeps the request alive
        // until the dialog closes, and a repeated result for the same id finds nothing.
        std::unique_ptr<TSMSRequest> request = std::move(found->second);
        FPending.erase(found);
        // 0 is success: the request is simply dropped.
        if (result == 0) return;
        TSMSForm* form = MadeForm();
        if (!form) return;
        request->ResultCode = result;
        form->SetFailureEnvironment(*request);
        form->exec();
    });
}

// Copies the downloaded catalogue into plain values for the dialog. Objects of another type are
// skipped, and a header without items still gives a group with no messages.
std::vector<TSMSMessageGroup> TWindowSMS::MessageGroups() {
    std::vector<TSMSMessageGroup> groups;
    const TDownloadedLists& lists = FSession.Core().DownloadWiring().DownloadedLists();
    for (int i = 0; i < lists.SMSMessages.GetCount(); ++i) {
        const auto* header = dynamic_cast<const TPageMessage*>(lists.SMSMessages.GetObject(i));
        if (!header) continue;
        TSMSMessageGroup group{header->Name, header->Flag, {}};
        for (int j = 0; j < header->MessageItems->GetCount(); ++j)
            if (const auto* item = dynamic_cast<const TPageMessageItem*>(header->MessageItems->GetObject(j)))
                group.Messages.push_back({item->Text1, item->Text2, item->Text3, item->Flag});
        groups.push_back(std::move(group));
    }
    return groups;
}

// A downloaded contact keeps its region among its items, a contact of the directory database on its row.
QString GP_ContactRegionRef(const TCustomContactRepository& contact) {
    // Trimmed in both branches, so a reference of blanks counts as no region in VendorReference.
    if (const auto* row = dynamic_cast<const TDBContactRepository*>(&contact))
        return row->RegionRef.trimmed();
    const TContactItemDetails* item =
        contact.ContactDetails ? contact.ContactDetails->FindItem(TCustomContactDetails::ciRegionRef)
                               : nullptr;
    return item ? item->Value.trimmed() : QString();
}

// Takes the first vendor found: the region's, then the agent's community's, then the configured
// default. A missing object or an empty reference on the way falls through to the next source;
// without a contact the search starts at the community. The default is returned even when empty.
QString TWindowSMS::VendorReference(TCustomContactRepository* contact) {
    TConsoleCore& core = FSession.Core();
    // The vendor of the contact's directory region comes first, when the region is listed and names one.
    if (contact)
        if (const QString region = GP_ContactRegionRef(*contact); !region.isEmpty())
            if (const TPageLocation* location =
                    core.DownloadWiring().DownloadedLists().PageLocations.Find(region);
                location && !location->SMSVendorRef.trimmed().isEmpty())
                return location->SMSVendorRef.trimmed();
    if (const TICDAgent* agent = core.Agent())
        if (const TPermissions* permissions = agent->Permissions())
            if (const TCommunityDetail* community = permissions->CommunityDetail();
                community && !community->SMSVendorRef.isEmpty())
                return community->SMSVendorRef;
    if (const TConfigurationCollection* collection = core.DownloadWiring().Collection())
        if (const TICDDefaultDetails* defaults = collection->DefaultDetails())
            return defaults->DefaultSMSVendorRef;
    return QString();
}

// On failure name keeps the value the caller gave it.
bool TWindowSMS::VendorName(const QString& reference, QString& name) {
    const TVendorProfilePtr profile = FSession.SMS().GetVendorProfile(reference, false);
    if (!profile) return false;
    name = profile->Name;
    return true;
}

int32_t TWindowSMS::NoOfSMS(const QString& reference, const QString& text) {
    return FSession.SMS().GetNoOfSMS(reference, text);
}

int32_t TWindowSMS::SendSMS(int32_t& invokeID, const QString& reference, const QString& text,
                            const QString& from, const QString& to) {
    // The sender reports on its worker thread; the dialog is the main thread's.
    QPointer<TWindowSMS> self(this);
    // Set before the send, so that an early result finds it. Each send replaces the handler, which
    // loses nothing: it holds no data of one send, and the id comes with the result.
    FSession.SMS().OnResultEvent = [self](int32_t id, int32_t result, const QString&) {
        // Queued, so ResultArrived cannot run inside SendSMS. A caller that adds its request right
        // after the send has it in FPending before the result is looked up.
        QMetaObject::invokeMethod(
            self.data(),
            [self, id, result] {
                if (self) self->ResultArrived(id, result);
            },
            Qt::QueuedConnection);
    };
    return FSession.SMS().SendSMS(invokeID, reference, text, from, to);
}

// The request must not be null, as its id is read here. A second request under the same id
// replaces and destroys the first.
void TWindowSMS::AddPendingRequest(std::unique_ptr<TSMSRequest> request) {
    const int32_t invokeID = request->InvokeID;
    FPending[invokeID] = std::move(request);
}
