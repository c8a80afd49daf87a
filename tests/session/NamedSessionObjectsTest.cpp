// Small session objects that hold a rule: the run-order place of a new runtime event, a queue location's
// overflows, a resource group's park devices, the sort of filter search results, the queue list box
// watch, and the hint window's font size.

#include "session/calls/ParkDevices.h"
#include "session/calls/QueuesList.h"
#include "session/contacts/ContactRows.h"
#include "session/download/ContactSearchList.h"
#include "session/download/ResourceGroupsList.h"
#include "session/messages/NotificationHelper.h"
#include "session/threads/RuntimeEventList.h"
#include "session/ui/OverrideFontHint.h"

#include <gtest/gtest.h>

#include <QObject>

namespace {

TEST(TRuntimeEventList, ANewEventGoesAfterEveryEventDueAtTheSameTimeOrEarlier) {
    TRuntimeEventList list;
    EXPECT_EQ(list.IndexForRunTime(100), -1);
    // Queued out of order: the place counts in run order, not in storage order.
    for (int64_t at : {30, 10, 20, 20, 40}) {
        auto item = std::make_unique<TRuntimeEventItem>(retDelayedUserPrefsUpdate, at);
        list.AddEvent(std::move(item));
    }
    struct {
        int64_t At;
        int32_t Expected;
    } const cases[] = {{5, 0}, {10, 1}, {15, 1}, {20, 3}, {25, 3}, {30, 4}, {39, 4}, {40, -1}, {99, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(list.IndexForRunTime(c.At), c.Expected) << c.At;
}

struct CountedOverflow : TICDQueueOverflowDetails {
    CountedOverflow(const QString& key, int32_t value, int& freed) : Freed(freed) {
        OverflowRef = key;
        Field2 = value;
    }
    ~CountedOverflow() override { ++Freed; }
    int& Freed;
};

TEST(TQOverflowList, AKnownKeyReplacesItsRecordAndFreesTheOldOne) {
    int freed = 0;
    {
        TICDQueue location;
        TQOverflowList& list = location.Overflows;
        EXPECT_EQ(list.AddOrReplace(nullptr), -1);
        list.AddOrReplace(std::make_unique<CountedOverflow>("OF2", 1, freed));
        list.AddOrReplace(std::make_unique<CountedOverflow>("OF1", 2, freed));
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_EQ(list.GetKey(0), "OF1");

        EXPECT_EQ(list.AddOrReplace(std::make_unique<CountedOverflow>("OF2", 3, freed)), 1);
        EXPECT_EQ(freed, 1);
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_EQ(list.Find("OF2")->Field2, 3);
        EXPECT_EQ(list.Find("OF1")->Field2, 2);
    }
    EXPECT_EQ(freed, 3); // the queue entry frees the records it holds
}

TParkDevice* NewParkDevice(const QString& ref) {
    auto* device = new TParkDevice;
    device->UniqueRef = ref;
    device->DN = "7" + ref;
    device->DDID = "D" + ref;
    return device;
}

// A group's park devices are the system list's devices: freeing either side leaves the other whole.
TEST(TICDResourceGroup, SharesItsParkDevicesWithTheSystemListAndLeavesNoPointerBehind) {
    TResourceGroupsList groups;
    G_ResourceGroupsList = &groups;
    TCallParkDeviceList system;
    auto* group = new TICDResourceGroup;
    group->ResourceGroupRef = "RES000001";
    groups.Add(group);
    for (const char* ref : {"P1", "P2"}) {
        TParkDevice* device = NewParkDevice(ref);
        system.Add(device);
        group->AddParkDevice(device);
    }
    TParkDevice* first = static_cast<TParkDevice*>(system.FindByUniqueRef("P1"));
    EXPECT_EQ(first->ResourceGroup, group);
    EXPECT_EQ(group->ParkDevices->FindParkDevice("P1"), first);
    EXPECT_EQ(group->ParkDevices->FindDevice("DP2"), system.FindByUniqueRef("P2"));

    // A freed device leaves its group's list.
    delete system.ExtractItem("P2");
    EXPECT_EQ(group->ParkDevices->GetCount(), 1);
    EXPECT_EQ(group->ParkDevices->FindDevice("DP2"), nullptr);

    // A freed group is no longer the current one, and its devices forget it.
    groups.CurrentGroup = group;
    groups.Delete(groups.IndexOf("RES000001"));
    EXPECT_EQ(groups.CurrentGroup, nullptr);
    EXPECT_EQ(first->ResourceGroup, nullptr);
    EXPECT_EQ(first->GroupParkDevices, nullptr);
    EXPECT_EQ(system.GetCount(), 1);
    G_ResourceGroupsList = nullptr;
}

TEST(TFilterSearchList, SortsARangeByTheContactsCurrentKeys) {
    TFilterSearchList list;
    list.SetSearchType("String Search");
    std::vector<std::unique_ptr<TContactRepository>> rows;
    // Filed under stale keys; the names changed since.
    const char* const names[][2] = {{"k0", "zed"},  {"k1", "Bob"}, {"k2", "amy"},
                                    {"k3", "Carl"}, {"k4", "bob"}, {"k5", "Al"}};
    for (const auto& [key, name] : names) {
        rows.push_back(std::make_unique<TContactRepository>(key));
        rows.back()->SetField(cfLastName, name);
        list.Add(key, rows.back().get());
    }
    list.QuickSort(1, 1, 4); // the last-name column, entries 1 to 4 only
    QStringList keys;
    for (int i = 0; i < list.GetCount(); ++i)
        keys << list.GetKey(i);
    EXPECT_EQ(keys.join(","), "k0,amy,Bob,bob,Carl,k5");
    EXPECT_EQ(list.GetObject(2), rows[1].get()); // equal keys keep their order
    EXPECT_EQ(list.GetObject(3), rows[4].get());

    TFilterSearchList::QuickSort(list, 1, 0, 99);
    keys.clear();
    for (int i = 0; i < list.GetCount(); ++i)
        keys << list.GetKey(i);
    EXPECT_EQ(keys.join(","), "Al,amy,Bob,bob,Carl,zed");
    EXPECT_EQ(list.IndexOf("carl"), 4); // searchable again under the comparer
    list.QuickSort(1, 3, 3);            // a single entry or an empty range: nothing to do
    list.QuickSort(1, 4, 2);
    EXPECT_EQ(list.GetKey(5), "zed");
}

class NullListBox : public IQueueListBox {
public:
    int32_t Count() const override { return 0; }
    void AddItem(const QString&, TQueueObject*) override {}
    void DeleteItem(int32_t) override {}
    int32_t IndexOfObject(const TQueueObject*) const override { return -1; }
    TQueueObject* ObjectAt(int32_t) const override { return nullptr; }
    int32_t ItemIndex() const override { return -1; }
    void SetItemIndex(int32_t) override {}
    bool Visible() const override { return true; }
    void InvalidateRow(int32_t) override {}
    void Click() override {}
};

TEST(TQueuesList, ForgetsItsListBoxWhenTheControlIsDestroyed) {
    NullListBox box;
    TQueuesList queues(&box);
    auto* control = new QObject;
    auto* other = new QObject;
    queues.WatchListBox(control);
    delete other;
    EXPECT_EQ(queues.ListBox, &box);
    delete control;
    EXPECT_EQ(queues.ListBox, nullptr);

    // A helper that goes first stops listening.
    auto* watched = new QObject;
    int notified = 0;
    {
        TNotificationHelper helper;
        helper.OnNotification = [&](QObject*, TOperation) { ++notified; };
        helper.FreeNotification(watched);
    }
    delete watched;
    EXPECT_EQ(notified, 0);
}

class RecordingHint : public TOverrideFontHint {
public:
    QStringList Calls;

protected:
    int32_t ScreenHintFontSize() const override { return 9; }
    void SetCanvasFontSize(int32_t size) override { Calls << QStringLiteral("Size(%1)").arg(size); }
    void DoActivateHint(const QRect&, const QString& text) override { Calls << "Activate(" + text + ")"; }
    QRect DoCalcHintRect(int32_t maxWidth, const QString&) override {
        Calls << QStringLiteral("Calc(%1)").arg(maxWidth);
        return QRect(0, 0, maxWidth, 10);
    }
};

// The main window's font as the hint asks it: a size while the window is there.
class FakeMainWindowFont : public IMainWindowFont {
public:
    std::optional<int32_t> FontSize() override { return Size; }
    std::optional<int32_t> Size;
};

TEST(TOverrideFontHint, TakesTheMainWindowsFontSizeOrTheScreensBeforeShowingOrMeasuring) {
    RecordingHint hint;
    hint.ActivateHint(QRect(), "a");
    FakeMainWindowFont mainWindow;
    mainWindow.Size = 14;
    {
        TScopedService<IMainWindowFont> registered(&mainWindow);
        EXPECT_EQ(hint.CalcHintRect(200, "b").width(), 200);
        mainWindow.Size.reset();
        hint.ActivateHint(QRect(), "c");
    }
    EXPECT_EQ(hint.Calls.join(" "), "Size(9) Activate(a) Size(14) Calc(200) Size(9) Activate(c)");
}

} // namespace
