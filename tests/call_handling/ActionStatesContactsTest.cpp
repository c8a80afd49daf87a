// The directory's contact and group actions, the presence-source actions and the speed dial menu, worked
// out from the selected contact, number, call and directory tab and the operator's rights.

#include "call_handling/ActionStates.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Values for Status and LinkStatus of the facts. SnapshotCallState in the directory menu test
// counts differently: 3 goes with a ringing phone there and with a held call here, so these
// constants do not fit it.
constexpr int32_t kAlertingCall = 1, kConnectedCall = 2, kHeldCall = 3;

// The result follows the order of names, not that of the state table, so an expected list must
// keep the order of the list passed in. An action outside names goes unnoticed. An action without
// an entry has to count as not enabled, or the closing case with its empty table would fail.
QStringList EnabledAmong(const TActionStates& states, const QStringList& names) {
    QStringList enabled;
    for (const QString& name : names)
        if (states.Enabled(name)) enabled << name;
    return enabled;
}

// The three group actions appear in no expected list of the contact cases, so those rows also
// prove that a selected contact alone does not enable them. Voicemail transfer has to stay first,
// because withVoicemail puts it before the other names and the comparison depends on order.
const QStringList kDirectoryActions = {"DirectoryTransferToVoicemailAction",
                                       "DirectoryContactsPropertiesAction",
                                       "DirectoryContactsNotesAction",
                                       "DirectorySendEMailAction",
                                       "PersonalDirGroupDetailsAction",
                                       "DeletePersonalDirGroupAction",
                                       "PDGSharingAction",
                                       "DirectoryViewAlternateNumbersAction",
                                       "DirectoryViewAltNosPresenceAction",
                                       "DirectorySendSMSAction",
                                       "DirectoryLateralSearchAction"};

// A contact with an e-mail address and several numbers, its internal row selected, while the operator
// talks on one call; the voicemail prefix is set.
TToolButtonFacts ContactWhileTalking() {
    TToolButtonFacts f;
    f.LoggedIn = true;
    // Being visible does not enable an action: PersonalDirGroupDetailsAction is shown here, yet it
    // stays disabled with no group tab set up.
    for (const char* name :
         {"SendSMSAction", "PersonalDirGroupDetailsAction", "DirectoryViewAlternateNumbersAction"})
        f.Visible.insert(name);
    f.HasContact = true;
    f.ContactHasEMail = true;
    f.ContactHasNumbers = true;
    // One alternate number is enough for DirectoryViewAlternateNumbersAction; plainContact sets 0
    // and loses the action.
    f.ContactAlternates = 1;
    f.HasNumberRow = true;
    f.NumberRowIntl = true;
    f.VoicemailPrefixSet = true;
    f.CallSelected = true;
    f.CurrentCallRows = 1;
    f.Status = kConnectedCall;
    f.Directory.LateralSearch = true;
    return f;
}

// The rules for voicemail transfer can be read from the pairs of cases: it takes an internal
// number row, a voicemail prefix, a single current call that is connected or held by the operator,
// and no data item. Losing one of these leaves the seven other contact actions as they were.
TEST(DirectoryContactActionStates, ByContactNumberAndCall) {
    struct DirectoryCase {
        const char* name;
        TToolButtonFacts facts;
        QStringList enabled;
    };
    const QStringList contactActions = {
        "DirectoryContactsPropertiesAction", "DirectoryContactsNotesAction",
        "DirectorySendEMailAction",          "DirectoryViewAlternateNumbersAction",
        "DirectoryViewAltNosPresenceAction", "DirectorySendSMSAction",
        "DirectoryLateralSearchAction"};
    const TToolButtonFacts talking = ContactWhileTalking();
    TToolButtonFacts heldByMe = talking;
    heldByMe.Status = kHeldCall;
    heldByMe.HeldByOperator = true;
    // Only HeldByOperator separates this case from heldByMe. Status is held in both, so the status
    // alone cannot tell who holds the call, and voicemail transfer is expected only when the
    // operator does.
    TToolButtonFacts heldFarEnd = heldByMe;
    heldFarEnd.HeldByOperator = false;
    TToolButtonFacts twoCalls = talking;
    twoCalls.CurrentCallRows = 2;
    TToolButtonFacts dataItem = talking;
    dataItem.DataItem = true;
    TToolButtonFacts mobileRow = talking;
    mobileRow.NumberRowIntl = false;
    TToolButtonFacts noPrefix = talking;
    noPrefix.VoicemailPrefixSet = false;
    TToolButtonFacts noRow = talking;
    noRow.HasNumberRow = false;
    // Four facts change at once and four of the eight actions go: e-mail, alternate numbers, SMS
    // and lateral search. DirectoryViewAltNosPresenceAction stays, as the contact still has
    // numbers.
    TToolButtonFacts plainContact = talking;
    plainContact.ContactHasEMail = false;
    plainContact.ContactAlternates = 0;
    plainContact.Directory.LateralSearch = false;
    plainContact.Visible.remove("SendSMSAction");
    // The presence view of the numbers accepts either source: plainContact has it with numbers and
    // 0 alternates, this contact with 3 alternates and ContactHasNumbers false.
    TToolButtonFacts numbersOnlyByAlternates = plainContact;
    numbersOnlyByAlternates.ContactHasNumbers = false;
    numbersOnlyByAlternates.ContactAlternates = 3;
    TToolButtonFacts nobody = talking;
    nobody.HasContact = false;
    nobody.HasNumberRow = false;
    // Starts from the facts that enable the most, so the empty result can only come from Closing.
    TToolButtonFacts closing = talking;
    closing.Directory.Closing = true;

    const QStringList withVoicemail = QStringList{"DirectoryTransferToVoicemailAction"} + contactActions;
    const std::vector<DirectoryCase> cases = {
        {"internal row while talking", talking, withVoicemail},
        {"internal row while holding the call", heldByMe, withVoicemail},
        {"the far end holds the call", heldFarEnd, contactActions},
        {"two current calls", twoCalls, contactActions},
        {"a data item", dataItem, contactActions},
        {"a mobile number row", mobileRow, contactActions},
        {"no voicemail prefix", noPrefix, contactActions},
        {"no number row", noRow, contactActions},
        {"contact without e-mail, alternates, SMS or lateral search",
         plainContact,
         {"DirectoryTransferToVoicemailAction", "DirectoryContactsPropertiesAction",
          "DirectoryContactsNotesAction", "DirectoryViewAltNosPresenceAction"}},
        {"a contact known only by its alternates",
         numbersOnlyByAlternates,
         {"DirectoryTransferToVoicemailAction", "DirectoryContactsPropertiesAction",
          "DirectoryContactsNotesAction", "DirectoryViewAlternateNumbersAction",
          "DirectoryViewAltNosPresenceAction"}},
        {"no contact", nobody, {}},
        {"closing", closing, {}},
    };
    for (const DirectoryCase& c : cases) {
        const TActionStates states = GP_ComputeDirectoryContactActionStates(c.facts);
        EXPECT_EQ(EnabledAmong(states, kDirectoryActions), c.enabled) << c.name;
        // An empty list of enabled actions would also fit a table that disables everything. This
        // check demands a table without entries, which leaves earlier states alone when it is
        // merged.
        if (c.facts.Directory.Closing) {
            EXPECT_TRUE(states.Actions.empty()) << "nothing changes while closing";
        }
    }
}

// Details need a group tab in front and their action visible. Deleting needs another user's group
// in front, the delete right and the publisher. Sharing needs more than one open tab, the share
// right and someone other than the operator in SharedWith.
TEST(DirectoryContactActionStates, GroupTabsDeletingAndSharing) {
    struct GroupCase {
        const char* name;
        TDirectoryFacts directory;
        bool detailsShown; // PersonalDirGroupDetailsAction is visible
        QStringList enabled;
        // The expected Visible of DeletePDGMenuItem. It is not the enabled state of the delete
        // action: away from the publisher the item is still shown while the action is disabled.
        bool deleteItemShown;
    };
    TDirectoryFacts othersGroup;
    othersGroup.MainTabActive = false;
    othersGroup.OpenTabs = 2;
    othersGroup.TabGroupOfOtherUser = true;
    othersGroup.MayDeleteGroups = true;
    othersGroup.MayShareGroups = true;
    othersGroup.ConnectedToPublisher = true;
    othersGroup.OwnReference = "AG0001";
    othersGroup.SharedWith = {"AG0002"};
    TDirectoryFacts onSubscriber = othersGroup;
    onSubscriber.ConnectedToPublisher = false;
    TDirectoryFacts ownGroup = othersGroup;
    ownGroup.TabGroupOfOtherUser = false;
    TDirectoryFacts noDeleteRight = othersGroup;
    noDeleteRight.MayDeleteGroups = false;
    // The main tab in front takes away details, deleting and the delete item but not sharing,
    // which goes by the number of open tabs and by SharedWith.
    TDirectoryFacts mainTab = othersGroup;
    mainTab.MainTabActive = true;
    // OwnReference is AG0001, so this list names nobody but the operator and sharing is disabled.
    // In sharedWithMany, AG0003 remains beside AG0001 and sharing is enabled.
    TDirectoryFacts sharedWithSelf = ownGroup;
    sharedWithSelf.SharedWith = {"AG0001"};
    // The group's tab is still in front, so details stay enabled; with 1 open tab instead of 2,
    // sharing goes.
    TDirectoryFacts oneTab = ownGroup;
    oneTab.OpenTabs = 1;
    TDirectoryFacts sharedWithMany = ownGroup;
    sharedWithMany.SharedWith = {"AG0001", "AG0003"};
    // Built on sharedWithMany, where sharing is enabled, so the missing right is the sole reason
    // for the different result.
    TDirectoryFacts noShareRight = sharedWithMany;
    noShareRight.MayShareGroups = false;
    TDirectoryFacts sharedWithNobody = ownGroup;
    sharedWithNobody.SharedWith.clear();

    const QStringList groupActions = {"PersonalDirGroupDetailsAction", "DeletePersonalDirGroupAction",
                                      "PDGSharingAction"};
    const std::vector<GroupCase> cases = {
        {"another user's group",
         othersGroup,
         true,
         {"PersonalDirGroupDetailsAction", "DeletePersonalDirGroupAction", "PDGSharingAction"},
         true},
        {"another user's group, details hidden",
         othersGroup,
         false,
         {"DeletePersonalDirGroupAction", "PDGSharingAction"},
         true},
        {"away from the publisher",
         onSubscriber,
         true,
         {"PersonalDirGroupDetailsAction", "PDGSharingAction"},
         true},
        {"the operator's own group",
         ownGroup,
         true,
         {"PersonalDirGroupDetailsAction", "PDGSharingAction"},
         false},
        {"no delete right",
         noDeleteRight,
         true,
         {"PersonalDirGroupDetailsAction", "PDGSharingAction"},
         false},
        {"the main tab", mainTab, true, {"PDGSharingAction"}, false},
        {"shared with the operator alone", sharedWithSelf, true, {"PersonalDirGroupDetailsAction"}, false},
        {"one tab open", oneTab, true, {"PersonalDirGroupDetailsAction"}, false},
        {"shared with several",
         sharedWithMany,
         true,
         {"PersonalDirGroupDetailsAction", "PDGSharingAction"},
         false},
        {"no share right", noShareRight, true, {"PersonalDirGroupDetailsAction"}, false},
        {"shared with nobody", sharedWithNobody, true, {"PersonalDirGroupDetailsAction"}, false},
    };
    for (const GroupCase& c : cases) {
        // Login, contact and call facts keep their defaults, so the outcome rests on the directory
        // facts and the one visible action.
        TToolButtonFacts facts;
        facts.Directory = c.directory;
        if (c.detailsShown) facts.Visible.insert("PersonalDirGroupDetailsAction");
        const TActionStates states = GP_ComputeDirectoryContactActionStates(facts);
        EXPECT_EQ(EnabledAmong(states, groupActions), c.enabled) << c.name;
        // at() throws when the entry is missing, so the table must hold this item in the hidden
        // cases too. Its visibility must also be decided: an empty optional does not equal one
        // that holds false.
        const TActionState& item = states.Actions.at("DeletePDGMenuItem");
        EXPECT_EQ(item.Visible, std::optional<bool>(c.deleteItemShown)) << c.name;
    }
}

// A usable calendar shows two actions, instant messaging three, and a remote or on-site source the
// presence status alone. Being shown and being enabled are separate results: the calendar status
// is shown, for example, but its enabled state is not decided here.
TEST(PresenceActionStates, ShownByTheUsableSources) {
    struct PresenceCase {
        const char* name;
        TPresenceFacts facts;
        QStringList shown;
        QStringList enabled; // of the actions whose enabled state the rules decide
    };
    TPresenceFacts none;
    none.PresenceAvailable = true;
    TPresenceFacts calendar = none;
    calendar.CalendarUsable = true;
    TPresenceFacts imBusy = none;
    imBusy.IMUsable = true;
    imBusy.IMAvailability = 3;
    TPresenceFacts imOnline = imBusy;
    // Availability 2 enables DirectorySendInstantMessageAction and 3 does not, while the action is
    // shown in both cases.
    imOnline.IMAvailability = 2;
    TPresenceFacts remote = none;
    remote.RemoteSourceAllowed = true;
    TPresenceFacts onSite = none;
    onSite.OtherSourceUsable = true;
    // Calendar and instant messages are both usable here, so it is PresenceAvailable alone that
    // hides everything.
    TPresenceFacts unavailable = imOnline;
    unavailable.PresenceAvailable = false;
    unavailable.CalendarUsable = true;

    const std::vector<PresenceCase> cases = {
        {"no usable source", none, {}, {}},
        {"calendar", calendar, {"viewCalenderAction", "StatusCalendarAction"}, {"viewCalenderAction"}},
        {"instant messages, busy",
         imBusy,
         {"StatusPresenceAction", "sendInstantMessageAction", "DirectorySendInstantMessageAction"},
         {}},
        {"instant messages, online",
         imOnline,
         {"StatusPresenceAction", "sendInstantMessageAction", "DirectorySendInstantMessageAction"},
         {"DirectorySendInstantMessageAction"}},
        {"the remote source", remote, {"StatusPresenceAction"}, {}},
        {"an on-site source", onSite, {"StatusPresenceAction"}, {}},
        {"presence not available", unavailable, {}, {}},
    };
    const QStringList actions = {"viewCalenderAction", "StatusCalendarAction", "StatusPresenceAction",
                                 "sendInstantMessageAction", "DirectorySendInstantMessageAction"};
    // The enabled state of the other three actions is not compared, because this table leaves it
    // undecided; the loop below asserts just that.
    const QStringList decided = {"viewCalenderAction", "DirectorySendInstantMessageAction"};
    for (const PresenceCase& c : cases) {
        // The second argument is the closing flag. The last check of this test passes true and
        // expects a table without entries.
        const TActionStates states = GP_ComputePresenceActionStates(c.facts, false);
        QStringList shown;
        for (const QString& name : actions) {
            const TActionState& state = states.Actions.at(name);
            // Dereferencing an empty optional is undefined, so this has to be an ASSERT: it ends
            // the test before the next line reads the value.
            ASSERT_TRUE(state.Visible.has_value()) << c.name << " " << name.toStdString();
            if (*state.Visible) shown << name;
            // Calendar status, presence status and instant messages keep the state the directory menu gave
            // them; without presence the calendar view is only hidden too.
            const bool isDecided = name == "DirectorySendInstantMessageAction" ||
                                   (name == "viewCalenderAction" && c.facts.PresenceAvailable);
            EXPECT_EQ(state.EnabledDecided, isDecided) << c.name << " " << name.toStdString();
        }
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(EnabledAmong(states, decided), c.enabled) << c.name;
    }
    EXPECT_TRUE(GP_ComputePresenceActionStates(imOnline, true).Actions.empty()) << "nothing while closing";
}

// A rule that only shows or hides an action leaves the state an earlier table gave it.
TEST(ActionStatesMerge, ShowingOnlyKeepsTheEnabledStateBeneath) {
    TActionStates menu;
    menu.Set("StatusPresenceAction", true);
    menu.Set("StatusCalendarAction", false);
    TPresenceFacts remote;
    remote.PresenceAvailable = true;
    remote.RemoteSourceAllowed = true;
    // The incoming table carries only a visibility for these two actions: the remote source shows
    // the presence status, and the calendar status is hidden as no calendar is usable. Merge must
    // take that over without copying the undecided enabled state, or StatusPresenceAction would
    // lose the true set above.
    menu.Merge(GP_ComputePresenceActionStates(remote, false));
    EXPECT_TRUE(menu.Enabled("StatusPresenceAction"));
    EXPECT_TRUE(menu.Actions.at("StatusPresenceAction").EnabledDecided);
    EXPECT_EQ(menu.Actions.at("StatusPresenceAction").Visible, std::optional<bool>(true));
    EXPECT_EQ(menu.Actions.at("StatusCalendarAction").Visible, std::optional<bool>(false));

    // On top, a later decision wins; merged into nothing, the entry still only shows or hides.
    TActionStates later;
    later.Set("StatusPresenceAction", false);
    // The reverse case: the incoming entry decides the enabled state but no visibility. The action
    // turns disabled, while Visible keeps the true that came from the presence table.
    menu.Merge(later);
    EXPECT_FALSE(menu.Enabled("StatusPresenceAction"));
    EXPECT_EQ(menu.Actions.at("StatusPresenceAction").Visible, std::optional<bool>(true));
    TActionStates empty;
    empty.Merge(GP_ComputePresenceActionStates(remote, false));
    EXPECT_FALSE(empty.Actions.at("StatusPresenceAction").EnabledDecided);
}

TEST(ToolButtonStates, RunTheDirectoryAndPresenceParts) {
    TToolButtonFacts facts = ContactWhileTalking();
    facts.Presence.PresenceAvailable = true;
    facts.Presence.IMUsable = true;
    facts.Presence.IMAvailability = 2;
    // One table must hold the results of the contact rules (voicemail transfer) and of the
    // presence rules (instant message at availability 2) side by side. The park devices item
    // depends on the login: clearing LoggedIn alone disables it.
    const TActionStates states = GP_ComputeToolButtonStates(facts);
    EXPECT_TRUE(states.Enabled("DirectoryTransferToVoicemailAction"));
    EXPECT_TRUE(states.Enabled("DirectorySendInstantMessageAction"));
    EXPECT_TRUE(states.Enabled("ShowParkDevicesPopupMenuItem"));
    facts.LoggedIn = false;
    EXPECT_FALSE(GP_ComputeToolButtonStates(facts).Enabled("ShowParkDevicesPopupMenuItem"));
}

// While the presence window waits on a running serial call, only the serial call goes on.
TEST(ToolButtonStates, TheSerialCallsPresenceWindowHoldsBackNewCalls) {
    TToolButtonFacts facts = ContactWhileTalking();
    facts.Standalone = true;
    facts.Visible.insert("CallControlParkAction");
    facts.Visible.insert("CallControlPageAction");
    const QStringList starters = {"CallControlHoldAction",
                                  "CallControlParkAction",
                                  "CallControlPageAction",
                                  "CallControlStartConferenceAction",
                                  "CallControlTransferToVoicemailAction",
                                  "CallControlClearAction",
                                  "SerialCallAction"};
    // The run without the window comes first: hold and park must be enabled with these facts,
    // otherwise their absence in the second run would prove nothing.
    const QStringList normal = EnabledAmong(GP_ComputeToolButtonStates(facts), starters);
    EXPECT_TRUE(normal.contains("CallControlHoldAction") && normal.contains("CallControlParkAction"))
        << normal.join(',').toStdString();
    facts.SerialPresenceWindowShowing = true;
    const TActionStates states = GP_ComputeToolButtonStates(facts);
    // Comparing the whole list covers the six other starters as well, not just hold and park.
    EXPECT_EQ(EnabledAmong(states, starters), QStringList({"SerialCallAction"}));
    EXPECT_EQ(states.Indicator, riStop);
}

TEST(SpeedDialMenuStates, ByEntryCallAndRights) {
    struct SpeedDialCase {
        const char* name;
        TSpeedDialMenuFacts facts;
        QStringList enabled;
    };
    // The base is an operator without a call who has a dialable entry selected. The other sets are
    // copied from it directly or through one another, so a change here reaches every row.
    TSpeedDialMenuFacts idle;
    idle.LoggedIn = true;
    idle.SpeedDialFeature = true;
    idle.ConnectedToPublisher = true;
    idle.CanAmend = true;
    idle.EntrySelected = true;
    idle.EntryDialable = true;
    // The blanks around the number are part of the test: consulting expects a match with "2105",
    // so the comparison has to ignore them.
    idle.EntryNumber = " 2105 ";
    // Without a selected entry only adding remains. The loggedOut set builds on this one and keeps
    // adding enabled too.
    TSpeedDialMenuFacts nothingSelected = idle;
    nothingSelected.EntrySelected = false;
    // Adding, editing and deleting need the publisher; calling the entry and sending an SMS do
    // not.
    TSpeedDialMenuFacts onSubscriber = idle;
    onSubscriber.ConnectedToPublisher = false;
    // Clearing CanAmend takes away editing and deleting, and the call as well, while adding and
    // SMS stay.
    TSpeedDialMenuFacts noAmend = idle;
    noAmend.CanAmend = false;
    // With a connected call, CallControlCallAction gives way to consult and blind transfer. Both
    // need a dialable entry, as talkingUndialable shows; SMS does not.
    TSpeedDialMenuFacts talking = idle;
    talking.CurrentCallRows = 1;
    talking.CallSelected = true;
    talking.Status = kConnectedCall;
    TSpeedDialMenuFacts talkingUndialable = talking;
    talkingUndialable.EntryDialable = false;
    // HeldByOperator is not set, so the held status means that the other side holds the call, and
    // consult and blind transfer go.
    TSpeedDialMenuFacts heldByFarEnd = talking;
    heldByFarEnd.Status = kHeldCall;
    // The operator holds the caller and consults the speed-dialled party.
    TSpeedDialMenuFacts consulting = talking;
    consulting.CurrentCallRows = 2;
    consulting.Status = kHeldCall;
    consulting.HeldByOperator = true;
    consulting.HasLink = true;
    consulting.LinkStatus = kConnectedCall;
    consulting.RemoteNumber = "01632960001";
    // Transfer needs the entry's number on the call that is not held. Here the operator holds
    // 01632960001, the link is connected to 2105, and the entry " 2105 " matches it once the
    // blanks are gone. With 2106 in consultingOther nothing matches and transfer is disabled.
    consulting.LinkRemoteNumber = "2105";
    TSpeedDialMenuFacts consultingOther = consulting;
    consultingOther.EntryNumber = "2106";
    // The consultation selected, its held partner the speed-dialled party.
    TSpeedDialMenuFacts onConsultation = consulting;
    onConsultation.Status = kAlertingCall;
    onConsultation.LinkStatus = kHeldCall;
    // The entry's number now sits on the selected, alerting call and the held link carries the
    // outside caller, so the match has to be found in RemoteNumber instead of LinkRemoteNumber.
    onConsultation.RemoteNumber = "2105";
    onConsultation.LinkRemoteNumber = "01632960001";
    // The link's number still matches the entry, but with the link held too there is no live call
    // to the speed-dialled party, and transfer goes.
    TSpeedDialMenuFacts bothHeld = consulting;
    bothHeld.LinkStatus = kHeldCall;
    // An entry without a number to dial never matches a party whose number is unknown.
    TSpeedDialMenuFacts noNumber = consulting;
    // "reception" has no digits and the link's number is cleared, so a comparison of digits alone
    // would find two empty texts equal and offer a transfer.
    noNumber.EntryNumber = "reception";
    noNumber.EntryDialable = false;
    noNumber.LinkRemoteNumber.clear();
    TSpeedDialMenuFacts loggedOut = nothingSelected;
    loggedOut.LoggedIn = false;

    const std::vector<SpeedDialCase> cases = {
        {"idle",
         idle,
         {"AddSpeedAction", "EditSpeedDialAction", "DeleteSpeedDialAction", "CallControlCallAction",
          "SendSMSAction"}},
        {"nothing selected", nothingSelected, {"AddSpeedAction"}},
        {"away from the publisher", onSubscriber, {"CallControlCallAction", "SendSMSAction"}},
        {"speed dials fixed", noAmend, {"AddSpeedAction", "SendSMSAction"}},
        {"talking",
         talking,
         {"AddSpeedAction", "EditSpeedDialAction", "DeleteSpeedDialAction", "SendSMSAction",
          "CallControlConsultAction", "BlindTransferAction"}},
        {"talking, entry not dialable",
         talkingUndialable,
         {"AddSpeedAction", "EditSpeedDialAction", "DeleteSpeedDialAction", "SendSMSAction"}},
        {"the far end holds the call",
         heldByFarEnd,
         {"AddSpeedAction", "EditSpeedDialAction", "DeleteSpeedDialAction", "SendSMSAction"}},
        {"consulting the speed-dialled party",
         consulting,
         {"AddSpeedAction", "EditSpeedDialAction", "DeleteSpeedDialAction", "SendSMSAction",
          "CallControlTransferAction"}},
        {"consulting another party",
         consultingOther,
         {"AddSpeedAction", "EditSpeedDialAction", "DeleteSpeedDialAction", "SendSMSAction"}},
        {"the consultation selected",
         onConsultation,
         {"AddSpeedAction", "EditSpeedDialAction", "DeleteSpeedDialAction", "SendSMSAction",
          "CallControlTransferAction"}},
        {"both calls held",
         bothHeld,
         {"AddSpeedAction", "EditSpeedDialAction", "DeleteSpeedDialAction", "SendSMSAction"}},
        {"an entry without a number",
         noNumber,
         {"AddSpeedAction", "EditSpeedDialAction", "DeleteSpeedDialAction", "SendSMSAction"}},
        {"logged out", loggedOut, {"AddSpeedAction"}},
    };
    const QStringList menu = {
        "AddSpeedAction", "EditSpeedDialAction",      "DeleteSpeedDialAction", "CallControlCallAction",
        "SendSMSAction",  "CallControlConsultAction", "BlindTransferAction",   "CallControlTransferAction"};
    for (const SpeedDialCase& c : cases) {
        const TActionStates states = GP_ComputeSpeedDialMenuStates(c.facts);
        EXPECT_EQ(EnabledAmong(states, menu), c.enabled) << c.name;
        // Visibility of the SMS action follows the login alone: with nothing selected it is shown
        // although it is disabled.
        EXPECT_EQ(states.Actions.at("SendSMSAction").Visible, std::optional<bool>(c.facts.LoggedIn))
            << c.name;
    }
}

} // namespace

namespace {

// A contact whose internal number is selected in the directory, with busy lamp and presence, while the
// operator has no call.
TDirectoryMenuFacts InternalContact() {
    TDirectoryMenuFacts f;
    // Marks all actions of the visibility list as shown, so that a result in the cases below comes
    // from the other facts and not from a hidden item.
    for (const char* name : GP_DirectoryMenuVisibilityActions())
        f.Visible.insert(name);
    f.LoggedIn = true;
    f.ConnectedToPublisher = true;
    f.DeviceFeatureRight = true;
    f.MayAddContacts = true;
    f.DirectoryListShown = true;
    f.HasContact = true;
    f.ContactInternal = true;
    f.ContactHasNumbers = true;
    f.IMStatusCode = 2;
    f.CalendarCanSubscribe = true;
    f.PresenceDriverActive = true;
    f.HasNumberRow = true;
    f.NumberType = 1;
    f.NumberDialable = true;
    f.Number = "2105";
    // The selected number is itself the internal row, so its lamp is entered both here and in
    // InternalRowHasBLF. The mobile cases clear this one and keep the other to reach the fallback.
    f.NumberHasBLF = true;
    f.HasInternalRow = true;
    f.InternalRowIsNumberRow = true;
    f.InternalRowHasBLF = true;
    return f;
}

// Unlike the tests above, this one compares the full set of enabled actions, so an action that the
// rules newly enable fails the rows it touches until their lists name it.
TEST(DirectoryMenuStates, ByContactNumberAndCalls) {
    struct MenuCase {
        const char* name;
        TDirectoryMenuFacts facts;
        QStringList enabled;
    };
    // Shared by the rows with a selected contact, except the one with the serial call's presence
    // window, which keeps only ContactsAddContactAction of the three. Logged out with nothing
    // selected, none of them is left.
    const QStringList always = {"ContactsAddContactAction", "ContactsPropertiesAction",
                                "ContactsNotesAction"};
    const QStringList idleContact =
        always + QStringList{"CallControlCallAction",    "ContactsViewAltNosPresenceAction",
                             "StatusMessagesAction",     "StatusPresenceAction",
                             "sendInstantMessageAction", "viewCalenderAction",
                             "StatusCalendarAction"};
    const TDirectoryMenuFacts idle = InternalContact();
    // Code 3 instead of 2 costs sendInstantMessageAction alone; the presence and calendar entries
    // stay.
    TDirectoryMenuFacts busyIM = idle;
    busyIM.IMStatusCode = 3;
    TDirectoryMenuFacts ringing = idle;
    // This is the state of the contact's phone, not of a call of the operator, who has none here.
    // It adds CallControlBLFAnswerAction to the idle list.
    ringing.SnapshotCallState = 3;
    // A mobile number without a lamp: the internal row's lamp stands in, and without one nothing.
    TDirectoryMenuFacts mobile = idle;
    // StatusMessagesAction needs a lamp. This row has none, but InternalRowHasBLF is still true
    // from the base, so the action stays. The mobileOnly set clears that too and loses just this
    // action.
    mobile.NumberType = 3;
    mobile.NumberHasBLF = false;
    mobile.InternalRowIsNumberRow = false;
    TDirectoryMenuFacts mobileOnly = mobile;
    mobileOnly.HasInternalRow = false;
    mobileOnly.InternalRowHasBLF = false;
    // Devices opened on demand: the number fails the check, the contact's internal row passes it.
    TDirectoryMenuFacts onDemand = mobile;
    onDemand.OnDemandBLF = true;
    onDemand.InternalRowDeviceCheck = true;
    TDirectoryMenuFacts onDemandFails = onDemand;
    // The failed check takes back StatusDeviceAction and StatusCallsAction. StatusMessagesAction
    // stays, since the internal row's lamp is still set.
    onDemandFails.InternalRowDeviceCheck = false;

    TDirectoryMenuFacts talking = idle;
    talking.CurrentCalls = {{kConnectedCall, "01632960001", false, false}};
    talking.CallSelected = true;
    talking.Status = kConnectedCall;
    talking.RemoteHasNumber = true;
    TDirectoryMenuFacts farEndHolds = talking;
    // Only the selected call's Status changes, while its row in CurrentCalls stays connected.
    // Consult and blind transfer go all the same, so it is Status that decides.
    farEndHolds.Status = kHeldCall;
    // The caller is held while the operator already calls the selected number.
    TDirectoryMenuFacts consulting = talking;
    // The second row carries 2105, the number selected in the directory, and that match enables
    // BLFClearAction and the transfer.
    consulting.CurrentCalls = {{kHeldCall, "01632960001", false, false},
                               {kAlertingCall, "2105", true, false}};
    consulting.Status = kHeldCall;
    consulting.HeldByOperator = true;
    consulting.HasLink = true;
    TDirectoryMenuFacts conferencing = consulting;
    // With the link in a conference the transfer goes and consult comes back. BLFClearAction
    // stays, as the row with 2105 is still there.
    conferencing.CurrentCalls[1].LinkInConference = true;
    conferencing.InConference = true;
    TDirectoryMenuFacts callingAnother = consulting;
    // The calls are those of consulting, but no row carries 2106, so clear and transfer go;
    // consult and blind transfer do not come back.
    callingAnother.Number = "2106";
    TDirectoryMenuFacts serialWindow = talking;
    serialWindow.SerialPresenceWindowShowing = true;
    TDirectoryMenuFacts loggedOut;

    // The same as idleContact without CallControlCallAction, 9 actions instead of 10: during a
    // call the number is reached by consult or transfer, which the rows add where they apply.
    const QStringList callContact =
        always +
        QStringList{"ContactsViewAltNosPresenceAction", "StatusMessagesAction", "StatusPresenceAction",
                    "sendInstantMessageAction",         "viewCalenderAction",   "StatusCalendarAction"};
    const std::vector<MenuCase> cases = {
        {"an internal contact, no call", idle, idleContact},
        {"instant messages busy", busyIM,
         [&] {
             // idleContact is const and used by other rows, so the action is removed from a copy.
             QStringList l = idleContact;
             l.removeAll("sendInstantMessageAction");
             return l;
         }()},
        {"its phone rings", ringing, idleContact + QStringList{"CallControlBLFAnswerAction"}},
        {"a mobile number, the internal row's lamp", mobile, idleContact},
        {"a mobile number, no internal row", mobileOnly,
         [&] {
             QStringList l = idleContact;
             l.removeAll("StatusMessagesAction");
             return l;
         }()},
        {"devices on demand through the internal row", onDemand,
         idleContact + QStringList{"StatusDeviceAction", "StatusCallsAction"}},
        {"devices on demand, no row passes", onDemandFails, idleContact},
        {"talking", talking, callContact + QStringList{"CallControlConsultAction", "BlindTransferAction"}},
        {"the far end holds the call", farEndHolds, callContact},
        {"already calling the number", consulting,
         callContact + QStringList{"BLFClearAction", "CallControlTransferAction"}},
        {"calling the number in a conference", conferencing,
         callContact + QStringList{"CallControlConsultAction", "BLFClearAction"}},
        {"calling another number", callingAnother, callContact},
        {"the serial call's presence window", serialWindow, {"ContactsAddContactAction", "SerialCallAction"}},
        {"logged out, nothing selected", loggedOut, {}},
    };
    for (const MenuCase& c : cases) {
        const TActionStates states = GP_ComputeDirectoryMenuStates(c.facts);
        QStringList enabled;
        // Walks the whole table and counts an action only when its enabled state is decided, so
        // entries that are merely shown do not appear. PDGSharingMenuItem is left out of the
        // comparison.
        for (const auto& [name, state] : states.Actions)
            if (state.EnabledDecided && state.Enabled && name != "PDGSharingMenuItem") enabled << name;
        QStringList expected = c.enabled;
        // The names are collected in the table's order, so the expected list is sorted to match.
        // The sort is case sensitive: "sendInstantMessageAction" comes after the names with a
        // capital letter.
        expected.sort();
        EXPECT_EQ(enabled, expected) << c.name;
    }
}

TEST(DirectoryMenuStates, ShownItemsFollowRightsAndLayout) {
    // The three stages change one set of facts in turn, so a later stage keeps what the earlier
    // ones changed.
    TDirectoryMenuFacts facts = InternalContact();
    facts.ParkDevicesShown = true;
    TActionStates states = GP_ComputeDirectoryMenuStates(facts);
    EXPECT_EQ(states.Actions.at("StatusDeviceAction").Visible, std::optional<bool>(true));
    EXPECT_EQ(states.Actions.at("PersonalCallParkPopupMenuItem").Visible, std::optional<bool>(true));
    // The flag is read instead of Enabled(), which gives just true or false and cannot tell an
    // undecided entry from a disabled one.
    EXPECT_FALSE(states.Actions.at("mnuSendSMS").EnabledDecided) << "the menu item is only shown";

    // ParkDevicesShown stays true from the first stage, so hiding PersonalCallParkPopupMenuItem
    // below proves that the layout alone does not show it.
    facts.DeviceFeatureRight = false;
    facts.ContactInternal = false;
    facts.MayAddContacts = false;
    states = GP_ComputeDirectoryMenuStates(facts);
    EXPECT_EQ(states.Actions.at("StatusDeviceAction").Visible, std::optional<bool>(false));
    EXPECT_EQ(states.Actions.at("PersonalCallParkPopupMenuItem").Visible, std::optional<bool>(false));
    EXPECT_EQ(states.Actions.at("ContactsAddContactAction").Visible, std::optional<bool>(false));
    // The action has to be disabled as well as hidden, since visibility alone says nothing about
    // the enabled state.
    EXPECT_FALSE(states.Enabled("ContactsAddContactAction"));

    facts.LoggedIn = false;
    states = GP_ComputeDirectoryMenuStates(facts);
    EXPECT_EQ(states.Actions.at("NewPDGTabSheet").Visible, std::optional<bool>(false));
    EXPECT_FALSE(states.Enabled("NewPersonalDirGroupAction"));
    // A missing entry is not the same as a hidden or disabled one: when the table is merged, the
    // item keeps the state it had before.
    EXPECT_EQ(states.Actions.count("PDGSharingMenuItem"), 0u) << "sharing is left alone while logged out";
}

} // namespace
