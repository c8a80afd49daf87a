#pragma once
// The function keys of the console and the actions bound to them, each shown on a control of the main
// window.

#include "core/Object.h"
#include "session/ui/ConsoleUI.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

enum TFKeyActionType : uint8_t {
    atSelectDirectory,
    atCallsInProgress,
    atCurrentCalls,
    atWaitingCalls,
    atNewDirectoryTab,
    atLateralSearch,
    atQueues,
    atUnavailable,
    atToggleDirGroups,
    atContactDetails,
    atSpeedDial,
};

class TFKey : public TObject {
public:
    TFKey(QString keyName, int32_t virtualKey) : KeyName(std::move(keyName)), VirtualKey(virtualKey) {}
    QString KeyName; // "F2" ...
    int32_t VirtualKey = 0;
};

class TKeysList {
public:
    TFKey* AddKey(const QString& keyName, int32_t virtualKey);
    // The first key with that code; -1 when none.
    int32_t IndexOfVirtualKey(int32_t virtualKey) const;
    void Clear() { Items.clear(); }
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    TFKey* Key(int32_t index) const { return Items.at(static_cast<size_t>(index)).get(); }

    std::vector<std::unique_ptr<TFKey>> Items;
};

class TFKeyAction : public TObject {
public:
    // Shows the key on the control: a label gets "[F5] - name", a panel the action name, a header
    // control's section 1 the action name, a header section "[F8]". No change when it is the same key.
    void SetFunctionKey(TFKey* key);

    TFKeyControl Control;
    TFKey* FunctionKey = nullptr; // not owned
    QString ActionName;
    TFKeyActionType ActionType = atSelectDirectory;
    TFKey* DefaultKey = nullptr; // not owned
};

class TKeysActionList {
public:
    TFKeyAction* AddAction(const QString& actionName, TFKey* key, const TFKeyControl& control,
                           TFKeyActionType actionType);
    // The first action bound to a key with that code; -1 when none.
    int32_t IndexOfVirtualKey(int32_t virtualKey) const;
    // Exact name match; -1 when none.
    int32_t IndexOfAction(const QString& actionName) const;
    void Clear() { Items.clear(); }
    int32_t Count() const { return static_cast<int32_t>(Items.size()); }
    TFKeyAction* Action(int32_t index) const { return Items.at(static_cast<size_t>(index)).get(); }

    std::vector<std::unique_ptr<TFKeyAction>> Items;
};

// The console's default function keys.
class TRegistryObject : public TObject {
public:
    // F2 to F12 (codes 113 to 123) and their default actions; captions go to the main window when it
    // is registered. F10 stays unbound.
    void SetupFunctionKeys();

    TKeysActionList KeysActions;
    TKeysList Keys;
};

extern std::unique_ptr<TRegistryObject> G_RegistryObject;
