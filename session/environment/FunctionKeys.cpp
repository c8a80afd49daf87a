/*
 * Builds the table of function keys and the actions bound to them, and writes each binding on its
 * control in the main window. Keys own the codes, while actions only point at keys, so the key
 * list must not be cleared while actions still use it. A pressed key is looked up by its code in
 * the action list, where the first match wins.
 */
#include "session/environment/FunctionKeys.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "session/messages/SessionLog.h"

std::unique_ptr<TRegistryObject> G_RegistryObject;

TFKey* TKeysList::AddKey(const QString& keyName, int32_t virtualKey) {
    // Each key is allocated on its own, so the returned pointer stays valid when the vector grows;
    // clearing the list ends it.
    Items.push_back(std::make_unique<TFKey>(keyName, virtualKey));
    return Items.back().get();
}

int32_t TKeysList::IndexOfVirtualKey(int32_t virtualKey) const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i]->VirtualKey == virtualKey) return static_cast<int32_t>(i);
    return -1;
}

void TFKeyAction::SetFunctionKey(TFKey* key) {
    if (key == FunctionKey) return;
    GP_CatchLogContinue("TFKeyAction.SetFunctionKey", [&] {
        // Stored before the main window is looked up, so the binding holds without one. A null key
        // unbinds the action and leaves the old caption on the control.
        FunctionKey = key;
        IActionsUI* ui = GP_FindService<IActionsUI>();
        if (!key || !ui) return;
        const QString bracketed = QLatin1Char('[') + key->KeyName + QLatin1Char(']');
        switch (Control.Kind) {
        case fkcLabel:
            ui->SetFunctionKeyCaption(Control, bracketed + QStringLiteral(" - ") + ActionName);
            break;
        case fkcPanel:
            ui->SetFunctionKeyCaption(Control, ActionName);
            break;
        case fkcHeaderControl: {
            // Works on a copy: the caption goes to section 1 whatever section the action names,
            // and Control stays as it was given.
            TFKeyControl section = Control;
            section.Section = 1;
            ui->SetFunctionKeyCaption(section, ActionName);
            break;
        }
        case fkcHeaderSection:
            ui->SetFunctionKeyCaption(Control, bracketed);
            break;
        case fkcNone:
            break;
        }
    });
}

TFKeyAction* TKeysActionList::AddAction(const QString& actionName, TFKey* key, const TFKeyControl& control,
                                        TFKeyActionType actionType) {
    auto action = std::make_unique<TFKeyAction>();
    action->ActionName = actionName;
    action->Control = control;
    action->ActionType = actionType;
    // Name and control must be set by now, because this call builds the caption from them.
    action->SetFunctionKey(key);
    action->DefaultKey = key;
    Items.push_back(std::move(action));
    return Items.back().get();
}

int32_t TKeysActionList::IndexOfVirtualKey(int32_t virtualKey) const {
    // Actions without a key are passed over, so an unbound action never matches.
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i]->FunctionKey && Items[i]->FunctionKey->VirtualKey == virtualKey)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TKeysActionList::IndexOfAction(const QString& actionName) const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i]->ActionName == actionName) return static_cast<int32_t>(i);
    return -1;
}

void TRegistryObject::SetupFunctionKeys() {
    GP_CatchLogContinue("TRegistryObject.SetupFunctionKeys", [&] {
        // The code is 111 plus the key's number: F2 gets 113 and F12 gets 123.
        for (int32_t n = 2; n <= 12; ++n)
            Keys.AddKey(QStringLiteral("F") + QString::number(n), 111 + n);
        // F2 is entry 0, so F5 is entry 3. This holds as long as F2 is the first key in the list.
        auto key = [this](int32_t n) { return Keys.Key(n - 2); };
        const TFKeyControl none;
        // Several actions have no name, so IndexOfAction with an empty text returns the first of
        // them; tell these apart by ActionType.
        KeysActions.AddAction(QString(), key(2), none, atLateralSearch);
        KeysActions.AddAction(QString(), key(3), none, atSelectDirectory);
        KeysActions.AddAction(QString(), key(4), none, atNewDirectoryTab);
        KeysActions.AddAction(strCALLS_IN_PROGRESS_TEXT, key(5),
                              TFKeyControl{fkcPanel, ConsoleComponentName(ccCallProgressCaptionPanel), 0},
                              atCallsInProgress);
        // Ctrl+F5 is a shortcut of the action itself and has no entry in KeysActions, so a lookup
        // by the code of F5 gives calls in progress.
        GP_Service<IActionsUI>().SetActionShortCut(caDisplayCamponCallsAction, QStringLiteral("Ctrl+F5"));
        KeysActions.AddAction(strSPEED_DIAL_TEXT, key(6),
                              TFKeyControl{fkcPanel, ConsoleComponentName(ccSpeedDialCaptionPanel), 0},
                              atSpeedDial);
        KeysActions.AddAction(
            strACTIVE_CALLS_TEXT, key(7),
            TFKeyControl{fkcHeaderControl, ConsoleComponentName(ccActiveCallsHeaderControl), 1},
            atCurrentCalls);
        // Needs no name because a header section shows just the key, here "[F8]" in section 0.
        KeysActions.AddAction(
            QString(), key(8),
            TFKeyControl{fkcHeaderSection, ConsoleComponentName(ccCallListHeaderControl), 0}, atWaitingCalls);
        KeysActions.AddAction(
            strQUEUES_TEXT, key(9),
            TFKeyControl{fkcHeaderControl, ConsoleComponentName(ccQueueListHeaderControl), 1}, atQueues);
        KeysActions.AddAction(QString(), key(11), none, atToggleDirGroups);
        KeysActions.AddAction(QString(), key(12), none, atContactDetails);
    });
}
