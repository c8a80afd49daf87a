/*
 * The fixture at the end ties these fakes together: it owns one of each and hands them to scoped
 * services, so the row code under test reaches them through the same interfaces as in the program.
 * The lamp field and window fakes write into one shared CallLog, so a test can check the order of
 * calls across both. Answers come from public members that a test fills in before it asks, and the
 * display services answer without logging. Lifetimes rest on the declaration order of the
 * fixture's members and on TearDown freeing the contacts first.
 */
#pragma once
// The directory's rows with the later subsystems replaced by recording fakes: busy lamp field resources
// that are plain records handed out as opaque pointers, a contact's presence statuses and groups as a
// table, and the window's contact lists and lamp cells as a list of calls. The message table is English,
// the clock stands still and the all-users settings exist.

#include "core/StringConstants.h"
#include "directory/ContactDisplay.h"
#include "directory/ContactRefresh.h"
#include "directory/PhoneBLF.h"
#include "platform/Clock.h"
#include "presence/model/BLFImages.h"
#include "session/contacts/ContactList.h"
#include "session/environment/RRGDetails.h"
#include "session/threads/TimeThread.h"
#include "session/ui/PresenceUI.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelXMLConfig.h"
#include "settings/SessionEnvironment.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace displaytest {

// A busy lamp field resource as the fake lamp field keeps it.
struct FakeResource {
    QString Name;
    TBLFResourceKind Kind = brkOther;
    QString RID;
    bool Active = false;
};

// Records every call as a line; the lines are read and cleared by the test. Thread-safe.
class CallLog {
public:
    void Add(const QString& line) {
        std::lock_guard guard(FLock);
        FLines << line;
    }
    // Reading and clearing happen under one lock, so a line added by another thread lands either
    // in this result or in the next one, and is never lost between the two.
    QStringList Take() {
        std::lock_guard guard(FLock);
        return std::exchange(FLines, {});
    }

private:
    std::mutex FLock;
    QStringList FLines;
};

class FakeBLF : public IDirectoryBLF {
public:
    explicit FakeBLF(CallLog& log) : FLog(log) {}

    // Each call makes a new resource, even for a name already used, and it starts inactive. A test
    // changes it later through Of(), for example Of(handle).Active = true.
    TCustomBLFResource* Make(const QString& name, TBLFResourceKind kind, const QString& rid = {}) {
        FResources.push_back({name, kind, rid, false});
        return Handle(FResources.back());
    }
    // The handle is just the record's address under another type. It must not be dereferenced as a
    // TCustomBLFResource; only Of() turns it back into something readable.
    static TCustomBLFResource* Handle(FakeResource& resource) {
        return reinterpret_cast<TCustomBLFResource*>(&resource);
    }
    // Valid only for a handle that came from Handle(), and not for null. The const is cast away so
    // that one accessor serves both the const queries and tests that change a record.
    static FakeResource& Of(const TCustomBLFResource* resource) {
        return *reinterpret_cast<FakeResource*>(const_cast<TCustomBLFResource*>(resource));
    }
    // The null check lets the logging calls accept a row without a lamp, which is written as
    // "none". The queries below go straight to Of() and need a real handle.
    static QString NameOf(const TCustomBLFResource* resource) {
        return resource ? Of(resource).Name : "none";
    }

    void RegisterRow(TCustomBLFResource* resource, IPhoneRow* row) override {
        FLog.Add("Register(" + NameOf(resource) + ";" + row->NumberRef() + ")");
    }
    void UnregisterRow(TCustomBLFResource* resource, IPhoneRow* row) override {
        FLog.Add("Unregister(" + NameOf(resource) + ";" + row->NumberRef() + ")");
    }
    void ResourceChanged(TCustomBLFResource* resource) override {
        FLog.Add("Changed(" + NameOf(resource) + ")");
    }
    void AutoUpdateResourceID(IPhoneRow* row, TCustomBLFResource* resource) override {
        FLog.Add("AutoUpdateRID(" + row->NumberRef() + ";" + NameOf(resource) + ")");
    }
    TBLFResourceKind Kind(const TCustomBLFResource* resource) override { return Of(resource).Kind; }
    QString RID(const TCustomBLFResource* resource) override { return Of(resource).RID; }
    QString KeyText(const TCustomBLFResource* resource) override { return "key of " + Of(resource).Name; }
    // The number encodes both inputs, so a test can tell which ones reached the lamp field: an
    // on-demand resource with its RID set gives 500 + 1 = 501, any other kind without one gives
    // 400.
    int32_t StateImageIndex(const TCustomBLFResource* resource, bool ridSet) override {
        return (Of(resource).Kind == brkOnDemand ? 500 : 400) + (ridSet ? 1 : 0);
    }
    QString StateText(const TCustomBLFResource* resource, bool ridSet) override {
        return Of(resource).Name + (ridSet ? " state with RID" : " state");
    }
    int32_t MessageImageIndex(const TCustomBLFResource*) override { return biWhisperPageAvailable; }
    QString MessageText(const TCustomBLFResource* resource) override { return Of(resource).Name + " pages"; }
    bool IsActive(const TCustomBLFResource* resource) override { return Of(resource).Active; }
    TCallDeviceSnapShot* CurrentCall(const TCustomBLFResource*) override { return nullptr; }
    // Qt::ISODate writes whole seconds, so times that differ only in milliseconds give the same
    // line.
    void SetNextRefreshTime(TCustomBLFResource* resource, const QDateTime& time) override {
        FLog.Add("NextRefresh(" + NameOf(resource) + ";" + time.toString(Qt::ISODate) + ")");
    }
    // The lookup is logged even when it fails; a number missing from StaticDevices gives null.
    TCustomBLFResource* FindStaticDeviceByDN(const QString& dn) override {
        FLog.Add("FindStaticDevice(" + dn + ")");
        return StaticDevices.value(dn);
    }
    bool CTIServerExists() override { return CTIServer; }
    TCustomBLFResource* FindSubscription(const QString& driver, const QString& deviceId, const QString& dn,
                                         const QString& rid) override {
        // The arguments affect only the log line. Whatever is asked for, the answer is the one
        // Subscription the test has set, null by default.
        FLog.Add("FindSubscription(" + driver + ";" + deviceId + ";" + dn + ";" + rid + ")");
        return Subscription;
    }
    TCustomBLFResource* RRGUnavailableBLF() override { return Unavailable; }

    QMap<QString, TCustomBLFResource*> StaticDevices;
    bool CTIServer = false;
    TCustomBLFResource* Subscription = nullptr;
    TCustomBLFResource* Unavailable = nullptr;

private:
    CallLog& FLog;
    std::deque<FakeResource> FResources; // stable addresses
};

// A presence driver that is usable or not.
class FakeDriver : public IPresenceDriver {
public:
    FakeDriver(int32_t type, bool valid) : FType(type), FValid(valid) {}
    QString Name() const override { return DriverTypeName(FType); }
    int32_t DriverType() const override { return FType; }
    bool IsValid() const override { return FValid; }
    void RemoveRRGAssociation(TRRGDetails*) override {}

private:
    int32_t FType;
    bool FValid;
};

// Only the statuses are guarded by the lock, so they may change while another thread reads them.
// The other tables are plain members and have to be set up before any such thread uses them.
class FakeDisplayServices : public IContactDisplayServices {
public:
    const TRRGDetails* FindRRG(const QString& rrgRef) override {
        auto it = Groups.find(rrgRef);
        return it == Groups.end() ? nullptr : it->second.get();
    }
    const TRRGDetails* PriorityRRG() override { return Priority; }
    // Answers for any reference, known or not, so a group name missing from a column comes from
    // the row code's own check and not from here.
    QString RRGName(const QString& rrgRef) override { return "group " + rrgRef; }
    QString RegionName(const QString& regionRef) override { return "region " + regionRef; }
    // The contact is ignored: all contacts share one status per driver type, and a type that was
    // never set gives a default-constructed view.
    TPresenceStatusView PresenceStatus(const TCustomContactRepository&, int32_t driverType) override {
        std::lock_guard guard(FLock);
        return Statuses.value(driverType);
    }
    QStringList ImportantNoteKeywords() override { return Keywords; }
    // A caption that was not renamed gives a null string, on which the row falls back to its
    // default type text.
    QString NumberColumnText(const QString& caption) override { return RenamedColumns.value(caption); }
    bool HasBLFGroupNumber(const TCustomContactRepository&) override { return BLFGroupNumber; }

    void SetStatus(int32_t driverType, const TPresenceStatusView& status) {
        std::lock_guard guard(FLock);
        Statuses[driverType] = status;
    }
    // A group whose source of that type names the contact by the IDField, with the domain.
    TRRGDetails& AddGroup(const QString& ref) {
        // Adding the same reference again frees the earlier group, so references to it and a
        // Priority pointing at it dangle.
        auto& group = Groups[ref];
        group = std::make_unique<TRRGDetails>();
        return *group;
    }
    FakeDriver* AddDriver(TRRGDetails& group, int32_t type, const QString& idField, const QString& domain,
                          bool valid = true) {
        // A second driver of the same type takes over the group's entry, but the earlier one stays
        // in this list. Pointers to it, such as a group's DefaultDriver, therefore remain valid.
        // DefaultDriver itself is left for the test to set.
        Drivers.push_back(std::make_unique<FakeDriver>(type, valid));
        group.Drivers[type] = Drivers.back().get();
        group.DomainDetails[type].SetIDField(idField);
        group.DomainDetails[type].Domain = domain;
        return Drivers.back().get();
    }

    // Before the groups, which let go of their drivers when they are freed.
    std::vector<std::unique_ptr<FakeDriver>> Drivers;
    std::map<QString, std::unique_ptr<TRRGDetails>> Groups;
    const TRRGDetails* Priority = nullptr;
    QStringList Keywords;
    QMap<QString, QString> RenamedColumns;
    bool BLFGroupNumber = false;

private:
    std::mutex FLock;
    QMap<int32_t, TPresenceStatusView> Statuses;
};

// One object serves both window interfaces, so list repaints and lamp cell repaints appear in the
// log in the order they were made.
class RecordingRowsUI : public IContactRowsUI, public IPresenceUI {
public:
    explicit RecordingRowsUI(CallLog& log) : FLog(log) {}
    bool AllPanelsShown() override { return PanelsShown; }
    void RepaintContactRows(const QString& contactRef, const QString& caption) override {
        // The suffix shows on which thread the repaint arrived: "Repaint(C1;Title)" on the main
        // thread, "Repaint(C1;Title) off main" on any other.
        FLog.Add("Repaint(" + contactRef + ";" + caption + ")" +
                 (platform::IsMainThread() ? "" : " off main"));
    }
    void RemoveAlternateRow(const QString& ownerRef, const QString& itemRef) override {
        FLog.Add("RemoveAlternateRow(" + ownerRef + ";" + itemRef + ")");
    }
    void ShowAlternates(const QString& contactRef) override {
        FLog.Add("ShowAlternates(" + contactRef + ")");
    }
    void PresenceChanged(const QString& contactRef, int32_t driverType) override {
        FLog.Add(QStringLiteral("PresenceChanged(%1;%2)").arg(contactRef).arg(driverType));
    }
    void RepaintBLFCells(const TBLFRepaint& cells) override {
        FLog.Add("RepaintCells(" + cells.ColumnKey + ";" + cells.NumberRefs.join(",") + ")");
    }
    // Atomic, so a test can switch it while another thread is asking.
    std::atomic<bool> PanelsShown{true};

private:
    CallLog& FLog;
};

class FakeEnvironment : public ISessionEnvironment {
public:
    QString ContactDownloadType() const override { return "NATIVE"; }
    bool IsVIOCRole() const override { return VIOC; }
    bool CanViewContacts() const override { return ViewContacts; }
    bool VIOC = false;
    bool ViewContacts = true;
};

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        TQelDefaultAppSettings::Initialise(2);
        Qelcfg = std::make_unique<TQelXMLConfig>();
        platform::SetClock(&Clock);
        GP_SetSessionEnvironment(&Environment);
    }
    void TearDown() override {
        // Must come first: the numbers release their lamps through the services, which are still
        // in place here because the scopes end only with the fixture.
        Rows.clear();
        // The environment and the clock are members of this fixture, so the global pointers to
        // them are cleared before they are destroyed.
        GP_SetSessionEnvironment(nullptr);
        platform::SetClock(nullptr);
        Qelcfg.reset();
        // A global that outlives the fixture; an offset set by one test would otherwise carry over
        // into the next.
        G_TimeChangeOffsetSeconds = 0;
    }

    // An internal or external contact with its first and last name.
    TContactRepository* AddContact(const QString& ref, int32_t type = 2) {
        Rows.push_back(std::make_unique<TContactRepository>(ref));
        Rows.back()->SetContactType(type);
        return Rows.back().get();
    }
    // A number of the contact; its reference is "N" and the number.
    static TPhoneDisplayObject* AddPhone(TCustomContactRepository* contact, int32_t type,
                                         const QString& number, const QString& techNumber = "T1",
                                         const QString& rid = {}) {
        auto phone = std::make_unique<TPhoneDisplayObject>(contact, type);
        phone->SetNumberRef("N" + number);
        phone->SetNumber(number);
        phone->SetRID(rid);
        phone->TechNumber = techNumber;
        // Taken before AddNumber, which receives the owning pointer by name and may empty it. The
        // contact owns the number from then on, so the returned pointer is good only while the
        // number stays in its list.
        TPhoneDisplayObject* raw = phone.get();
        contact->Phones().AddNumber(phone);
        return raw;
    }
    QDateTime Now() const { return Clock.LocalNow(); }

    TStringConstantsForm Messages{nullptr};
    platform::TManualClock Clock;
    CallLog Log;
    FakeBLF BLF{Log};
    FakeDisplayServices Services;
    RecordingRowsUI UI{Log};
    FakeEnvironment Environment;
    // The scopes are declared after the fakes they point to and so are destroyed before them. UI
    // is entered twice, once for each interface it implements.
    TScopedService<IDirectoryBLF> BLFScope{&BLF};
    TScopedService<IContactDisplayServices> ServicesScope{&Services};
    TScopedService<IContactRowsUI> RowsScope{&UI};
    TScopedService<IPresenceUI> CellsScope{&UI};
    TContactScreen Screen;
    // Freed before the services above: a number lets go of its lamp through them.
    std::vector<std::unique_ptr<TContactRepository>> Rows;
};

} // namespace displaytest
