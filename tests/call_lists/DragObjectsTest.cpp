// When a drag starts, where its picture hangs from the mouse, what a dragged contact may be dropped on (each
// target judged once per drag), and where a dragged call may land.

#include "call_lists/DragObjects.h"

#include <gtest/gtest.h>

namespace {

// A table of single changes to one set of facts that does start a drag, so a failing row points at
// the one condition that was misjudged.
TEST(DragStart, StartsOnlyOnceTheMouseLeavesTheAreaWithTheButtonDown) {
    const QRect area = GP_DragStartRect({100, 50}, {4, 4});
    // The area reaches the given distance to each side of the press: 100 - 4 = 96, 50 - 4 = 46,
    // and 2 * 4 = 8 wide and high. A QRect holds its left and top pixels but not left + width, so
    // it covers x 96 to 103 and y 46 to 53.
    EXPECT_EQ(area, QRect(96, 46, 8, 8));
    struct Case {
        const char* Name;
        TDragStartFacts Facts;
        bool Starts;
    };
    // Builds the facts of a drag that should start, then lets the case alter them. Position is set
    // before the change runs, so a case can move the mouse.
    const auto facts = [&](auto change) {
        TDragStartFacts f;
        f.IsDragSource = true;
        f.LeftButtonDown = true;
        f.HasSelection = true;
        f.StartRect = area;
        f.Position = {110, 50};
        change(f);
        return f;
    };
    // The last case relies on (110, 50) lying outside an empty rectangle too: a plain "not inside
    // the area" check would start a drag there, so an empty StartRect has to refuse by itself.
    const Case cases[] = {
        {"outside the area", facts([](TDragStartFacts&) {}), true},
        {"still inside", facts([](TDragStartFacts& f) {
             // The last pixel inside the area, its bottom right corner; one further in either
             // direction is outside.
             f.Position = {103, 53};
         }),
         false},
        {"below the area", facts([](TDragStartFacts& f) {
             // x is still within 96 to 103 and only y has passed 53: leaving in one direction is
             // enough.
             f.Position = {100, 55};
         }),
         true},
        {"a drag runs", facts([](TDragStartFacts& f) { f.Dragging = true; }), false},
        {"another list was pressed", facts([](TDragStartFacts& f) { f.IsDragSource = false; }), false},
        {"button released", facts([](TDragStartFacts& f) { f.LeftButtonDown = false; }), false},
        {"nothing selected", facts([](TDragStartFacts& f) { f.HasSelection = false; }), false},
        {"a tab control needs no row", facts([](TDragStartFacts& f) {
             // The selection is cleared first, which refuses in the case above; IsTabControl alone
             // turns the answer round.
             f.HasSelection = false;
             f.IsTabControl = true;
         }),
         true},
        {"no area after the drag ended", facts([](TDragStartFacts& f) { f.StartRect = QRect(); }), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GP_ShouldStartDrag(c.Facts), c.Starts) << c.Name;
}

// The hot spot is worked out from the start area, not from a separately kept press point, so the
// area must give the press back exactly.
TEST(DragStart, ThePictureHangsWhereTheRowWasPressedMirroredRightToLeft) {
    const QRect item(10, 40, 200, 30);
    const QRect area = GP_DragStartRect({60, 52}, {4, 4});
    // The press at (60, 52) less the item's corner (10, 40) gives (50, 12). The area is QRect(56,
    // 48, 8, 8), whose QRect::center() rounds down to (59, 51), so half the size must be added to
    // its corner instead.
    EXPECT_EQ(GP_DragHotSpot(area, item, false), QPoint(50, 12));
    // Mirrored, the distance is taken from the other edge: 200 - 50 = 150. The height stays 12.
    EXPECT_EQ(GP_DragHotSpot(area, item, true), QPoint(150, 12));
    const TCustomDragControlObjectEX object(dsCurrentCalls, item, area, true, false);
    EXPECT_EQ(object.HotSpot(), QPoint(50, 12));
    // A new drag has been over no tab, and -1 cannot be mistaken for the first tab, which has
    // index 0. Nothing is accepted until a target has been asked.
    EXPECT_EQ(object.TabIndex, -1);
    EXPECT_EQ(object.PreviousTabIndex, -1);
    EXPECT_FALSE(object.Accept);
}

// The steps share one object and build on each other: each expectation depends on the targets
// passed before it, so their order matters.
TEST(DragOver, TabsAreRecordedAndOnlyAnAcceptedOtherTabOpensOnHover) {
    TCustomDragControlObjectEX object(dsDirectory, {}, {}, false, false);
    EXPECT_TRUE(object.DragOverTarget("DirectoryPageControl", true, 2, true));
    EXPECT_EQ(object.TabIndex, 2);
    // The tab went from -1 to 2.
    EXPECT_TRUE(object.TabChanged());
    EXPECT_TRUE(object.HoverSwitchesTab(true, 0));
    EXPECT_FALSE(object.HoverSwitchesTab(true, 2)) << "already the active tab";
    EXPECT_FALSE(object.HoverSwitchesTab(false, 0)) << "not over the tabs";
    // The same tab again, now refused. The previous index becomes 2 as well, so no change is
    // reported, and the refusal replaces the earlier acceptance.
    object.DragOverTarget("DirectoryPageControl", true, 2, false);
    EXPECT_FALSE(object.TabChanged());
    EXPECT_FALSE(object.HoverSwitchesTab(true, 0)) << "a refused tab is not opened";
    // A list between tabs leaves the tab record alone.
    object.DragOverTarget("CurrentCallList", false, 5, true);
    // The 5 passed for the list is ignored as a tab index, while the name of the last target still
    // follows the mouse.
    EXPECT_EQ(object.TabIndex, 2);
    EXPECT_EQ(object.LastTarget, "CurrentCallList");
}

// The rights of an operator who may change groups G1 and G2 but not G3; the contact's numbers 7 and 8 are
// already in G2.
struct RightsProbe {
    bool Publisher = true;
    int Asked = 0;
    // The first two rules hold a pointer to this probe, so it must outlive every object given
    // them, and a later change of Publisher reaches rights handed out earlier.
    TContactDropRights Rights() {
        TContactDropRights rights;
        rights.ConnectedToPublisher = [this] { return Publisher; };
        rights.AmendAllowed = [this](const QString& group) {
            // Counts the questions put to this rule alone; the test uses the count to see whether
            // a verdict was remembered.
            ++Asked;
            return group == "G1" || group == "G2";
        };
        rights.NumberInGroup = [](int32_t number, const QString& group) {
            return group == "G2" && (number == 7 || number == 8);
        };
        return rights;
    }
};

// G1 is the contact's own group. A drop on it is still allowed, since the probe finds neither 7
// nor 8 there; G2 may be amended as well, so only the numbers refuse it.
TEST(ContactDrag, DropsFollowTheGroupRightsAndEachTargetIsJudgedOnce) {
    RightsProbe probe;
    TContactDragObject contact({}, {}, true, false, "G1", "CT1", {7, 8}, probe.Rights());
    const QString g1 = "G1", g2 = "G2", g3 = "G3", g4 = "G4", all = "ALL";
    struct Case {
        const QString* Target;
        bool Allowed;
        const char* Why;
    };
    const Case cases[] = {
        {&g1, true, "a group the operator may change"},
        {&g2, false, "the contact is in that group already"},
        {&g3, false, "a group the operator may not change"},
        {&all, false, "the full directory takes no contacts"},
        {nullptr, true, "off the tabs: removed from its own group G1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contact.CanDrop(c.Target), c.Allowed) << c.Why;
    const int asked = probe.Asked;
    // The second pass must give the same verdicts, refusals included, without raising the count.
    for (const Case& c : cases)
        EXPECT_EQ(contact.CanDrop(c.Target), c.Allowed) << c.Why;
    EXPECT_EQ(probe.Asked, asked) << "asked again for a target already judged";

    // Without the publisher nothing is changed, wherever it lands; a throwing rule refuses.
    probe.Publisher = false;
    // A new object, because the first one has already judged these targets. It has no numbers, so
    // membership of a group cannot be what refuses.
    TContactDragObject offline({}, {}, true, false, "G1", "CT1", {}, probe.Rights());
    EXPECT_FALSE(offline.CanDrop(&g1));
    EXPECT_FALSE(offline.CanDrop(nullptr));
    TContactDropRights throwing = probe.Rights();
    // The copied rules read Publisher through the probe, so setting it after the copy still
    // counts. It must be true here, or the missing publisher would refuse and hide what the
    // throwing rule does.
    probe.Publisher = true;
    throwing.AmendAllowed = [](const QString&) -> bool { throw std::runtime_error("no rights list"); };
    TContactDragObject failing({}, {}, true, false, "G1", "CT1", {}, throwing);
    // The exception must not leave CanDrop: it ends there as a refusal.
    EXPECT_FALSE(failing.CanDrop(&g4));
    // A contact from no group's list (the cross-tab window) can go nowhere.
    TContactDragObject loose({}, {}, true, false, "", "CT1", {}, probe.Rights());
    // The publisher is back and G1 may be changed, so the empty source group is the only thing
    // left to refuse.
    EXPECT_FALSE(loose.CanDrop(&g1));
}

TEST(CallDrop, WhereADraggedCallMayLand) {
    // Starts each case with a selected source row and no other fact set; a case then adds just
    // what its rule needs.
    const auto facts = [](TDragSource source, auto change) {
        TCallDropFacts f;
        f.Source = source;
        f.SourceSelected = true;
        change(f);
        return f;
    };
    const auto same = [](TCallDropFacts&) {};
    struct Case {
        const char* Name;
        // Each case carries the rule it tests, so one table serves four drop targets.
        bool (*Rule)(const TCallDropFacts&);
        TCallDropFacts Facts;
        bool Allowed;
    };
    const Case cases[] = {
        // Onto the active calls: only while the phone is free.
        {"held call taken back", GP_CallDropOnCurrentCallsAllowed, facts(dsCallProgress, same), true},
        {"held call while talking", GP_CallDropOnCurrentCallsAllowed,
         facts(dsCallProgress, [](TCallDropFacts& f) { f.ExtensionHasCurrentCall = true; }), false},
        {"held list without a row", GP_CallDropOnCurrentCallsAllowed,
         facts(dsCallProgress, [](TCallDropFacts& f) { f.SourceSelected = false; }), false},
        {"parked call the operator may take", GP_CallDropOnCurrentCallsAllowed,
         facts(dsParkDevices, [](TCallDropFacts& f) { f.ParkDeviceRetrievable = true; }), true},
        {"free or foreign park device", GP_CallDropOnCurrentCallsAllowed, facts(dsParkDevices, same), false},
        {"contact ringing at a lamp device", GP_CallDropOnCurrentCallsAllowed,
         facts(dsDirectory, [](TCallDropFacts& f) { f.DirectoryRingingDevice = true; }), true},
        {"contact not ringing", GP_CallDropOnCurrentCallsAllowed, facts(dsDirectory, same), false},
        {"own row", GP_CallDropOnCurrentCallsAllowed, facts(dsCurrentCalls, same), false},
        // Onto the held calls: a hold.
        {"talking call held", GP_CallDropOnCallProgressAllowed,
         facts(dsCurrentCalls,
               [](TCallDropFacts& f) {
                   // Both facts are needed: the next two cases leave out one each and are refused.
                   f.CallConnectedOrHeldByMe = true;
                   f.HoldEnabled = true;
               }),
         true},
        {"hold disabled", GP_CallDropOnCallProgressAllowed,
         facts(dsCurrentCalls, [](TCallDropFacts& f) { f.CallConnectedOrHeldByMe = true; }), false},
        {"ringing call", GP_CallDropOnCallProgressAllowed,
         facts(dsCurrentCalls, [](TCallDropFacts& f) { f.HoldEnabled = true; }), false},
        {"held row onto itself", GP_CallDropOnCallProgressAllowed,
         facts(dsCallProgress,
               [](TCallDropFacts& f) {
                   // The same facts as the talking call that may be held; only the source list
                   // differs, and it decides.
                   f.CallConnectedOrHeldByMe = true;
                   f.HoldEnabled = true;
               }),
         false},
        // Onto a directory row: a transfer to the contact.
        {"outbound call to a dialable contact", GP_CallDropOnDirectoryAllowed,
         facts(dsCurrentCalls,
               [](TCallDropFacts& f) {
                   // Being outbound is enough here without the call being held.
                   f.OutboundCall = true;
                   f.RowDialable = true;
               }),
         true},
        {"held call to a dialable contact", GP_CallDropOnDirectoryAllowed,
         facts(dsCurrentCalls,
               [](TCallDropFacts& f) {
                   // Being held by the operator is enough here without the call being outbound.
                   // With neither, as in the inbound case below, the contact's row refuses the
                   // call.
                   f.HeldByMe = true;
                   f.RowDialable = true;
               }),
         true},
        {"inbound talking call", GP_CallDropOnDirectoryAllowed,
         facts(dsCurrentCalls, [](TCallDropFacts& f) { f.RowDialable = true; }), false},
        {"contact without a number", GP_CallDropOnDirectoryAllowed,
         facts(dsCurrentCalls, [](TCallDropFacts& f) { f.OutboundCall = true; }), false},
        {"consultation under way", GP_CallDropOnDirectoryAllowed,
         facts(dsCurrentCalls,
               [](TCallDropFacts& f) {
                   f.OutboundCall = true;
                   f.RowDialable = true;
                   // The one difference from the allowed outbound call.
                   f.LinkedCall = true;
               }),
         false},
        {"call in wrap-up", GP_CallDropOnDirectoryAllowed,
         facts(dsCurrentCalls,
               [](TCallDropFacts& f) {
                   f.HeldByMe = true;
                   f.RowDialable = true;
                   // The one difference from the allowed held call, so this state overrides an
                   // otherwise valid transfer.
                   f.CallStateFour = true;
               }),
         false},
        // Onto a speed dial or call history row: the call goes on to the entry's number.
        {"talking or own held call onto an entry", GP_CallDropOnDialListAllowed,
         facts(dsCurrentCalls,
               [](TCallDropFacts& f) {
                   // This rule asks for a connected or own held call, where the directory rule
                   // asks for an outbound or held one. The two are not interchangeable:
                   // OutboundCall stays unset here and the drop is allowed.
                   f.CallConnectedOrHeldByMe = true;
                   f.RowDialable = true;
               }),
         true},
        {"ringing or another's held call", GP_CallDropOnDialListAllowed,
         facts(dsCurrentCalls, [](TCallDropFacts& f) { f.RowDialable = true; }), false},
        {"consultation under way onto an entry", GP_CallDropOnDialListAllowed,
         facts(dsCurrentCalls,
               [](TCallDropFacts& f) {
                   f.CallConnectedOrHeldByMe = true;
                   f.RowDialable = true;
                   f.LinkedCall = true;
               }),
         false},
        {"data call onto an entry", GP_CallDropOnDialListAllowed,
         facts(dsCurrentCalls,
               [](TCallDropFacts& f) {
                   f.CallConnectedOrHeldByMe = true;
                   f.RowDialable = true;
                   // A linked call and a data call each refuse on their own, with the other facts
                   // as in the allowed case.
                   f.DataCall = true;
               }),
         false},
        {"no entry under the mouse", GP_CallDropOnDialListAllowed,
         facts(dsCurrentCalls, [](TCallDropFacts& f) { f.CallConnectedOrHeldByMe = true; }), false},
        {"held call list onto an entry", GP_CallDropOnDialListAllowed,
         facts(dsCallProgress,
               [](TCallDropFacts& f) {
                   // Facts that allow the drop from the current calls do not allow it from the
                   // held call list.
                   f.CallConnectedOrHeldByMe = true;
                   f.RowDialable = true;
               }),
         false},
    };
    // EXPECT rather than ASSERT, so one wrong verdict does not hide those after it.
    for (const Case& c : cases)
        EXPECT_EQ(c.Rule(c.Facts), c.Allowed) << c.Name;
}

} // namespace
