// The devices, the paging and SMS catalogue, the SMS vendors, the speed dials and the important-note
// keywords of the logon download.

#include "core/ExceptionHandling.h"
#include "core/SecureString.h"
#include "platform/Messages.h"
#include "presence/model/BLFDevice.h"
#include "session/calls/ParkDevices.h"
#include "session/links/BLFListsLink.h"
#include "session/messages/SessionLog.h"
#include "session/processing/DownloadProcessing.h"
#include "session/processing/HolderWalk.h"

namespace {

// Links the device to the busy lamp field device of its unique reference, or to a new system one when it
// has none yet.
void LinkSystemBLFDevice(TSystemHuntDevice& device, IBLFDevice* found, IStaticBLFDeviceList* blfList) {
    // A lamp device found in the static list replaces whatever link the device had. Without one,
    // an existing link is kept and nothing new is made.
    if (found) device.SetBLFDevice(found);
    if (device.BLFDevice() || !blfList) return;
    // The new lamp device belongs to this function until the list has accepted it; only then is it
    // released.
    std::unique_ptr<IBLFDevice> created(blfList->NewSystemDevice(device.UniqueRef));
    if (!created) return;
    created->SetDDID(device.DDID);
    created->SetDN(device.DN);
    device.SetBLFDevice(created.get());
    try {
        blfList->AddSystemBLF(created.get());
        created.release();
    } catch (...) {
        // The link was set before the add, so a failed add has to undo it: the new lamp device is
        // freed as the exception leaves, and the device would otherwise point to freed memory.
        device.SetBLFDevice(nullptr);
        throw;
    }
}

// Takes the record's further texts.
void TakeDeviceTexts(TSystemHuntDevice& device, const TICDHuntDeviceDetails& record) {
    // The unique reference, DDID and DN are not taken here. FindOrAddDevice sets them, and only on
    // a device it makes, so this function leaves those of a known device as they are.
    device.ResourceGroupRef = record.ResourceGroupRef;
    device.DeviceType = record.DeviceType;
    device.Field6 = record.Field6;
    device.Field7 = record.Field7;
    device.Field8 = record.Field8;
    device.Field9 = record.Field9;
    device.Field10 = record.Field10;
    device.Field11 = record.Field11;
}

// The device of the record's unique reference in the list, or a new one added to it (null when the list
// refuses it: the failure is logged and the device not kept).
template <class TDevice>
TSystemHuntDevice* FindOrAddDevice(THuntDevicesList& list, const TICDHuntDeviceDetails& record,
                                   IBLFDevice* blf, bool withGroupRef, const char* routine) {
    // A known device is returned untouched, whatever class the caller asked for; the callers then
    // bring its further texts up to date with TakeDeviceTexts.
    if (TSystemHuntDevice* known = list.FindByUniqueRef(record.DeviceRef)) return known;
    auto device = std::make_unique<TDevice>();
    device->UniqueRef = record.DeviceRef;
    device->DDID = record.DDID;
    device->DN = record.DN;
    // Park devices are made without the group reference. Were it set here, ApplyParkDevice would
    // see no difference between the old and the new group and would not put a new device into its
    // group.
    if (withGroupRef) device->ResourceGroupRef = record.ResourceGroupRef;
    // The lamp device's DDID wins over the record's: with "4001" in the record and "4002" on the
    // lamp device, the new device is filed with "4002".
    if (blf && blf->DDID() != device->DDID) device->DDID = blf->DDID();
    TSystemHuntDevice* added = nullptr;
    // The device is released only after the list has taken it. When Add throws, the unique pointer
    // still frees the device and the result stays null, which the callers take as a reason to
    // stop.
    GP_CatchLogContinue(routine, [&] {
        list.Add(device.get());
        added = device.release();
    });
    return added;
}

// The values of a record's DeviceType that ProcessHuntDevices acts on; a record with another value
// is dropped.
enum TDeviceType : int32_t { dtPreQueue = 4, dtService = 5, dtPark = 6, dtVoiceMail = 7 };

} // namespace

// Pre-queue and voice mail devices take the same path into the same list; the flag chooses only
// the class of a new device and the routine name for the log. Each record has its own catch, so
// one that fails does not keep the next from being handled.
void TDownloadProcessing::ApplyPreQOrVoiceMailDevice(const TICDHuntDeviceDetails& record, bool voiceMail) {
    const char* routine = voiceMail ? "TRuntimeEventsThread.ProcessVoiceMailDevices"
                                    : "TRuntimeEventsThread.ProcessPreQDevices";
    GP_CatchLogContinue(routine, [&] {
        IBLFListsLink& lamps = GP_Service<IBLFListsLink>();
        THuntDevicesList* devices = lamps.HuntDeviceList();
        if (!devices) return;
        IStaticBLFDeviceList* blfList = lamps.StaticBLFList();
        // Looked up before the device itself, because a new device takes its DDID from it and the
        // link at the end uses it again. Without a static list it is null, and no lamp device is
        // made either.
        IBLFDevice* blf = blfList ? blfList->FindByUniqueRef(record.DeviceRef) : nullptr;
        TSystemHuntDevice* device =
            voiceMail ? FindOrAddDevice<TVoiceMailDevice>(*devices, record, blf, true, routine)
                      : FindOrAddDevice<TPreQDevice>(*devices, record, blf, true, routine);
        if (!device) return;
        TakeDeviceTexts(*device, record);
        LinkSystemBLFDevice(*device, blf, blfList);
    });
}

// Finds or makes the park device, links its lamp device, then moves it between resource groups
// when the record names another one. The old group is left before the new one is joined.
void TDownloadProcessing::ApplyParkDevice(const TICDHuntDeviceDetails& record) {
    const char* routine = "TRuntimeEventsThread.ProcessParkDevices";
    GP_CatchLogContinue(routine, [&] {
        GP_SessionTrace({QString::fromLatin1(routine) + QStringLiteral(": ") + record.DeviceRef +
                         QStringLiteral(" / ") + record.DDID + QStringLiteral(" / ") + record.DN +
                         QStringLiteral(" / ") + record.ResourceGroupRef});
        TCallParkDeviceList* devices = G_CallParkDeviceList;
        if (!devices) return;
        IStaticBLFDeviceList* blfList = GP_Service<IBLFListsLink>().StaticBLFList();
        IBLFDevice* blf = blfList ? blfList->FindByUniqueRef(record.DeviceRef) : nullptr;
        // The cast is unchecked, so it holds only while each entry of the park device list is a
        // TParkDevice.
        auto* device =
            static_cast<TParkDevice*>(FindOrAddDevice<TParkDevice>(*devices, record, blf, false, routine));
        if (!device) return;
        LinkSystemBLFDevice(*device, blf, blfList);

        // Read before TakeDeviceTexts overwrites it, since the test for joining a group below
        // compares the record with the old reference.
        const QString previousGroupRef = device->ResourceGroupRef;
        TakeDeviceTexts(*device, record);
        auto* group = static_cast<TICDResourceGroup*>(device->ResourceGroup);
        // This tests the group the device is actually linked to, not the stored reference, so a
        // device without a linked group has nothing to leave.
        if (group && group->ResourceGroupRef != record.ResourceGroupRef) {
            // The old group gives up its entry only if that entry is this very object; another
            // device filed there under the same reference stays.
            if (group->ParkDevices->FindByUniqueRef(device->UniqueRef) == device)
                group->ParkDevices->ExtractItem(device->UniqueRef);
            device->ResourceGroup = nullptr;
            device->GroupParkDevices = nullptr;
        }
        // With "A" before and "B" in the record, the device has left A above and joins B here.
        // With "B" sent again nothing moves, and with an empty reference the device leaves its
        // group and joins none.
        if (!record.ResourceGroupRef.isEmpty() && record.ResourceGroupRef != previousGroupRef) {
            TResourceGroupsList& groups = FLists.ResourceGroups;
            auto* target = dynamic_cast<TICDResourceGroup*>(groups.Find(record.ResourceGroupRef));
            // A device may name a group that is not in the list yet. The group is then made with
            // nothing but its reference, so that the device can be filed in it at once.
            if (!target) {
                auto made = std::make_unique<TICDResourceGroup>();
                made->ResourceGroupRef = record.ResourceGroupRef;
                groups.Add(made.get());
                target = made.release();
            }
            // A group that already has an entry under this reference does not get a second one.
            if (!target->ParkDevices->FindByUniqueRef(device->UniqueRef)) target->AddParkDevice(device);
        }
        // Comes last, when the device's texts and group links are settled.
        platform::Synchronize([device] { device->UpdateParkedCalls(); });
    });
}

// One holder mixes several kinds of device, and each record is sent by its type to the lists of
// its kind. The refreshes wait until the walk has ended, so they run once however many records
// came.
void TDownloadProcessing::ProcessHuntDevices(TRuntimeEventsThread* thread, TObject* holder) {
    bool voiceMailSeen = false;
    GP_WalkHolder<TICDHuntDeviceDetails>(thread, holder, "TRuntimeEventsThread.ProcessHuntDevices",
                                         [&](std::unique_ptr<TICDHuntDeviceDetails> record) {
                                             switch (record->DeviceType) {
                                             case dtPreQueue:
                                                 ApplyPreQOrVoiceMailDevice(*record, false);
                                                 break;
                                             case dtPark:
                                                 ApplyParkDevice(*record);
                                                 break;
                                             case dtVoiceMail:
                                                 ApplyPreQOrVoiceMailDevice(*record, true);
                                                 voiceMailSeen = true;
                                                 break;
                                             case dtService:
                                                 // A known service device stays as it was. For a new
                                                 // one the record itself becomes the list's entry, so
                                                 // nothing is copied except the key.
                                                 if (!FLists.ServiceDevices.Find(record->DeviceRef)) {
                                                     // The key is copied first because the order in which
                                                     // call arguments are evaluated is not fixed:
                                                     // release() could run before the reference is read
                                                     // and leave the record pointer null.
                                                     const QString key = record->DeviceRef;
                                                     FLists.ServiceDevices.Add(key, record.release());
                                                 }
                                                 break;
                                             default:
                                                 break;
                                             }
                                         });
    // Has a catch of its own, so that a failing refresh does not keep the voice mail event below
    // from being queued.
    GP_CatchLogContinue("TRuntimeEventsThread.RefreshParkDevicesListbox", [] {
        platform::Synchronize([] { GP_Service<IDownloadView>().RefreshParkDevicesListbox(); });
    });
    // One event is enough for several voice mail devices. The thread may be null, and then no
    // event is queued.
    if (voiceMailSeen && thread) thread->AddOfflineEvent(nullptr, retRefreshCFwdDevices, 2000);
}

void TDownloadProcessing::ProcessDirRegions(TRuntimeEventsThread* thread, TObject* holder) {
    GP_WalkHolder<TDirectoryRegion>(thread, holder, "TRuntimeEventsThread.ProcessDirRegions",
                                    [&](std::unique_ptr<TDirectoryRegion> record) {
                                        // A known location is updated in place, so pointers to it
                                        // stay valid; an unknown one is filled completely before
                                        // the list gets it.
                                        TPageLocation* location =
                                            FLists.PageLocations.Find(record->RegionRef);
                                        std::unique_ptr<TPageLocation> made;
                                        if (!location) {
                                            made = std::make_unique<TPageLocation>();
                                            made->Reference = record->RegionRef;
                                            location = made.get();
                                        }
                                        location->Name = record->Field2;
                                        location->SMSVendorRef = record->Field4;
                                        // Releasing the pointer does not destroy the location, so
                                        // its reference can be read in the same call that hands it
                                        // over.
                                        if (made)
                                            FLists.PageLocations.Add(location->Reference, made.release());
                                    });
}

namespace {

// Files an entry of a display-order list at its display order: a new one added, a known one whose order
// changed taken out of the order index and put in again at its new place.
void FileAtDisplayOrder(TDisplayOrderList& list, const QString& reference, TObject* entry, bool isNew,
                        int32_t oldOrder, int32_t newOrder) {
    if (isNew) {
        list.AddEntry(reference, newOrder, entry);
        return;
    }
    // An entry whose order did not change keeps its present place in the index.
    if (oldOrder == newOrder) return;
    TCustomIntSearchList& order = list.IntIndex();
    // Searched by object and not by order, since several entries may share one order. An entry
    // going from 3 to 7 loses exactly its own slot, and the others at 3 stay. The entry is used
    // again right after, so deleting the slot must not free it.
    const int at = order.IndexOfObject(entry);
    if (at >= 0) order.Delete(at);
    order.Add(newOrder, entry);
}

// Gives the entry untyped and null when the reference is unknown. Callers cast it without a check,
// so each list must hold entries of a single class.
TObject* FindDisplayOrderEntry(const TDisplayOrderList& list, const QString& reference) {
    const int at = list.IndexOf(reference);
    return at < 0 ? nullptr : list.GetObject(at);
}

} // namespace

void TDownloadProcessing::ProcessPageMessageHdrs(TRuntimeEventsThread* thread, TObject* holder) {
    GP_WalkHolder<TMessageGroup>(thread, holder, "TRuntimeEventsThread.ProcessPageMessageHdrs",
                                 [&](std::unique_ptr<TMessageGroup> record) {
                                     TDisplayOrderList* target = nullptr;
                                     // A "REQ" group is taken only while paging is available;
                                     // otherwise it fails the second test too and is dropped. An
                                     // "SMS" group does not depend on paging.
                                     if (record->Field4 == QLatin1String("REQ") && FHost->IsPagingAvailable())
                                         target = &FLists.PageMessages;
                                     else if (record->Field4 == QLatin1String("SMS"))
                                         target = &FLists.SMSMessages;
                                     if (!target) return;
                                     auto* header = static_cast<TPageMessage*>(
                                         FindDisplayOrderEntry(*target, record->MessageGroupRef));
                                     std::unique_ptr<TPageMessage> made;
                                     if (!header) {
                                         made = std::make_unique<TPageMessage>();
                                         made->Reference = record->MessageGroupRef;
                                         header = made.get();
                                     }
                                     // Read before the record's value replaces it, as
                                     // FileAtDisplayOrder needs the old order to tell whether a
                                     // known header moved. For a new header the value is not used.
                                     const int32_t oldOrder = header->Number2;
                                     header->Name = record->Field2;
                                     header->Text = record->Field3;
                                     header->Kind = record->Field4;
                                     header->Number1 = record->Field5;
                                     header->Number2 = record->Field6;
                                     // The comparison is exact: "Y" sets the flag, while "y" or an
                                     // empty text clears it.
                                     header->Flag = record->Field8 == QLatin1String("Y");
                                     FileAtDisplayOrder(*target, header->Reference, header, made != nullptr,
                                                        oldOrder, header->Number2);
                                     // Given up only after the filing has returned, when the list
                                     // holds the header. For a known header the pointer is null
                                     // and this does nothing.
                                     made.release();
                                 });
}

// Items are filed under headers that are already in the lists, so the headers have to be processed
// first; an item whose header is not found is dropped.
void TDownloadProcessing::ProcessPageMessageItms(TRuntimeEventsThread* thread, TObject* holder) {
    GP_WalkHolder<TMessageGroupItem>(
        thread, holder, "TRuntimeEventsThread.ProcessPageMessageItms",
        [&](std::unique_ptr<TMessageGroupItem> record) {
            // A header of the SMS list wins over one of the page list with the same reference.
            auto* header = static_cast<TPageMessage*>(
                FindDisplayOrderEntry(FLists.SMSMessages, record->MessageGroupRef));
            if (!header)
                header = static_cast<TPageMessage*>(
                    FindDisplayOrderEntry(FLists.PageMessages, record->MessageGroupRef));
            if (!header) return;
            // Items are looked up within their own header's list, so the same item reference under
            // two headers gives two separate items.
            TDisplayOrderList& items = *header->MessageItems;
            auto* item = static_cast<TPageMessageItem*>(FindDisplayOrderEntry(items, record->ItemRef));
            std::unique_ptr<TPageMessageItem> made;
            if (!item) {
                made = std::make_unique<TPageMessageItem>();
                made->Text1 = record->ItemRef;
                item = made.get();
            }
            // Items are ordered by Number1, whereas their headers are ordered by Number2.
            const int32_t oldOrder = item->Number1;
            item->Message = header;
            item->Number1 = record->Field3;
            item->Number2 = record->Field4;
            item->Text2 = record->Field5;
            item->Text3 = record->Field6;
            item->Flag = record->Field7 == QLatin1String("Y");
            FileAtDisplayOrder(items, item->Text1, item, made != nullptr, oldOrder, item->Number1);
            made.release();
        });
}

// Builds fresh settings from each record and hands them over complete. No lookup for a known
// vendor is made here; that is left to the store.
void TDownloadProcessing::ProcessSMSVendor(TRuntimeEventsThread* thread, TObject* holder) {
    GP_WalkHolder<TSMSVendor>(thread, holder, "TRuntimeEventsThread.ProcessSMSVendor",
                              [&](std::unique_ptr<TSMSVendor> record) {
                                  TSMSVendorSettings vendor;
                                  // The password travels encrypted with the session key; it is held only as a
                                  // secure string.
                                  QString cipherText;
                                  if (record->PasswordData) {
                                      // What is retrieved has to be given back with Release, so
                                      // the text is used only between the two calls.
                                      IPlainStringPtr plain = record->PasswordData->Retrieve();
                                      // A copy of its own: the release wipes the retrieved text.
                                      const QString retrieved = plain->ToString();
                                      cipherText = QString(retrieved.constData(), retrieved.size());
                                      record->PasswordData->Release(plain);
                                  }
                                  QString password;
                                  FHost->DecryptWithSessionKey(cipherText, record->PasswordIV, password);
                                  vendor.Password = CreateSecureString(password);
                                  vendor.Reference = record->VendorRef;
                                  vendor.Name = record->Field2;
                                  vendor.Method = record->Field3;
                                  vendor.URL = record->Field4;
                                  vendor.Flag = record->Field5 == QLatin1Char('Y');
                                  vendor.UserName = record->Field6;
                                  vendor.ResultMarker = record->Field9;
                                  vendor.MaxCharacters = record->Field10;
                                  vendor.ProfileXML = record->Field8;
                                  GP_Service<ISMSVendorStore>().AddVendorDetails(vendor);
                              });
}

namespace {

// The sort columns that have a secondary index behind them: SecondTextIndex for the company,
// NumberIndex for the number and LabelIndex for the name.
enum TSpeedDialSortColumn : int32_t { sdcCompany = 3, sdcNumber = 5, sdcName = 27 };

bool IsSpeedDialSortColumn(int32_t column) {
    return column == sdcCompany || column == sdcNumber || column == sdcName;
}

// Moves the speed dial to the place of its new key in one secondary index.
void MoveInIndex(TSearchList<TSpeedDial>& index, TSpeedDial* dial, const QString& key) {
    // Searched by object because the callers have already changed the dial's text, so its old key
    // is no longer known here. A dial that is not in the index yet is simply added.
    const int at = index.IndexOfObject(dial);
    if (at >= 0) index.ExtractByIndex(at);
    index.Add(key, dial);
}

} // namespace

// Takes one record to one of three ends: an unknown dial is added, a known one is updated in
// place, and one that belongs to another operator is ignored or removed. An empty owner reference
// counts as shared: with client reference "B", records owned by "B" or by nobody are kept and one
// owned by "A" is not.
void TDownloadProcessing::ApplySpeedDial(std::unique_ptr<TICDSpeedDials> record, int32_t sortColumn) {
    TSpeedDialSortList& list = FLists.SpeedDials;
    IDownloadView& view = GP_Service<IDownloadView>();
    // Another operator's personal speed dial is not the operator's to see.
    const bool othersOwn = !record->OwnerRef.isEmpty() && record->OwnerRef != FHost->ClientReference();
    TSpeedDial* dial = list.Find(record->SpeedDialRef);
    if (!dial) {
        if (othersOwn) return;
        auto made = std::make_unique<TSpeedDial>();
        made->Reference = record->SpeedDialRef;
        made->Owner = record->OwnerRef;
        made->Name = record->Name;
        made->Company = record->Company;
        made->SetNumber(record->Number);
        dial = made.get();
        list.Add(dial->Reference, made.release());
        if (!IsSpeedDialSortColumn(sortColumn)) return;
        // Each index reports the position at which it put the dial. The view is given the one that
        // belongs to the column it sorts by, as the same dial may stand at 2 by name and at 9 by
        // number.
        const int byName = list.LabelIndex->Add(dial->Name, dial);
        const int byCompany = list.SecondTextIndex->Add(dial->Company, dial);
        const int byNumber = list.NumberIndex->Add(dial->Number(), dial);
        view.RefreshSpeedDialRows(sortColumn == sdcCompany  ? byCompany
                                  : sortColumn == sdcNumber ? byNumber
                                                            : byName);
        return;
    }
    dial->Owner = record->OwnerRef;
    // A dial that was visible until now has passed to another operator, so it is taken out of the
    // list. It must not be used after the delete, which is why the method ends here.
    if (othersOwn) {
        list.DeleteSpeedDial(dial->Reference);
        return;
    }
    view.BeginSpeedDialUpdate();
    // Ends the view's update on every way out of the method, also when moving the dial in an index
    // throws; otherwise the begin above would stay without its end.
    struct TEndUpdate {
        IDownloadView& View;
        ~TEndUpdate() { View.EndSpeedDialUpdate(); }
    } endUpdate{view};
    switch (sortColumn) {
    case sdcCompany:
        dial->Name = record->Name;
        dial->SetNumber(record->Number);
        // The dial is moved only when its sort key really changed; with an equal company it keeps
        // its place in the index.
        if (dial->Company != record->Company) {
            dial->Company = record->Company;
            MoveInIndex(*list.SecondTextIndex, dial, dial->Company);
        }
        break;
    case sdcNumber:
        dial->Name = record->Name;
        dial->Company = record->Company;
        if (dial->Number() != record->Number) {
            // The new number is set before the move, since the key for the index is read back from
            // the dial.
            dial->SetNumber(record->Number);
            MoveInIndex(*list.NumberIndex, dial, dial->Number());
        }
        break;
    case sdcName:
        dial->Company = record->Company;
        dial->SetNumber(record->Number);
        // Compared before the name is assigned; afterwards the two would be equal and the dial
        // would stay at its old place.
        if (dial->Name != record->Name) {
            dial->Name = record->Name;
            MoveInIndex(*list.LabelIndex, dial, dial->Name);
        }
        break;
    default:
        break;
    }
}

void TDownloadProcessing::ProcessSpeedDials(TRuntimeEventsThread* thread, TObject* holder) {
    // Read once before the walk, so that every record of the holder is filed by the same column.
    const int32_t sortColumn = GP_Service<IDownloadView>().SpeedDialSortColumn();
    GP_WalkHolder<TICDSpeedDials>(
        thread, holder, "TRuntimeEventsThread.ProcessSpeedDials",
        [&](std::unique_ptr<TICDSpeedDials> record) { ApplySpeedDial(std::move(record), sortColumn); });
}

// Known keywords take their new texts in place and new ones are added. The lists are redrawn once
// after the walk, when the keywords are complete, and a failing redraw is logged without undoing
// them.
void TDownloadProcessing::ProcessImportantNotes(TRuntimeEventsThread* thread, TObject* holder) {
    GP_WalkHolder<TICDNotesKeyword>(
        thread, holder, "TRuntimeEventsThread.ProcessImportantNotes",
        [&](std::unique_ptr<TICDNotesKeyword> record) {
            TImportantNoteKeyword* keyword = FLists.ImportantNoteKeywords.Find(record->KeywordRef);
            std::unique_ptr<TImportantNoteKeyword> made;
            if (!keyword) {
                made = std::make_unique<TImportantNoteKeyword>();
                made->Reference = record->KeywordRef;
                keyword = made.get();
            }
            keyword->Text = record->Field2;
            keyword->Keyword = record->Keyword;
            if (made) FLists.ImportantNoteKeywords.Add(keyword->Reference, made.release());
        });
    // Rows whose notes now match a keyword show it.
    GP_CatchLogContinue("TRuntimeEventsThread.ProcessImportantNotes",
                        [] { GP_Service<IDownloadView>().RedrawImportantNoteLists(); });
}
