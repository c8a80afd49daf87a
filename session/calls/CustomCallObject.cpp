/*
 * Keeps the model of one call: what the agent's records say about it, its link to a partner call,
 * and the texts, images and colours derived from both. Update copies a record into the call,
 * keeping some earlier values on purpose, and the query methods work their answers out from that
 * state at each request. Every call also joins a process-wide chain of live calls, guarded by one
 * lock, which lets a queue colour be withdrawn from all of them. Destruction unlinks the partner,
 * leaves the chain and then tells the free observers.
 */
#include "session/calls/CustomCallObject.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "ct_client/ICDAgent.h"
#include "session/calls/VIOCCallDetails.h"
#include "session/links/CallHandlingLink.h"
#include "session/model/QCallColour.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

// Cause codes that a later call event must not replace: the call stays busy, recalled and so on.
bool IsStickyCause(int32_t cause) {
    return cause == 3 || cause == 15 || cause == 27 || cause == 29 || cause == 33;
}

constexpr int32_t kStatusConnected = 2;
constexpr int32_t kStatusHeld = 3;
constexpr int32_t kStatusInformation = 7;
constexpr int32_t kStatusQueued = 8;
constexpr int32_t kCauseKeyConference = 17;

// The live calls and the free observers. Calls live on the main thread, but the lock keeps a stray
// call on another thread from corrupting the registry.
struct TCallRegistry {
    // Guards the chain, the observer set pointer and the token counter. It is not recursive, so
    // code that holds it must not create or free a call, or add or remove an observer.
    std::mutex Lock;
    TCustomCallObject* FirstLive = nullptr; // chained through the calls, no allocation per call
    // Replaced whole on each change, so that freeing a call takes the current set without copying it.
    using TObservers = std::vector<std::pair<int32_t, TCustomCallObject::TFreeObserver>>;
    std::shared_ptr<const TObservers> Observers = std::make_shared<const TObservers>();
    int32_t NextToken = 1;
};

// Never freed: calls held by global lists may be freed during the program's exit, after function
// statics are gone.
TCallRegistry& CallRegistry() {
    static auto* registry = new TCallRegistry;
    return *registry;
}

} // namespace

// The factory receives the call before its type, status and cause are set, so it should not rely
// on them. Joining the chain comes last: if an earlier step throws, the destructor does not run
// and the chain must not hold the dead call.
TCustomCallObject::TCustomCallObject(TVIOCDetailsFactory viocDetails)
    : FPartyDetails(&FSystemContact, &FForwardContact) {
    FDataPackets.SetOwnsObjects(true);
    VIOCDetails = viocDetails(this);
    SerialCall = GP_Service<ICallModelLists>().NewSerialCall();
    SetCallType(0);
    SetCallStatus(0);
    SetCallCause(0);
    TCallRegistry& registry = CallRegistry();
    const std::lock_guard lock(registry.Lock);
    FNextLive = registry.FirstLive;
    if (FNextLive) FNextLive->FPrevLive = this;
    registry.FirstLive = this;
}

TCustomCallObject::~TCustomCallObject() {
    // The partner must not keep pointing here.
    if (FLinkedCall && FLinkedCall->FLinkedCall == this) FLinkedCall->FLinkedCall = nullptr;
    FLinkedCall = nullptr;
    // The set is taken under the lock but run after its release, so an observer may itself add or
    // remove observers without a deadlock. The shared pointer keeps the set alive if it is
    // replaced meanwhile.
    std::shared_ptr<const TCallRegistry::TObservers> observers;
    {
        TCallRegistry& registry = CallRegistry();
        const std::lock_guard lock(registry.Lock);
        (FPrevLive ? FPrevLive->FNextLive : registry.FirstLive) = FNextLive;
        if (FNextLive) FNextLive->FPrevLive = FPrevLive;
        observers = registry.Observers;
    }
    // Observers get a call that is already unlinked and out of the chain, with any derived part
    // destroyed: they may use its address and base members, but must not cast it to a derived
    // class.
    for (const auto& entry : *observers)
        GP_CatchLogContinue("TCustomCallObject.Destroy", [&] { entry.second(this); });
}

// Returns the token that RemoveFreeObserver needs. A destructor that has already taken the
// previous set finishes with that one, so the new observer misses that call.
int32_t TCustomCallObject::AddFreeObserver(TFreeObserver observer) {
    TCallRegistry& registry = CallRegistry();
    const std::lock_guard lock(registry.Lock);
    const int32_t token = registry.NextToken++;
    auto observers = std::make_shared<TCallRegistry::TObservers>(*registry.Observers);
    observers->emplace_back(token, std::move(observer));
    registry.Observers = std::move(observers);
    return token;
}

// An unknown token removes nothing. Removal does not wait for a destructor already running on the
// old set, so the observer may still be called once more from there.
void TCustomCallObject::RemoveFreeObserver(int32_t token) {
    TCallRegistry& registry = CallRegistry();
    const std::lock_guard lock(registry.Lock);
    auto observers = std::make_shared<TCallRegistry::TObservers>(*registry.Observers);
    std::erase_if(*observers, [token](const auto& entry) { return entry.first == token; });
    registry.Observers = std::move(observers);
}

// Calls point at a colour they do not own, so this must run before the colour is freed. A cleared
// call looks for a colour again at its next Update.
void TCustomCallObject::ForgetQueueColour(const TQCallColour* colour) {
    if (!colour) return;
    TCallRegistry& registry = CallRegistry();
    const std::lock_guard lock(registry.Lock);
    for (TCustomCallObject* call = registry.FirstLive; call; call = call->FNextLive)
        if (call->QueueColour == colour) call->QueueColour = nullptr;
}

// The whole text has to match, in either case: "blockblf" blocks, "BLOCKBLF 1" does not. A later,
// different text lifts the block.
void TCustomCallObject::SetCallForTag(const QString& text) {
    if (text == FCallForTag) return;
    FCallForTag = text;
    FBLFBlocked = text.compare(QLatin1String("BLOCKBLF"), Qt::CaseInsensitive) == 0;
}

// FLeftConference is set on the change from true to false and cleared on joining again; repeating
// the present value leaves it alone.
void TCustomCallObject::SetInConference(bool value) {
    if (value == FInConference) return;
    FLeftConference = FInConference && !value;
    FInConference = value;
}

// Splits a leading priority mark of four characters from the tag. "{r+} Sales" sets the flag,
// turns the colour red and stores "Sales"; "{R-}" clears the flag, keeps red and stores an empty
// tag. A tag without the mark leaves flag and colour as they were.
void TCustomCallObject::SetRoutingTag(const QString& text) {
    try {
        // Read through at(): the non-const index would copy the text shared with the record.
        QString tag = text.trimmed();
        if (tag.size() > 3 && tag.at(0) == QLatin1Char('{') && tag.at(3) == QLatin1Char('}')) {
            FPriorityFlagged = tag.at(2) == QLatin1Char('+');
            QChar letter = tag.at(1);
            if (letter >= QLatin1Char('a') && letter <= QLatin1Char('z')) letter = letter.toUpper();
            switch (letter.unicode()) {
            case 'B':
                FPriorityColour = clBlue;
                break;
            case 'C':
                FPriorityColour = clAqua;
                break;
            case 'G':
                FPriorityColour = clGreen;
                break;
            case 'L':
                FPriorityColour = clLime;
                break;
            case 'M':
                FPriorityColour = clMaroon;
                break;
            case 'N':
                FPriorityColour = clNavy;
                break;
            case 'O':
                FPriorityColour = clOlive;
                break;
            case 'P':
                FPriorityColour = clFuchsia;
                break;
            case 'R':
                FPriorityColour = clRed;
                break;
            case 'T':
                FPriorityColour = clTeal;
                break;
            case 'V':
                FPriorityColour = clPurple;
                break;
            default:
                FPriorityColour = clNone;
                break;
            }
            // Drops the mark and the blanks after it; the end was trimmed at the start.
            tag = tag.mid(4);
            qsizetype start = 0;
            while (start < tag.size() && tag.at(start).isSpace())
                ++start;
            tag = tag.mid(start);
        }
        FRoutingTag = tag;
    } catch (...) {
        GP_LogCaughtException("TCustomCallObject.StripPriorityFlags");
    }
}

// Keeps the link mutual. Linking A to C while A is with B first frees B, then has C drop its own
// partner and point back at A. A call linked to itself ends up unlinked.
void TCustomCallObject::SetLinkedCall(TCustomCallObject* call) {
    if (call == FLinkedCall) return;
    if (call == this) call = nullptr;
    TCustomCallObject* old = FLinkedCall;
    // Cleared before the old partner is told, so that its own call back finds no link here and the
    // recursion stops.
    FLinkedCall = nullptr;
    if (old && old->FLinkedCall == this) old->SetLinkedCall(nullptr);
    FLinkedCall = call;
    if (call) call->SetLinkedCall(this);
}

// An exception is logged and ends the update there, so fields set before it keep their new values
// and the rest their old ones.
void TCustomCallObject::Update(const TAgentCallRecord& call) {
    try {
        Category = call.CallCategory;
        SetCallType(call.CallType);
        Origin = call.CallOrigin;
        SetRoutingTag(call.CallRoutingTag);
        ResourceGroup = call.CallResourceGroup;
        FilterUnique = call.CallFilterUnique;
        Instance = call.CallInstance;
        PartyDetails->Update(call);
        // An information record leaves the status the call already had.
        if (call.CallStatus != kStatusInformation) SetCallStatus(call.CallStatus);

        ICallModelLists& lists = GP_Service<ICallModelLists>();
        // Uses the origin and type set above. Once found true, either flag stays true and its
        // lookup is not repeated.
        if (Origin == 1 && CallType() == 2) {
            if (!ToParkDevice) ToParkDevice = lists.IsParkDeviceDN(call.CallDDI);
            if (!ToSpecialDevice)
                ToSpecialDevice = GP_Service<ICallHandlingLink>().IsServiceDevice(call.CallDDI);
        }
        // The first value that is not empty is kept for the life of the call, unless it is changed
        // elsewhere.
        if (InstigationData.isEmpty()) InstigationData = call.CallInstigationData;

        if (!IsStickyCause(Cause())) SetCallCause(call.CallData);
        // -1 means no cause recorded yet; later records do not replace the first one.
        if (InitialCause == -1) InitialCause = call.CallCause;
        if (!call.CallDestinationUnique.isEmpty()) DestinationUnique = call.CallDestinationUnique;
        if (!call.CallSourceUnique.isEmpty()) SourceUnique = call.CallSourceUnique;
        // The source is tried first, then the destination, then the last system queue, and the
        // first colour found is kept. This must follow the two assignments above, which may have
        // just brought the references.
        if (!QueueColour) {
            for (const QString* ref : {&std::as_const(SourceUnique), &std::as_const(DestinationUnique),
                                       &call.CallLastSystemQueue}) {
                if (ref->isEmpty()) continue;
                if ((QueueColour = lists.FindQueueColour(*ref))) break;
            }
        }
        // Reset on each record, so a call that is no longer type 1 and category 1 loses its old
        // queue location.
        QueueLocation = -1;
        if (CallType() == 1 && Category == 1) QueueLocation = lists.QueueLocationStatus(DestinationUnique);
    } catch (...) {
        GP_LogCaughtException("TCustomCallObject.Update");
    }
}

void TCustomCallObject::Update(const TICDAgent& agent) {
    Update(agent.CallRecord());
}

TCustomCallObject::TCTIInfo* TCustomCallObject::GetRemotePartyInfo() const {
    return CallType() == 2 ? PartyDetails->DDI : PartyDetails->CLI;
}

// Either of the two linked calls being in a conference makes both count as conference calls.
bool TCustomCallObject::IsConferenceCall() const {
    if (FInConference || KeyConference) return true;
    return FLinkedCall && (FLinkedCall->FInConference || FLinkedCall->KeyConference);
}

bool TCustomCallObject::IsHeldByOperator() const {
    return Status() == kStatusHeld && !CauseNone && LocalHold;
}

// As this call's own flags must be false, the conference has to be the partner's: this is the
// connected call still outside it.
bool TCustomCallObject::CanJoinConference() const {
    return Status() == kStatusConnected && FLinkedCall && IsConferenceCall() && !FInConference &&
           !KeyConference;
}

// A held call counts if the operator holds it; one held in another way does not.
bool TCustomCallObject::IsStandaloneCall() const {
    const bool talkingOrHeld =
        Status() == kStatusConnected || (Status() == kStatusHeld && IsHeldByOperator());
    return talkingOrHeld && !FLinkedCall && !IsConferenceCall();
}

// Name "Sales" with extension "200" gives "Sales (200)"; equal values are shown once, and a
// missing one leaves the other alone.
void TCustomCallObject::GetCallForText(QString& text) const {
    text = CallForName;
    if (CallForExt.isEmpty()) return;
    if (CallForName.isEmpty())
        text = CallForExt;
    else if (CallForExt != CallForName)
        text = CallForName + " (" + CallForExt + ")";
}

// Falls back from name to company to number.
void TCustomCallObject::GetInstigationText(QString& text) const {
    const TCTIInfo& party = *PartyDetails->CallInstigation;
    party.GetContactField(0, text);
    if (text.isEmpty()) party.GetContactField(1, text);
    if (text.isEmpty()) text = party.Number;
}

// The order of the tests matters: an internal call that is queued shows blue, not red, and a key
// conference comes before both.
TColor TCustomCallObject::GetDisplayColour() const {
    if (KeyConference) return clTeal;
    if (IsInternal()) return clBlue;
    if (Status() == kStatusQueued || CallType() == 1) return clRed;
    return clGreen;
}

void TCustomCallObject::GetNotesText(QString& text) const {
    text = GetNotesImage() < 0 ? QString() : strGRAPHIC_DESC_NOTES;
}

int32_t TCustomCallObject::GetNotesImage() const {
    return Notes.trimmed().isEmpty() ? -1 : ciNotes;
}

void TCustomCallObject::GetSerialCallText(QString& text) const {
    text = GetSerialCallImage() < 0 ? QString() : strSERIAL_CALL_CAPTION;
}

// A reason other than blank or "Serial Call" hides the image, even when the serial call has
// entries.
int32_t TCustomCallObject::GetSerialCallImage() const {
    const bool serialReason = CallReason.trimmed().isEmpty() || CallReason == QLatin1String("Serial Call");
    return serialReason && SerialCall && SerialCall->Count() > 0 ? ciSerialCall : -1;
}

void TCustomCallObject::GetPageText(QString& text) const {
    switch (GetPageImage()) {
    case ciRecalledPage:
        text = strGRAPHIC_DESC_PAGE;
        break;
    case ciRecalledUrgentPage:
        text = strGRAPHIC_DESC_PAGE_URGENT;
        break;
    case ciRecalledPageWithCall:
        text = strGRAPHIC_DESC_PAGE_CALL;
        break;
    case ciRecalledUrgentPageWithCall:
        text = strGRAPHIC_DESC_PAGE_URGENT_CALL;
        break;
    default:
        text.clear();
        break;
    }
}

// -1 means no page reply has come. Instance 4 picks the images without a call, so an urgent reply
// there gives ciRecalledUrgentPage and elsewhere ciRecalledUrgentPageWithCall. GetPageText
// switches on this result, so a new image needs a text there too.
int32_t TCustomCallObject::GetPageImage() const {
    if (!PageResponse || PageResponse->ReplyType.isEmpty()) return -1;
    const bool urgent = PageResponse->Urgent();
    if (Instance == 4) return urgent ? ciRecalledUrgentPage : ciRecalledPage;
    return urgent ? ciRecalledUrgentPageWithCall : ciRecalledPageWithCall;
}
