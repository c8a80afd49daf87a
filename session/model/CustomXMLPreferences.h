#pragma once
// The base of the documents kept in user-preference records on the CT server (user preferences, window
// layouts, call history, directory preferences): the record itself, the bound XML document, and the
// write-back to the server when the document changes.

#include "core/ServiceRegistry.h"
#include "core/XMLDocument.h"
#include "session/model/ICDUserPreferencesDetails.h"

#include <cstdint>
#include <functional>
#include <memory>

// The pending-request slots that a user-preference update may wait on.
enum TUserPreferencesInvokeSlot : uint8_t { upiUpdateUserPreferences, upiUpdateXMLPreferences };

// What sending a user-preference record uses of the server connections and the request procedures,
// registered by those subsystems at start-up. While none is registered: not connected, not sent.
class IUserPreferencesSender {
public:
    static constexpr const char* ServiceName = "IUserPreferencesSender";
    class TAbsent;
    virtual ~IUserPreferencesSender() = default;
    virtual bool IsConnectedToPublisher() = 0;
    virtual bool GetPublisherDBConnected() = 0;
    // Sends the record as an AmendUserPreferences request and waits for the reply, keeping the invoke id
    // in the slot; true when the server answered in time without a failure.
    virtual bool UpdateUserPreferences(TUserPreferencesInvokeSlot slot, TICDUserPreferencesDetails& record,
                                       bool showError) = 0;
};

class IUserPreferencesSender::TAbsent final : public IUserPreferencesSender {
public:
    bool IsConnectedToPublisher() override { return false; }
    bool GetPublisherDBConnected() override { return false; }
    bool UpdateUserPreferences(TUserPreferencesInvokeSlot, TICDUserPreferencesDetails&, bool) override {
        return false;
    }
};

// What a failed send shows through the main window; while none is registered nothing is shown.
class IUserPreferencesWindow {
public:
    static constexpr const char* ServiceName = "IUserPreferencesWindow";
    class TAbsent;
    virtual ~IUserPreferencesWindow() = default;
    virtual bool IsSettingsDialogOpen() = 0;
    virtual void ShowToast(int32_t kind) = 0;
};

class IUserPreferencesWindow::TAbsent final : public IUserPreferencesWindow {
public:
    bool IsSettingsDialogOpen() override { return false; }
    void ShowToast(int32_t) override {}
};

// GP_UpdateUserPreferences through IUserPreferencesSender; false while none is registered.
bool GP_UpdateUserPreferences(TUserPreferencesInvokeSlot slot, TICDUserPreferencesDetails& record,
                              bool showError);

// Every ":" written as "--3A--", as records travel to the server.
QString GP_EscapeRecordColons(const QString& text);
// Every "--3A--" back to ":", as records arrive.
QString GP_UnescapeRecordColons(const QString& text);

// The saves of one per-operator record (user preferences, a window layout, the call history). The sender
// awaits the server's answer with the events running, so a change or another save may come meanwhile: the
// owner's modified flag is cleared before the record is sent, so that such a change keeps it set, and a save
// asked for meanwhile is not sent inside the waiting one (a new record would be made twice) but runs once
// that one is answered, into the record it made.
enum TRecordSaveOutcome : uint8_t {
    rsoHeld,         // nothing modified, or the record may not be sent now
    rsoAfterWaiting, // left to the save that waits for its answer
    rsoSent          // sent; modified is clear when the server took it
};

class TRecordSaver {
public:
    // Unless modified is clear or canSend false: write (the owner's state into the record), modified cleared,
    // send (true when the server took it; false or an exception sets modified again, the exception goes on
    // to the caller). Again while a save was asked for during the wait and the record may still be sent.
    TRecordSaveOutcome Save(bool& modified, const std::function<bool()>& canSend,
                            const std::function<void()>& write, const std::function<bool()>& send);
    bool Saving() const { return FSaving; }

private:
    bool FSaving = false;
    bool FSaveAgain = false;
};

class TCustomXMLPreferences : public TICDUserPreferencesDetails {
public:
    TCustomXMLPreferences();
    ~TCustomXMLPreferences() override;
    TCustomXMLPreferences(const TCustomXMLPreferences&) = delete;
    TCustomXMLPreferences& operator=(const TCustomXMLPreferences&) = delete;

    // The document's XML with every ":" written as "--3A--"; empty without a document.
    virtual QString GetXMLText();
    // Holds (true) or releases (false) the writes; once nothing holds, the document is written.
    void SetXMLBulkUpdate(bool hold);
    // Sends the document to the server; false when held, loading, not connected or not answered.
    bool UpdateDBXML();

    int32_t BulkCount() const { return FBulkCount; }
    bool InBulkUpdate() const { return FInBulkUpdate; }
    // Set by owners while they build objects from the document; writes are held.
    bool Loading = false;
    // The bound document's root element; nullptr until a document is parsed or created.
    TXMLNode* Document() const { return FDocument; }

protected:
    // Binds a document: the object shares it and refers to its root.
    void SetDocument(std::shared_ptr<TXMLDocument> document, TXMLNode* root);
    const std::shared_ptr<TXMLDocument>& XMLDocument() const { return FXMLDocument; }

private:
    int32_t FBulkCount = 0;
    bool FInBulkUpdate = false;
    std::shared_ptr<TXMLDocument> FXMLDocument;
    TXMLNode* FDocument = nullptr;
};
