/*
 * Holds two fixed tables, one from picture identifiers to action names and one from action names
 * to hint texts, and applies both to the window's actions. GP_ApplyActionImagesAndHints finds each
 * action by name in the registry, sets the hints first and then the icons from the loaded tool-bar
 * pictures. It can be run again after the pictures change, since it only overwrites tool tips,
 * status tips and icons.
 */
#include "console_window/ActionImages.h"

#include "call_lists/AppGraphics.h"
#include "console_window/ConsoleActions.h"

#include <QAction>
#include <QIcon>

#include <array>

namespace {

// clang-format off
constexpr std::array kActionImages = std::to_array<TActionImage>({
    {9, "CallControlAnswerAction"}, {9, "CallControlBLFAnswerAction"}, {9, "QueueCallsAnswerAction"},
    {10, "CallControlClearAction"}, {10, "BLFClearAction"},
    {11, "CallControlTransferAction"},
    {12, "CallControlRetrieveAction"},
    {13, "CallControlToggleAction"},
    {14, "CallControlReEstablishAction"},
    {15, "CallControlHoldWithNotesAction"},
    {16, "CallControlHoldAction"},
    {17, "ContactsPropertiesAction"}, {17, "ContactProperties_CallHistory_Action"},
    {17, "DirectoryContactsPropertiesAction"},
    {18, "CallControlStartConferenceAction"}, {18, "StartConference_CallHistory_Action"},
    {19, "CallControlConferenceAction"},
    {20, "CallControlCamponAction"},
    {21, "CallControlRecordAction"},
    {22, "CallControlParkAction"},
    {233, "CallControlParkWithNotesAction"},
    {23, "PersonalCallParkAction"},
    {234, "CallControlPersonalParkWithNotesAction"},
    {24, "CallControlPageAction"},
    {25, "ContactsNotesAction"}, {25, "HoldDetailsAction"}, {25, "DirectoryContactsNotesAction"},
    {26, "ContactsSendEMailAction"}, {26, "DirectorySendEMailAction"},
    {27, "CallParkViewAllAction"}, {28, "CallParkViewAvailableAction"}, {29, "CallParkViewMyAction"},
    {30, "CallParkViewColleagueAction"},
    {31, "SendSMSAction"}, {31, "SendSMS_CallHistory_Action"}, {31, "DirectorySendSMSAction"},
    {32, "CallControlCallAction"}, {32, "Call_CallHistory_Action"},
    {33, "CallControlConsultAction"}, {33, "Consult_CallHistory_Action"},
    {34, "CallControlTransferToVoicemailAction"}, {34, "DirectoryTransferToVoicemailAction"},
    {35, "INTToggleCallFilterAction"},
    {36, "INTToggleContactsAction"},
    {37, "BlindTransferAction"}, {37, "BlindTransfer_CallHistory_Action"},
    {38, "MuteAction"},
    {39, "viewCalenderAction"},
    {40, "sendInstantMessageAction"}, {40, "DirectorySendInstantMessageAction"},
    {41, "SerialCallAction"}, {41, "SerialCall_CallHistory_Action"}, {41, "ContactsAddToSCAction"},
    {42, "CallControlReEstablishIgnoreAction"},
    {228, "ResetSearchAction"},
    {235, "OperatorUnavailableAction"},
    {236, "QueueUnavailableAction"},
    {237, "EmergencyAction"},
    {238, "DirectoryLateralSearchAction"},
    {239, "RefreshSearchAction"},
    {240, "DirectoryViewAlternateNumbersAction"}, {240, "ContactsViewAlternateNumbersAction"},
    {241, "DirectoryViewAltNosPresenceAction"}, {241, "ContactsViewAltNosPresenceAction"},
    {242, "ContactsDeleteContactAction"},
    {243, "ContactsAddContactAction"},
    {244, "PersonalDirGroupDetailsAction"},
    {245, "NewPersonalDirGroupAction"},
    {246, "DeletePersonalDirGroupAction"},
    {247, "PDGSharingAction"},
    {248, "RemoveContactDirGroupAction"},
});

// The filter toggles are picture-only buttons; their hints start as the unchecked state says, and the
// filter button states change them with the checked state.
constexpr std::array kActionHints = std::to_array<TActionHint>({
    {"CallParkViewAllAction", "Show all park devices"},
    {"DirectoryLateralSearchAction", "Lateral Search"},
    {"ResetSearchAction", "Reset Search"},
    {"RefreshSearchAction", "Refresh Directory"},
    {"INTToggleCallFilterAction", "Display Call Filter Groups"},
    {"INTToggleContactsAction", "Filter Search"},
    {"NewPersonalDirGroupAction", "New Personal Directory Group"},
    {"PersonalDirGroupDetailsAction", "Personal Directory Group Details"},
    {"DeletePersonalDirGroupAction", "Delete Personal Directory Group"},
    {"RemoveContactDirGroupAction", "Remove Contact From Group"},
    {"PDGSharingAction", "Personal Directory Group Sharing"},
});
// clang-format on

} // namespace

// The span looks into a constant table with static lifetime, so callers may keep it. An identifier
// can occur in several entries: 9 serves three answer actions, so a search by identifier must not
// stop at the first match.
std::span<const TActionImage> GP_ActionImages() {
    return kActionImages;
}

// Names are unique in this table. Actions missing from it are not touched by the hint loop, and Qt
// then derives their tool tip from the action's text.
std::span<const TActionHint> GP_ActionHints() {
    return kActionHints;
}

void GP_ApplyActionImagesAndHints(TConsoleActionRegistry& actions) {
    // A name the registry does not know is skipped, so the table may list actions that a window
    // has not created. The names are matched as text: renaming an action without changing its
    // entry here silently loses its hint and picture.
    for (const TActionHint& hint : kActionHints)
        if (QAction* action = actions.Action(hint.Name)) {
            // Shown as tool tip and on the status bar, as the action's caption would be.
            action->setToolTip(QString::fromLatin1(hint.Hint));
            // QAction has no fallback from the status tip to the tool tip, so the text is set on
            // both.
            action->setStatusTip(QString::fromLatin1(hint.Hint));
        }
    // Hints need no pictures and are already set at this point; without a loaded picture set only
    // the icons are left out.
    if (!G_AppGraphics) return;
    for (const TActionImage& image : kActionImages) {
        QAction* action = actions.Action(image.Name);
        // Looked up anew on each run instead of being kept, so a run after a size change picks up
        // the pictures of the new size.
        const QPixmap picture = G_AppGraphics->ImageOf(ilToolbar, image.Id);
        // An identifier without a picture in the list leaves the action's present icon in place,
        // rather than blanking it with an empty one.
        if (action && !picture.isNull()) action->setIcon(QIcon(picture));
    }
}
