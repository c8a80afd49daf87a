/*
 * Keeps the state behind each busy lamp and turns it into pictures, texts and repaints. A resource
 * gathers subscription state, forwards, camped-on calls and page messages; a device adds its calls
 * and picks the one the lamp shows. State changes pass through ResourceChanged to Refresh, which
 * waits for the last open update to end, while call and message snapshots repaint directly through
 * PerformScreenRefresh. Both ways reach the cells of the associated rows and calls, then the
 * presence window. Repainting is bound to the main thread, and the status window is locked while
 * it is told of a change.
 */
#include "presence/BLFResource.h"

#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "presence/BLFPresenceWindow.h"
#include "presence/PresenceServices.h"
#include "presence/StaticBLFDeviceList.h"
#include "presence/model/PhoneRow.h"
#include "session/calls/ForwardDevice.h"
#include "session/calls/MessageDeviceSnapShot.h"
#include "session/calls/NextRefreshInfo.h"
#include "session/calls/QueuesList.h"
#include "session/messages/InvokeIDs.h"
#include "session/ui/ConsoleUI.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <utility>

// These keys tell a repaint which column is meant: the first for state and call changes, the
// second for page messages.
const QString kPhoneStatusColumnKey = QStringLiteral("Phone Status Icon");
const QString kWhisperPageColumnKey = QStringLiteral("Whisper Page Icon");

namespace {

constexpr int32_t kCauseBusy = 3;
constexpr int32_t kCauseBusyOther = 33;
constexpr int32_t kCauseCallBusy = 12;
constexpr int32_t kCauseConferenceController = 17;
constexpr int32_t kCauseConference = 38;
constexpr int32_t kCauseNoMedia = 42;
constexpr int32_t kProcessNew = 102;
constexpr int32_t kMessageWithdrawn = 1;

// Gives a readable type name for error texts. If demangling fails the raw name is used instead.
// The demangled buffer belongs to the caller and must be released with free, which accepts null.
QString ClassNameOf(const TObject& object) {
    const char* mangled = typeid(object).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

// Holds the status window's lock while a change is written into it; the unlock runs on every path.
class TStatusWindowLock {
public:
    // A null window is allowed and turns the whole object into a no-op, so callers can pass on
    // whatever ShowingStatusWindow returned.
    explicit TStatusWindowLock(IBLFStatusWindow* window) : FWindow(window) {
        if (FWindow) FWindow->Lock();
    }
    ~TStatusWindowLock() { Release(); }
    TStatusWindowLock(const TStatusWindowLock&) = delete;
    TStatusWindowLock& operator=(const TStatusWindowLock&) = delete;
    IBLFStatusWindow* Window() const { return FWindow; }
    void Release() {
        // The pointer is emptied before UnLock runs, so an explicit Release followed by the
        // destructor unlocks just once.
        if (FWindow) std::exchange(FWindow, nullptr)->UnLock();
    }

private:
    IBLFStatusWindow* FWindow;
};

bool ShuttingDown() {
    // Without a forms service the answer is false, so repaints go ahead.
    const IFormsUI* ui = GP_FindService<IFormsUI>();
    return ui && ui->IsShuttingDown();
}

int LevelBit(TSubscriptionLevel level) {
    // One bit for each level lets several levels be held at once in a single mask: a level with
    // value 2 becomes 4.
    return 1 << int(level);
}

} // namespace

// Decides whether a holder of current may change over to candidate. The candidate must be an
// on-demand resource tagged with the key, and a current resource that is active is not given up.
bool CanAdoptResource(const TCustomBLFResource* current, const TCustomBLFResource* candidate,
                      const QString& key) {
    return candidate && candidate->IsOnDemand() && candidate != current &&
           (!current || current->GetSubscriptionState() != gsActive) && candidate->HasTag(key);
}

// ---------------------------------------------------------------------------------------- TCustomBLFResource

TCustomBLFResource::TCustomBLFResource() : FNextRefresh(std::make_unique<TNextRefreshInfo>()) {
    // Each forward calls back into this object through a captured pointer, which is why the
    // destructor takes the handlers off again.
    for (auto& forward : FForwards) {
        forward = std::make_unique<TForwardDevice>();
        forward->OnChange = [this](TForwardDevice*) { ForwardChanged(); };
    }
    FNextRefresh->SetNextRefresh(QDateTime::currentDateTime());
    FPageMessages.SetOwnsObjects(true);
    ResetRetries();
}

// The steps are guarded one by one, so a failure in one does not keep the next from running. The
// lamp turns inactive first, while its rows are still attached and can be repainted; then the
// devices are freed, the rows and calls let go, and the freed rows' cells repainted.
TCustomBLFResource::~TCustomBLFResource() {
    GP_CatchLogContinue("TCustomBLFResource.Destroy", [&] { ShowInactive(); });
    GP_CatchLogContinue("TCustomBLFResource.Destroy", [&] {
        for (int index = FDevices.GetCount() - 1; index >= 0; --index) {
            auto* device = static_cast<TCustomBLFDevice*>(FDevices.ExtractByIndex(index));
            // With the owner cleared, the device's destructor does not call ForgetDevice on the
            // list this loop is emptying.
            device->FOwner = nullptr;
            delete device;
        }
    });
    // The rows and calls hold the resource without owning it: none may keep it.
    std::vector<TAssociate> associates;
    // Swapped out before the walk, so a row or call that calls back while letting go meets an
    // empty list and not the one being walked.
    associates.swap(FAssociates);
    FAssociateCount.store(0);
    FCellsValid = false;
    FPrimaryRow = nullptr;
    QStringList numberRefs;
    for (auto it = associates.rbegin(); it != associates.rend(); ++it) {
        GP_CatchLogContinue("TCustomBLFResource.Destroy", [&] {
            if (it->Row) {
                it->Row->DetachFreedBLFResource(this);
                numberRefs << it->Row->NumberRef();
            } else if (it->Call) {
                // Its own setter repaints its calls-in-progress row.
                if (it->Call->BLFResource == this) it->Call->SetBLFResource(nullptr);
            }
        });
    }
    // The references were gathered above so that one request covers all the rows. It is built by
    // hand because the associates that RepaintCells reads are already gone.
    if (!numberRefs.isEmpty() && platform::IsMainThread() && !ShuttingDown()) {
        GP_CatchLogContinue("TCustomBLFResource.Destroy", [&] {
            if (IPresenceUI* ui = GP_FindService<IPresenceUI>()) {
                TBLFRepaint cells;
                cells.ColumnKey = kPhoneStatusColumnKey;
                cells.NumberRefs = numberRefs;
                ui->RepaintBLFCells(cells);
            }
        });
    }
    for (auto& forward : FForwards)
        forward->OnChange = nullptr;
}

void TCustomBLFResource::ShowInactive() {
    // All levels must be dropped beforehand. SetSubscriptionState clears only the level it is
    // given, here Control, and a Monitor bit left standing would turn Inactive back into Active.
    FLevels.store(0);
    SetSubscriptionState(QStringLiteral("Inactive"), QStringLiteral("Control"));
}

void TCustomBLFResource::Refresh() {
    // A change made during an update stays pending here, and EndUpdate calls again once the count
    // is back to zero. With nothing pending, the call costs nothing.
    if (FUpdateCount != 0 || !FRepaintPending) return;
    GP_CatchLogContinue("TCustomBLFResource.Refresh", [&] {
        PerformScreenRefresh(kPhoneStatusColumnKey);
        TStatusWindowLock lock(ShowingStatusWindow());
        if (lock.Window()) lock.Window()->UpdateDeviceFeatures(this);
    });
    FRepaintPending = false;
}

IBLFStatusWindow* TCustomBLFResource::ShowingStatusWindow() const {
    if (!IsShownInStatusForm()) return nullptr;
    return GP_Service<IBLFStatusWindowHost>().StatusWindow();
}

bool TCustomBLFResource::IsShownInStatusForm() const {
    IBLFStatusWindow* window = GP_Service<IBLFStatusWindowHost>().StatusWindow();
    if (!window) return false;
    const TCustomBLFResource* shown = window->ShownResource();
    // A window that shows nothing, or an unknown on-demand resource, counts as a match for
    // whichever resource asks, so it is told of changes from all of them until it settles on one.
    return !shown || shown->IsUnknownOnDemand() || shown == this;
}

// Returns true or throws, never false, which is why the callers ignore the result. Rows and queue
// calls are the two kinds accepted.
bool TCustomBLFResource::ValidAssociateObject(const TObject* row) {
    if (!row) throw Exception(QStringLiteral("TCustomBLFResource.ValidAssociateObject. No object."));
    if (dynamic_cast<const IPhoneRow*>(row) || dynamic_cast<const TServiceQCall*>(row)) return true;
    throw Exception(
        QStringLiteral("TCustomBLFResource.ValidAssociateObject. Invalid type: %1.").arg(ClassNameOf(*row)));
}

// The key becomes the object's tag: a row's number or a call's extension, without surrounding
// blanks. Other kinds, like a blank number, give an empty key, for which no tag is added or
// removed.
QString TCustomBLFResource::GetAssociateKey(const TObject* row) {
    if (auto* phone = dynamic_cast<const IPhoneRow*>(row)) return phone->Number().trimmed();
    if (auto* call = dynamic_cast<const TServiceQCall*>(row)) return call->CallForExt.trimmed();
    return QString();
}

void TCustomBLFResource::AddAssociate(TObject* row) {
    ValidAssociateObject(row);
    auto* phone = dynamic_cast<IPhoneRow*>(row);
    // An object is listed once however often it is added, but the steps after this block run on
    // each call, so a tag or a name that was lacking before can still be filled in.
    if (std::none_of(FAssociates.begin(), FAssociates.end(),
                     [row](const TAssociate& associate) { return associate.Object == row; })) {
        FAssociates.push_back({row, phone, phone ? nullptr : dynamic_cast<TServiceQCall*>(row)});
        FAssociateCount.store(int32_t(FAssociates.size()));
        FCellsValid = false;
    }
    // The first phone row provides the contact name. A later row takes its place only while that
    // name is empty: if the first row has no name, the second becomes primary.
    if (phone && (!FPrimaryRow || FContactName.isEmpty())) {
        FPrimaryRow = phone;
        FContactName = phone->ContactDisplayName();
    }
    const QString key = GetAssociateKey(row);
    if (!key.isEmpty()) AddTag(key);
    // Makes the resource due for refresh at once.
    SetNextRefreshTime(QDateTime::currentDateTime());
}

// The primary row is asked on each call, so a renamed contact is seen without an update here. The
// stored name serves when there is no such row or its name is empty.
QString TBLFDevice::ContactName() const {
    if (const IPhoneRow* row = PrimaryPhoneRow())
        if (QString name = row->ContactDisplayName(); !name.isEmpty()) return name;
    return TCustomBLFResource::ContactName();
}

void TCustomBLFResource::RemoveAssociate(TObject* row) {
    ValidAssociateObject(row);
    const auto it = std::find_if(FAssociates.begin(), FAssociates.end(),
                                 [row](const TAssociate& associate) { return associate.Object == row; });
    if (it != FAssociates.end()) {
        // Must be read before the erase, which invalidates the iterator.
        const bool primary = it->Row && it->Row == FPrimaryRow;
        FAssociates.erase(it);
        FAssociateCount.store(int32_t(FAssociates.size()));
        FCellsValid = false;
        if (primary) {
            // The next listed row with a name takes over. If none has one, there is no primary
            // row, yet the old contact name stays.
            FPrimaryRow = nullptr;
            for (const TAssociate& other : FAssociates) {
                if (!other.Row) continue;
                const QString name = other.Row->ContactDisplayName();
                if (name.isEmpty()) continue;
                FPrimaryRow = other.Row;
                FContactName = name;
                break;
            }
        }
    }
    const QString key = GetAssociateKey(row);
    if (!key.isEmpty()) RemoveTag(key);
}

bool TCustomBLFResource::IsForwardedToVoiceMail() const {
    for (const auto& forward : FForwards)
        if (!forward->Destination().isEmpty() && forward->IsVoiceMail) return true;
    return false;
}

// The checks run from strongest to weakest, and GetStatusText keeps the same order so that picture
// and text agree. Out of service hides do not disturb, which hides camped-on calls, which hide a
// forward; the call's own state shows when none of them applies. With two camped-on calls and a
// forward set, the result is biCampedOn.
int32_t TCustomBLFResource::GetImageIndex(bool flag) const {
    try {
        if (!FActive.load() || !FInService.load()) return biOutOfService;
        if (FDoNotDisturb) return biDoNotDisturb;
        if (FCampedOnCalls > 0) return biCampedOn;
        const bool forwarded = std::any_of(FForwards.begin(), FForwards.end(), [](const auto& forward) {
            return !forward->Destination().isEmpty();
        });
        if (!forwarded) return GetStateImageIndex(flag);
        return IsForwardedToVoiceMail() ? biDivertedToVoiceMail : biDiverted;
    } catch (...) {
        GP_LogCaughtException("TCustomBLFResource.GetImageIndex");
        return biOnHook;
    }
}

QString TCustomBLFResource::GetStatusText(bool flag) const {
    // Preset so that a failure below still returns the on-hook text, matching the picture's
    // fallback.
    QString text = strONHOOK_TEXT;
    try {
        if (!FActive.load() || !FInService.load())
            text = strOUT_OF_SERVICE_TEXT;
        else if (FDoNotDisturb)
            text = strDO_NOT_DISTURB_CAPTION;
        else if (FCampedOnCalls > 0)
            text = strCAMPON_TEXT;
        else if (std::any_of(FForwards.begin(), FForwards.end(),
                             [](const auto& forward) { return !forward->Destination().isEmpty(); }))
            text = strDIVERTED_TEXT;
        else
            text = GetStateText(flag);
    } catch (...) {
        GP_LogCaughtException("TCustomBLFResource.GetStatusText");
    }
    return text;
}

int32_t TCustomBLFResource::GetCallCount() const {
    int32_t count = 0;
    for (int index = 0; index < FDevices.GetCount(); ++index)
        count += static_cast<TCustomBLFDevice*>(FDevices.GetObject(index))->GetCallCount();
    return count;
}

// Capability is asked before service: without it there is nothing to show at all, while a capable
// phone whose service is off reads as unavailable. A single stored message is enough for pending.
// GetMessageImageIndex follows the same steps.
QString TCustomBLFResource::GetMessageText() const {
    if (!FPageCapability) return QString();
    if (!FPageService) return strGRAPHIC_DESC_PAGE_UNAVAILABLE;
    if (FPageMessages.GetCount() == 0) return strGRAPHIC_DESC_PAGE_AVAILABLE;
    return strGRAPHIC_DESC_PAGE_PENDING;
}

int32_t TCustomBLFResource::GetMessageImageIndex() const {
    if (!FPageCapability) return biNone;
    if (!FPageService) return biWhisperPageUnavailable;
    if (FPageMessages.GetCount() == 0) return biWhisperPageAvailable;
    return biWhisperPagePending;
}

void TCustomBLFResource::SetInService(bool value) {
    // The exchange stores and compares in one step, so a repeated value causes no repaint.
    if (FInService.exchange(value) != value) ResourceChanged();
}

bool TCustomBLFResource::IsUnused() const {
    return !HasAssociates() && FTagCount.load() == 0;
}

// Each level is subscribed by itself, and the resource stays active while one of them is held.
// With Control and Monitor held, Inactive for Monitor clears that bit, Control remains, and the
// state is still Active. An unrecognised state becomes unknown and leaves the levels as they are;
// an unrecognised level throws before anything has changed. Texts are compared without regard to
// case.
void TCustomBLFResource::SetSubscriptionState(const QString& state, const QString& level) {
    auto is = [](const QString& text, const char* name) {
        return QString::compare(text, QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    TCTIGeneralStatus newState = gsUnknown;
    if (is(state, "Active"))
        newState = gsActive;
    else if (is(state, "Inactive"))
        newState = gsInactive;
    else if (is(state, "Suspended"))
        newState = gsSuspended;
    TSubscriptionLevel subscription;
    if (is(level, "Control"))
        subscription = slControl;
    else if (is(level, "Monitor"))
        subscription = slMonitor;
    else if (is(level, "Status"))
        subscription = slStatus;
    else
        throw Exception(QStringLiteral("Invalid subscription level: ") + level);

    if (newState == gsInactive || newState == gsSuspended) {
        // fetch_and returns the mask as it was before, so the bit is masked off a second time to
        // learn what is left: from 3, clearing bit value 2 gives 1.
        const uint8_t left =
            FLevels.fetch_and(uint8_t(~LevelBit(subscription))) & uint8_t(~LevelBit(subscription));
        if (left != 0) newState = gsActive;
    } else if (newState == gsActive) {
        FLevels.fetch_or(uint8_t(LevelBit(subscription)));
        ResetRetries();
    }
    // A second level that becomes active alters the mask but not the state, and ends here without
    // a repaint.
    if (FState.exchange(newState) == newState) return;
    FActive.store(newState == gsActive);
    ResourceChanged();
    if (newState != gsActive) return;
    IContactNumberDetails& numbers = GP_Service<IContactNumberDetails>();
    // A copy is walked, so a row that attaches or detaches during UpdateResourceID does not
    // disturb the loop.
    const std::vector<TAssociate> associates = FAssociates;
    for (const TAssociate& associate : associates)
        if (associate.Row) numbers.UpdateResourceID(associate.Row, this);
}

void TCustomBLFResource::ResourceChanged() {
    if (ShuttingDown()) return;
    // Set before the call, since Refresh returns at once when nothing is pending.
    FRepaintPending = true;
    Refresh();
}

void TCustomBLFResource::ForwardChanged() {
    ResourceChanged();
}

void TCustomBLFResource::SetDoNotDisturb(bool value) {
    if (FDoNotDisturb == value) return;
    FDoNotDisturb = value;
    ResourceChanged();
}

void TCustomBLFResource::SetCampedOnCalls(int32_t count) {
    if (FCampedOnCalls == count) return;
    FCampedOnCalls = count;
    ResourceChanged();
}

// Only stores the flags; no repaint starts from here.
void TCustomBLFResource::SetPageFlags(bool service, bool capability) {
    FPageService = service;
    FPageCapability = capability;
}

// The kind is an index into the forwards, and one out of range gives null, which callers have to
// check.
TForwardDevice* TCustomBLFResource::ForwardDevice(int32_t kind) const {
    return kind >= 0 && kind < int32_t(FForwards.size()) ? FForwards[size_t(kind)].get() : nullptr;
}

// Number, name and voice mail flag belong together and change within one update, so repaints asked
// for in between merge into one. TEnd closes the update on each way out, including the early
// return and an exception. A number equal to the present one, or an unknown kind, does nothing.
void TCustomBLFResource::SetForwardDestination(int32_t kind, const QString& number) {
    TForwardDevice* forward = ForwardDevice(kind);
    if (!forward || forward->Destination() == number) return;
    BeginUpdate();
    struct TEnd {
        TCustomBLFResource* Resource;
        ~TEnd() { Resource->EndUpdate(); }
    } end{this};
    if (number.isEmpty()) {
        forward->SetDestination(QString());
        forward->SetDestinationName(QString());
        forward->IsVoiceMail = false;
        return;
    }
    forward->SetDestination(number);
    // The name is sought in order: the lamp device of a hunt device with this number, else a
    // static device with it, and the contact details if that gave no name. A hunt device that has
    // a lamp device rules out the static list even when it yields no name.
    TSystemHuntDevice* hunt = G_HuntDevicesList ? G_HuntDevicesList->FindByDN(number) : nullptr;
    QString name;
    if (hunt && hunt->BLFDevice()) {
        if (auto* resource = dynamic_cast<const TCustomBLFResource*>(hunt->BLFDevice()))
            name = resource->ContactName();
    } else if (G_StaticDeviceBLFList) {
        if (const TBLFDevice* device = G_StaticDeviceBLFList->FindByDN(number)) name = device->ContactName();
    }
    if (name.isEmpty()) name = GP_Service<IContactNumberDetails>().ContactNameOfNumber(number);
    forward->SetDestinationName(name);
    // The cast of a null hunt device is null, so a number without a hunt device is not voice mail.
    forward->IsVoiceMail = dynamic_cast<TVoiceMailDevice*>(hunt) != nullptr;
}

// Only kind 0 has a text. Voice mail hides the number; otherwise a forward to 2001 reads as the
// prefix, 2001, and then a dash and the name if one is known.
QString TCustomBLFResource::GetForwardText(int32_t kind) const {
    if (kind != 0) return QString();
    const TForwardDevice& forward = *FForwards[0];
    if (forward.Destination().isEmpty()) return strIMMEDIATE_NONE;
    if (forward.IsVoiceMail) return strIMMEDIATE + strVOICEMAIL;
    QString text = strIMMEDIATE + forward.Destination();
    if (!forward.DestinationName().isEmpty()) text += QStringLiteral(" - ") + forward.DestinationName();
    return text;
}

void TCustomBLFResource::EndUpdate() {
    // A surplus call is ignored, so the count cannot fall below zero and block later repaints.
    // With two nested updates, the first end leaves 1 and the second triggers the refresh.
    if (FUpdateCount <= 0) return;
    if (--FUpdateCount == 0) Refresh();
}

void TCustomBLFResource::ResetRetries() {
    FRetries.store(0);
    FRetriesSet.store(false);
    FClearRID.store(false);
}

void TCustomBLFResource::SetRetries(int32_t count) {
    // The flag marks that the count has changed since the last reset; setting the same count again
    // leaves it untouched.
    if (FRetries.exchange(count) != count) FRetriesSet.store(true);
}

void TCustomBLFResource::SetNextRefreshTime(const QDateTime& time) {
    // The time is guarded by this lock for both writing and reading, so a reader does not meet a
    // half-written value.
    std::lock_guard guard(FRefreshLock);
    FNextRefresh->SetNextRefresh(time);
}

QDateTime TCustomBLFResource::GetNextRefreshTime() const {
    std::lock_guard guard(FRefreshLock);
    return FNextRefresh->GetNextRefreshTime();
}

bool TCustomBLFResource::HasTag(const QString& key) const {
    return FTags.contains(key, Qt::CaseInsensitive);
}

// Tags stay sorted and unique without regard to case, so "abc" is not added beside "ABC". A new
// tag returns true. For a known one the result tells whether there are more tags than associates:
// three tags and two associates give true.
bool TCustomBLFResource::AddTag(const QString& key) {
    if (HasTag(key)) return FTags.size() > qsizetype(FAssociates.size());
    const auto at = std::lower_bound(FTags.begin(), FTags.end(), key, [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    FTags.insert(at, key);
    FTagCount.store(int32_t(FTags.size()));
    return true;
}

void TCustomBLFResource::RemoveTag(const QString& key) {
    for (qsizetype index = 0; index < FTags.size(); ++index) {
        if (QString::compare(FTags[index], key, Qt::CaseInsensitive) == 0) {
            FTags.removeAt(index);
            FTagCount.store(int32_t(FTags.size()));
            // The removal shifts the indexes, but AddTag admits no duplicates, so one hit is
            // enough.
            return;
        }
    }
}

void TCustomBLFResource::RepaintCells(const QString& columnKey, const QString& parkDeviceRef) {
    IPresenceUI* ui = GP_FindService<IPresenceUI>();
    if (!ui) return;
    // Every change of a busy phone repaints: the keys are collected once per change of the rows.
    if (!FCellsValid) {
        FCells.NumberRefs.clear();
        FCells.CallIDs.clear();
        for (const TAssociate& associate : FAssociates) {
            if (associate.Row)
                FCells.NumberRefs << associate.Row->NumberRef();
            else if (associate.Call)
                FCells.CallIDs.push_back(associate.Call->CallID);
        }
        FCellsValid = true;
    }
    // The column and park reference differ from call to call, so they are set each time and are
    // not part of what FCellsValid covers.
    FCells.ColumnKey = columnKey;
    FCells.ParkDeviceRef = parkDeviceRef;
    ui->RepaintBLFCells(FCells);
}

void TCustomBLFResource::PerformScreenRefresh(const QString& columnKey) {
    GP_CatchLogContinue("TCustomBLFResource.PerformScreenRefresh", [&] {
        // Thrown inside the guard, so a call from another thread ends there and neither cells nor
        // window are touched.
        if (!platform::IsMainThread())
            throw Exception(
                QStringLiteral("TCustomBLFResource.PerformScreenRefresh running outside main thread"));
        RepaintCells(columnKey);
        if (IBLFPresenceWindow* window = GP_FindService<IBLFPresenceWindow>()) window->LampChanged(this);
    });
}

// The message text is the key under which a message is stored. A known message is overwritten in
// place and a new one is held by made until it is added. A withdrawn message leaves the list, or
// never enters it, but lives on in withdrawn until the window has been told.
void TCustomBLFResource::UpdateMsgStatus(bool force, const TMessageDeviceSnapShot* message) {
    if (!message) return;
    GP_CatchLogContinue("TCustomBLFResource.UpdateMsgStatus", [&] {
        // Taken before the stored message changes, so the window is locked for the whole change.
        TStatusWindowLock lock(ShowingStatusWindow());
        const QString reference = message->MessageText;
        TMessageDeviceSnapShot* stored = FPageMessages.Find(reference);
        std::unique_ptr<TMessageDeviceSnapShot> made;
        if (!stored) {
            made = std::make_unique<TMessageDeviceSnapShot>();
            stored = made.get();
        }
        // The comparison must come before the copy below, which overwrites the old values. Without
        // associates there is no cell to repaint, so changed stays false and only force leads to a
        // repaint.
        bool changed = false;
        if (HasAssociates())
            changed = stored->MessageState != message->MessageState ||
                      stored->MessageText != message->MessageText ||
                      stored->OrderValue != message->OrderValue || stored->OrderFlag != message->OrderFlag ||
                      stored->Text1 != message->Text1 || stored->Text2 != message->Text2;
        *stored = *message;
        std::unique_ptr<TMessageDeviceSnapShot> withdrawn;
        if (stored->MessageState == kMessageWithdrawn) {
            // A stored message is taken out of the list, a new one is simply not added; both end
            // in withdrawn, so stored remains valid and is freed once.
            if (!made) {
                withdrawn.reset(FPageMessages.ExtractByIndex(FPageMessages.IndexOfObject(stored)));
            } else {
                withdrawn = std::move(made);
            }
            if (G_InvokeIDs && !reference.isEmpty() && G_InvokeIDs->LastPageMessageRef == reference) {
                G_InvokeIDs->LastPageMessageRef.clear();
                G_InvokeIDs->RecallXMLMessage = 0;
            }
        } else {
            // The flag is only looked up while it is still false, and only for a message with a
            // call ID of zero or more.
            if (stored->MessageCallID() >= 0 && !stored->InServiceQueue && G_ServiceQueueList)
                stored->InServiceQueue =
                    G_ServiceQueueList->ServiceCalls.FindCall(stored->MessageCallID()) != nullptr;
            if (made) FPageMessages.Add(reference, made.release());
        }
        if (lock.Window()) lock.Window()->UpdateMessage(this, stored);
        lock.Release();
        // Not earlier, because stored pointed into it while the window was being told.
        withdrawn.reset();
        if (changed || force) PerformScreenRefresh(kWhisperPageColumnKey);
    });
}

// A device has one owner at a time. It leaves the former owner's list before it enters this one,
// otherwise both would free it.
void TCustomBLFResource::AddDevice(TCustomBLFDevice* device) {
    if (!device || device->FOwner == this) return;
    if (device->FOwner) device->FOwner->ForgetDevice(device);
    device->FOwner = this;
    FDevices.Add(device->DDID(), device);
}

TCustomBLFDevice* TCustomBLFResource::Device(int32_t index) const {
    return static_cast<TCustomBLFDevice*>(FDevices.GetObject(index));
}

// Extracts without deleting, since the device may be in its own destructor or on its way to
// another owner. A device that is not listed is ignored.
void TCustomBLFResource::ForgetDevice(TCustomBLFDevice* device) {
    const int index = FDevices.IndexOfObject(device);
    if (index >= 0) FDevices.ExtractByIndex(index);
}

// ------------------------------------------------------------------------------------------ TCustomBLFDevice

TCustomBLFDevice::~TCustomBLFDevice() {
    GP_CatchLogContinue("TCustomBLFDevice.Destroy", [&] { ShowInactive(); });
    // Leaves the owner's list so that the owner does not free it again. When the owner itself is
    // deleting the device, the pointer is already null.
    if (FOwner) {
        FOwner->ForgetDevice(this);
        FOwner = nullptr;
    }
    // Points at an entry of FCalls, so it must be cleared before those are freed.
    FCurrentCall = nullptr;
    FCalls.clear();
}

bool TCustomBLFDevice::IsShownInStatusForm() const {
    IBLFStatusWindow* window = GP_Service<IBLFStatusWindowHost>().StatusWindow();
    if (!window) return false;
    const TCustomBLFResource* shown = window->ShownResource();
    // A window that shows nothing yet may be waiting for this device: the one it subscribed on opening.
    return !shown || shown == this || shown == FOwner;
}

int32_t TCustomBLFDevice::GetStateImageIndex(bool flag) const {
    return FCurrentCall ? FCurrentCall->GetStateImageIndex(flag) : biOnHook;
}

QString TCustomBLFDevice::GetStateText(bool flag) const {
    return FCurrentCall ? FCurrentCall->GetStateText(flag) : strONHOOK_TEXT;
}

// The entry's type decides what UpdateCallStatus can keep: RID and DriverName are stored only in
// an on-demand entry, and a plain one like this has just the common fields.
std::unique_ptr<TCallDeviceSnapShot> TCustomBLFDevice::NewCallSnapShot() const {
    return std::make_unique<TCallDeviceSnapShot>();
}

// The higher number wins the lamp: a connected call (7) goes before one ringing out (6) or held
// (3). A conference, or a connected call with kCauseNoMedia, drops to 0, below even on hook (1).
// An unknown state gives -1, the same value UpdateCallStatus uses when no call is shown.
int32_t TCustomBLFDevice::GetCallPriority(int32_t state, int32_t cause) {
    if (cause == kCauseConference) return 0;
    switch (state) {
    case dcsOnHook:
        return 1;
    case dcsRingingIn:
        return 2;
    case dcsHeld:
        return 3;
    case dcsOffHook:
        return 4;
    case dcsFailed:
        return 5;
    case dcsRingingOut:
        return 6;
    case dcsConnected:
        return cause == kCauseNoMedia ? 0 : 7;
    default:
        return -1;
    }
}

TCallDeviceSnapShot* TCustomBLFDevice::GetNextCallSnapShotEvent() const {
    TCallDeviceSnapShot* best = nullptr;
    GP_CatchLogContinue("TCustomBLFDevice.GetNextCallSnapShotEvent", [&] {
        int32_t bestPriority = 0;
        for (const auto& [id, call] : FCalls) {
            const int32_t priority = GetCallPriority(call->State, call->Cause);
            // The test for null lets the first call in even at -1, so a device with calls yields
            // one of them. On a tie the earlier call in the walk stays.
            if (!best || priority > bestPriority) {
                best = call.get();
                bestPriority = priority;
            }
        }
    });
    return best;
}

TCallDeviceSnapShot* TCustomBLFDevice::Call(int32_t callID) const {
    const auto it = FCalls.find(callID);
    return it == FCalls.end() ? nullptr : it->second.get();
}

// Brings one snapshot into the calls: finds or makes the entry, compares it with the shown call,
// copies the fields, moves the entry into or out of FCalls, tells the status window, and last
// chooses the call to show and repaints. The order matters, as the comparison needs the old values
// and the window needs an entry that is still alive. For example, an on-hook snapshot of the shown
// call removes it, tells the window, frees it, and shows the best of the remaining calls.
void TCustomBLFDevice::UpdateCallStatus(bool force, const TCallDeviceSnapShot* snapshot) {
    if (!snapshot) return;
    GP_CatchLogContinue("TCustomBLFDevice.UpdateCallStatus", [&] {
        TStatusWindowLock lock(ShowingStatusWindow());
        struct TNoEntry { // the paths that keep nothing still tell the window
            TStatusWindowLock& Lock;
            // The guard object is destroyed before the lock, which was made earlier, so the window
            // is told while it is still locked.
            ~TNoEntry() {
                if (Lock.Window()) Lock.Window()->UpdateCall(nullptr);
            }
        };
        const auto* onDemand = dynamic_cast<const TOnDemandCallDeviceSnapShot*>(snapshot);
        int32_t state = snapshot->State;
        int32_t cause = snapshot->Cause;

        // The entry: the stored one, or a new one for a new call. Every entry is owned once: by the
        // calls, or here until it is added or freed.
        TCallDeviceSnapShot* entry = Call(snapshot->CallID);
        std::unique_ptr<TCallDeviceSnapShot> held;
        if (entry) {
            const bool bothOnDemand = onDemand && dynamic_cast<TOnDemandCallDeviceSnapShot*>(entry);
            if (bothOnDemand && onDemand->Process != kProcessNew) {
                // A later event of a known call keeps the state, and a conference stays a conference.
                state = entry->State;
                if (entry->Cause == kCauseConference) cause = kCauseConference;
            }
        } else {
            // A new call with this cause is kept only when DN and Instigation are the same: 2001
            // with 2001 makes an entry, 2001 with 2002 does not. A call already stored is not
            // tested.
            if (snapshot->Cause == kCauseConferenceController && snapshot->DN != snapshot->Instigation) {
                TNoEntry tell{lock};
                return;
            }
            // An on-demand event for a call unknown here opens an entry only when its Process is
            // kProcessNew.
            if (onDemand && onDemand->Process != kProcessNew) {
                TNoEntry tell{lock};
                return;
            }
            // A phone has a few calls at a time; a peer that reports ever new ones does not grow the
            // device (nor the walks over its calls) without end.
            if (FCalls.size() >= size_t(kMaxCallsPerDevice) && snapshot->State != dcsOnHook) {
                TNoEntry tell{lock};
                return;
            }
            // An on-hook snapshot of an unknown call gets an entry too: it is shown to the window
            // and then freed, without entering FCalls.
            held = NewCallSnapShot();
            entry = held.get();
        }

        // Both priorities are worked out before the copy below, since the entry may be the shown
        // call itself and would lose its old state.
        const int32_t newPriority = GetCallPriority(state, cause);
        const int32_t currentPriority =
            FCurrentCall ? GetCallPriority(FCurrentCall->State, FCurrentCall->Cause) : -1;
        bool changed = false;
        if (FCurrentCall) {
            // A new cause by itself counts as a change only if it is one of these three; another
            // cause is stored without a repaint on its account.
            const bool busyCause = cause == kCauseBusy || cause == kCauseBusyOther || cause == kCauseCallBusy;
            changed = FCurrentCall != entry || FCurrentCall->State != state ||
                      FCurrentCall->CallType != snapshot->CallType ||
                      FCurrentCall->Origin != snapshot->Origin || FCurrentCall->CallID != snapshot->CallID ||
                      FCurrentCall->Instigation != snapshot->Instigation ||
                      (busyCause && FCurrentCall->Cause != cause);
        }

        // A call's later snapshots mostly repeat its texts: the entry keeps its own copies of those.
        auto take = [](QString& field, const QString& value) {
            if (field != value) field = value;
        };
        take(entry->DDID, snapshot->DDID);
        take(entry->DN, snapshot->DN);
        entry->CallID = snapshot->CallID;
        entry->State = state;
        entry->CallType = snapshot->CallType;
        entry->Origin = snapshot->Origin;
        entry->Cause = cause;
        take(entry->CLI, snapshot->CLI);
        take(entry->CLIName, snapshot->CLIName);
        take(entry->OriginalCLI, snapshot->OriginalCLI);
        take(entry->OriginalCLIName, snapshot->OriginalCLIName);
        take(entry->DDI, snapshot->DDI);
        take(entry->DDIName, snapshot->DDIName);
        take(entry->OriginalDDI, snapshot->OriginalDDI);
        take(entry->OriginalDDIName, snapshot->OriginalDDIName);
        if (auto* stored = dynamic_cast<TOnDemandCallDeviceSnapShot*>(entry); stored && onDemand) {
            take(stored->RID, onDemand->RID);
            take(stored->DriverName, onDemand->DriverName);
        }
        // The first Instigation that is not empty stays for the life of the entry, together with
        // its name; later ones do not replace it.
        if (entry->Instigation.isEmpty() && !snapshot->Instigation.isEmpty()) {
            entry->Instigation = snapshot->Instigation;
            entry->InstigationName = snapshot->InstigationName;
        }

        // Ownership is settled here: a new live call moves into FCalls, and a stored call that
        // ended moves out into held. Only the owner changes, so the entry pointer stays valid in
        // both cases.
        if (held && entry->State != dcsOnHook) {
            FCalls[entry->CallID] = std::move(held);
        } else if (!held && entry->State == dcsOnHook) {
            // The lookup cannot miss, because the entry was found under this same CallID.
            const auto it = FCalls.find(entry->CallID);
            held = std::move(it->second);
            FCalls.erase(it);
        }

        if (lock.Window()) lock.Window()->UpdateCall(entry);
        lock.Release();

        // The shown call is reconsidered if there is none, if it is the one updated, or if the
        // update ranks at least as high. While a connected call (7) is shown, one ringing in (2)
        // is only stored; a held call (3) gives way to one ringing out (6).
        if (!FCurrentCall || FCurrentCall == entry || newPriority >= currentPriority) {
            if (entry->State == dcsOnHook) {
                changed = true;
                // Cleared before the entry is freed on the next line, so the pointer is not left
                // dangling.
                if (FCurrentCall == entry) FCurrentCall = nullptr;
                held.reset(); // the ended call, held here alone
                // The ended call is already out of FCalls and cannot be chosen again. With no call
                // left the result is null, and the lamp falls back to on hook.
                entry = GetNextCallSnapShotEvent();
            }
            if (entry && entry != FCurrentCall) {
                FCurrentCall = entry;
                changed = true;
            }
        }
        // Comes after the window's unlock and after the new shown call is set, so the repainted
        // cells read the final state.
        if (changed || force) PerformScreenRefresh(kPhoneStatusColumnKey);
        // An ended call that was not shown goes with held.
    });
}

// For Origin 2 the call type decides between red (1) and green; for Origin 1 it plays no part. No
// shown call, or another origin, gives -1.
TColor TCustomBLFDevice::GetCallStateColour() const {
    if (!FCurrentCall) return -1;
    if (FCurrentCall->Origin == 1) return clBlue;
    if (FCurrentCall->Origin == 2) return FCurrentCall->CallType == 1 ? clRed : clGreen;
    return -1;
}

// ------------------------------------------------------------------------------------------------ TBLFDevice

void TBLFDevice::SetMonitored(bool value) {
    // The picture follows the flag: out of service while not monitored.
    if (FActive.exchange(value) != value) ResourceChanged();
}

// An index without a forward reads the same as a forward that is not set: an empty string.
QString TBLFDevice::ForwardDestination(int32_t index) const {
    const TForwardDevice* forward = ForwardDevice(index);
    return forward ? forward->Destination() : QString();
}
