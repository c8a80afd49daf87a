#pragma once
// The base of every call the console shows: its status, cause, type and routing tag, its parties, its
// display texts, its data packets and the companions it owns (VIOC text builder, page message and
// response, serial call list). The concrete calls are TLocalCall (LocalCall.h), TQueueCall and
// TServiceQCall (QueueCall.h, ServiceQCall.h).
//
// Lifetime: the owner (extension, queue or service queue list) frees the call. Freeing a call unlinks
// its consultation partner and tells every registered free observer, so that no other object keeps a
// pointer to it (AddFreeObserver).

#include "core/Colors.h"
#include "core/CustomSearchList.h"
#include "core/ServiceRegistry.h"
#include "ct_client/AgentCallRecord.h"
#include "session/calls/XMLMsgPage.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TICDAgent;
class TCustomCallObject;
class TCustomVIOCCallDetails;
class TLocalCall;
class TLocalDeviceLine;
class TQCallColour;

// The agent's current call record as a call object reads it: the agent's own record (TICDAgent::CallRecord)
// during a call event; tests and benches fill one directly.
using TAgentCallRecord = TICDAgentCallRecord;

// One data packet of a call, keyed by its label in the call's DataPackets.
class TCallDataPacketItem : public TObject {
public:
    TCallDataPacketItem(QString label, QString data, int32_t packetType = 0)
        : Label(std::move(label)), Data(std::move(data)), PacketType(packetType) {}
    QString Label;
    QString Data;
    int32_t PacketType = 0;
};

// What a call needs of its serial call list; the list itself (TSerialCall) derives from this.
class TCustomSerialCall : public TObject {
public:
    virtual int32_t Count() const = 0;
};

// Extra icons of a call row. The main window maps them onto its list images.
enum TCallIndicatorImage : int32_t {
    ciNotes,
    ciSerialCall,
    ciRecalledPage,
    ciRecalledUrgentPage,
    ciRecalledPageWithCall,
    ciRecalledUrgentPageWithCall,
    ciQueuedInVoice,
    ciSerialCallTalking,
};

// What the call model looks up in the session's lists (core/ServiceRegistry.h), registered by
// GP_AttachCallModelToSessionLists. While none is registered no device is a park device, no queue is known
// and a new call has no serial call list.
class ICallModelLists {
public:
    static constexpr const char* ServiceName = "ICallModelLists";
    class TAbsent;
    virtual ~ICallModelLists() = default;
    virtual bool IsParkDeviceDN(const QString& dn) = 0;
    virtual TQCallColour* FindQueueColour(const QString& queueRef) = 0;
    virtual bool QueuePhrase(const QString& queueRef, bool internal, QString& phrase) = 0;
    virtual int32_t QueueLocationStatus(const QString& queueRef) = 0;
    virtual void LineCallChanged(TLocalDeviceLine* line) = 0;
    virtual std::unique_ptr<TCustomSerialCall> NewSerialCall() = 0;
};

class ICallModelLists::TAbsent final : public ICallModelLists {
public:
    bool IsParkDeviceDN(const QString&) override { return false; }
    TQCallColour* FindQueueColour(const QString&) override { return nullptr; }
    bool QueuePhrase(const QString&, bool, QString&) override { return false; }
    int32_t QueueLocationStatus(const QString&) override { return -1; }
    void LineCallChanged(TLocalDeviceLine*) override {}
    std::unique_ptr<TCustomSerialCall> NewSerialCall() override { return nullptr; }
};

// What the operator asked to happen once a local call has ended.
enum TAutoHoldAnswerOption : uint8_t { ahaoNone, ahaoAnswerNextQueued, ahaoAnswerQueued, ahaoAnswer };

// The call handling's marks on a call: set by the call event hub and the operator's call-control
// requests, read by the status handling and the reply handling. They live and die with the call.
struct TCallHandlingMarks {
    bool ToDisplay = false;
    bool Displayed = false;
    bool UserDisplayCampon = false; // a camped-on call the operator chose to see
    bool UserDisplaySerialCall = false;
    bool CompletionSent = false;
    bool RemoveOnCompletion = false;
    bool Paged = false;
    bool AutoCamponRequested = false;
    bool AutoCamponDone = false;
    bool SerialActive = false;
    bool UserRecalled = false; // a held call the operator took back
    bool Connected = false;
    bool CallFailed = false;
    bool CompletionRequested = false; // the console itself moves the call (hold, park or page)
    bool MinimiseAfter = false;       // the window may minimise once the call has left
    bool ClearRequested = false;      // the operator cleared this held call's consultation: not taken back
    bool NotesChanged = false;        // the held notes were edited
    bool DirectTransfer = false;      // the dialled number transfers directly
    bool AllowCampon = false;
    bool PerformBlindXFer = false;
    bool OverridePresence = false; // the operator went on past the destination's presence: no warning again
    bool ParkAndPagePending = false;
    bool PageResponsePending = false;
    TAutoHoldAnswerOption AutoHoldAnswer = ahaoNone;
};

class TCustomCallObject : public TObject {
public:
    // ---- Party details --------------------------------------------------------------------------

    class TCustomContact : public TObject {
    public:
        virtual void GetContactID(QString& id) const = 0; // slot 0
        // Slot 1: both texts trimmed; IsEmpty when both are empty.
        virtual void SetDetails(const QString& name, const QString& company);

        QString Name;
        QString Company;
        bool IsEmpty = true;
    };

    // The directory contact the call-handling procedures matched to the call.
    class TSystemContact : public TCustomContact {
    public:
        void GetContactID(QString& id) const override { id = ContactID; }
        // Slot 2: SetDetails, then the trimmed id.
        virtual void SetSystemDetails(const QString& name, const QString& company, const QString& contactID);

        QString ContactID;
    };

    // The contact of the instigating (forwarding) party: blank details leave the earlier ones.
    class TFWDSystemContact : public TSystemContact {
    public:
        void SetSystemDetails(const QString& name, const QString& company, const QString& contactID) override;
    };

    // The name the telephone system supplied.
    class TPBXContact : public TCustomContact {
    public:
        void GetContactID(QString& id) const override { id.clear(); }
    };

    // Which source a party shows first: index 0 the system contact, 1 the telephone system.
    using TPriorityOrder = std::array<uint8_t, 2>;

    // One party of a call: its number, the telephone system's name (this object) and the shared system
    // contact, shown in the call's priority order.
    class TCTIInfo : public TPBXContact {
    public:
        TCTIInfo(TSystemContact* systemContact, const TPriorityOrder* priorityOrder);

        // Slot 1 here takes the number and the name: the name with an empty company, the number reduced
        // to its digits.
        void SetDetails(const QString& number, const QString& name) override;
        // Raises EArgumentOutOfRangeException for an order value other than 0 or 1.
        void SetPriorityOrder(const TPriorityOrder* order);
        // 0 name, 1 company, 2 contact id of the first non-empty source in priority order (the second
        // source when both are empty); empty without a number.
        void GetContactField(int32_t kind, QString& text) const;
        QString ToString() const;

        TSystemContact* SystemContact = nullptr; // not owned
        QString Number;
        const TPriorityOrder* PriorityOrder = nullptr; // the order of the owning TCTIDetails
        std::array<TCustomContact*, 2> Sources{};
    };

    // The five parties the CT server names for a call.
    class TCTIDetails : public TObject {
    public:
        TCTIDetails(TSystemContact* systemContact, TFWDSystemContact* forwardContact);
        TCTIDetails(const TCTIDetails&) = delete; // the parties point into the details
        TCTIDetails& operator=(const TCTIDetails&) = delete;

        // Numbers and names of the five parties from the agent's call record.
        void Update(const TAgentCallRecord& call);
        // "P..." puts the telephone system first, any other letter the system contact; no change when
        // the letter names the source already first. Empty text: no change.
        void SetPriorityOrder(const QString& text);
        QString ToString() const;

        TPriorityOrder PriorityOrder{0, 1};

    private:
        // The parties live inside the details, so a call's party details are one block.
        TCTIInfo FCLI, FOriginalCLI, FDDI, FOriginalDDI, FCallInstigation;

    public:
        TCTIInfo* const CLI = &FCLI;
        TCTIInfo* const OriginalCLI = &FOriginalCLI;
        TCTIInfo* const DDI = &FDDI;
        TCTIInfo* const OriginalDDI = &FOriginalDDI;
        TCTIInfo* const CallInstigation = &FCallInstigation;
    };

    // ---- The call -------------------------------------------------------------------------------

    ~TCustomCallObject() override;
    TCustomCallObject(const TCustomCallObject&) = delete;
    TCustomCallObject& operator=(const TCustomCallObject&) = delete;

    // Slots 0 to 3.
    virtual void SetCallCause(int32_t value) { FCause = value; }
    virtual void SetCallStatus(int32_t value) { FStatus = value; }
    virtual void SetCallType(int32_t value) { FCallType = value; }
    // Refreshes the call from the agent's current call record; an exception is logged and the fields
    // set so far stay.
    virtual void Update(const TAgentCallRecord& call);
    void Update(const TICDAgent& agent);

    int32_t Cause() const { return FCause; }
    int32_t Status() const { return FStatus; }
    int32_t CallType() const { return FCallType; }

    bool BLFBlocked() const { return FBLFBlocked; }
    const QString& CallForTag() const { return FCallForTag; }
    // Stores a changed tag; "BLOCKBLF" (any case) blocks busy lamp field look-ups for the call.
    void SetCallForTag(const QString& text);

    bool InConference() const { return FInConference; }
    bool LeftConference() const { return FLeftConference; }
    void SetInConference(bool value);

    // "{Xs}rest": X picks PriorityColour, s "+" flags the call; the four characters are removed.
    void SetRoutingTag(const QString& text);
    const QString& RoutingTag() const { return FRoutingTag; }
    bool PriorityFlagged() const { return FPriorityFlagged; }
    TColor PriorityColour() const { return FPriorityColour; }

    TCustomCallObject* LinkedCall() const { return FLinkedCall; }
    // Links both ways; the old partner is unlinked. nullptr unlinks.
    void SetLinkedCall(TCustomCallObject* call);

    bool IsInternal() const { return Origin == 1; }
    // The dialled party of an outbound call, else the caller.
    TCTIInfo* GetRemotePartyInfo() const;
    bool IsConferenceCall() const;
    bool IsHeldByOperator() const;
    bool CanJoinConference() const;
    bool IsStandaloneCall() const;
    void GetCallForText(QString& text) const;
    void GetInstigationText(QString& text) const;
    TColor GetDisplayColour() const;

    // Indicators: the text is empty and the image -1 while the indicator is not shown.
    void GetNotesText(QString& text) const;
    int32_t GetNotesImage() const;
    void GetSerialCallText(QString& text) const;
    int32_t GetSerialCallImage() const;
    void GetPageText(QString& text) const;
    int32_t GetPageImage() const;

    // Observers told when any call is freed (before its parts go): they drop their pointers to it and
    // must not use it otherwise. Returns a token for RemoveFreeObserver.
    using TFreeObserver = std::function<void(TCustomCallObject* call)>;
    static int32_t AddFreeObserver(TFreeObserver observer);
    static void RemoveFreeObserver(int32_t token);
    // A queue's colour pair is going: every live call holding it drops it.
    static void ForgetQueueColour(const TQCallColour* colour);

    // ---- Fields -----------------------------------------------------------------------------------

    std::unique_ptr<TCustomVIOCCallDetails> VIOCDetails;
    int32_t Category = 0;

private:
    // The companions every call has live inside the call: freeing a call frees one block, not a dozen.
    TSystemContact FSystemContact;
    TFWDSystemContact FForwardContact;
    TCTIDetails FPartyDetails;
    TXMLMsgResponse FPageResponse;
    TXMLMsgPage FPageMessage;
    TSearchList<TCallDataPacketItem> FDataPackets;

public:
    TSystemContact* const SystemContact = &FSystemContact;
    TFWDSystemContact* const ForwardContact = &FForwardContact;
    TCTIDetails* const PartyDetails = &FPartyDetails;
    int32_t Origin = 0;
    QString ResourceGroup;
    QString FilterUnique;
    int32_t Instance = 0;
    bool ToParkDevice = false;
    bool ToSpecialDevice = false;
    // Display texts, set by the call display procedure.
    QString NumberText;
    QString DisplayNumber;
    QString NameText;
    QString CompanyText;
    QString CallTypeText;
    QString StatusText;
    QString RevertReason;
    QString DeviceDDID;
    // Set before the call is filed: the call lists keep the id to find the call by it.
    int32_t CallID = -1;
    QString DestinationUnique;
    QString SourceUnique;
    bool LocalHold = false;
    QString DataAddedBy;
    bool DataPacketsLocked = false;
    QString InstigationData;
    int32_t InitialCause = -1;
    QString CallReason;
    bool KeyConference = false;
    QString TransferToDisplayExt;
    QString TransferToDialledNumber;
    bool CauseNone = true;
    bool InVoice = false;
    QString CallForName;
    QString CallForEMail, CallForExt, CallForTechNo, CallForNoUR, CallForDDID, CallForRRG;
    QString PageForExt, PageForGroup;
    QString Notes;
    QString ParkForHdrRef;
    // The directory contact the call is billed to: the caller's as the call brought it ("ECO_ContactID"),
    // and the one this console settled on (GP_AssignContactRefToCallObject).
    QString BillingOriginalContactRef;
    QString BillingContactRef;
    // The one to pass on with the call: the settled one, else the one the call brought.
    const QString& BillingContact() const {
        return BillingContactRef.isEmpty() ? BillingOriginalContactRef : BillingContactRef;
    }
    QString InstigatorRef;
    TQCallColour* QueueColour = nullptr; // not owned
    QString ParkedBy;
    QString RevertStatus;
    int32_t QueueLocation = -1;
    TXMLMsgResponse* const PageResponse = &FPageResponse;
    TXMLMsgPage* const PageMessage = &FPageMessage;
    QString CommunityRef;
    std::unique_ptr<TCustomSerialCall> SerialCall; // nullptr until attached
    // Owns its TCallDataPacketItem objects.
    TSearchList<TCallDataPacketItem>* const DataPackets = &FDataPackets;
    // The server confirmed recording.
    bool Recording = false;
    TCallHandlingMarks Marks;

protected:
    // The concrete call passes the maker of its VIOC text builder.
    using TVIOCDetailsFactory = std::unique_ptr<TCustomVIOCCallDetails> (*)(TCustomCallObject* call);
    explicit TCustomCallObject(TVIOCDetailsFactory viocDetails);

private:
    bool FBLFBlocked = false;
    bool FLeftConference = false;
    bool FPriorityFlagged = false;
    bool FInConference = false;
    TColor FPriorityColour = clNone;
    QString FRoutingTag;
    TCustomCallObject* FLinkedCall = nullptr;
    int32_t FStatus = 0;
    int32_t FCause = 0;
    int32_t FCallType = 0;
    QString FCallForTag;
    // The registry's chain of live calls.
    TCustomCallObject* FPrevLive = nullptr;
    TCustomCallObject* FNextLive = nullptr;
};
