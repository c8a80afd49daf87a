#pragma once
// The agent's properties as plain state, in three parts the agent inherits (protected, so that the record
// handlers and fakes in tests write them by their names): the link, the operator of the login and the
// event being raised. Each part clears what the end of a session clears and nothing else.

#include "core/Object.h"

#include <QString>

#include <cstdint>

struct TICDLinkProperties {
    bool FConnected = false;
    QString FServerName;
    uint16_t FServerPort = 0;
    bool FLoggedIn = false;
    bool FRemoteProcessing = false;

    // The login's end; with connectionFields also the server and Connected.
    void ClearSession(bool connectionFields) {
        if (connectionFields) {
            FServerName.clear();
            FServerPort = 0;
            FConnected = false;
        }
        FLoggedIn = false;
        FRemoteProcessing = false;
    }
};

struct TICDOperatorProperties {
    // Operator (login reply)
    QString FClientReference;
    QString FLoginName;
    QString FExtension;
    QString FDDID;
    QString FMACAddress;
    QString FDeviceDesc;
    QString FPartitionIdentifier;
    QString FPartitionDesc;
    QString FCSSIdentifier;
    QString FCSSDesc;
    int32_t FLine_Index = 0;
    int32_t FExtensionPhoneType = 1;
    QString FFullName;
    QString FRRG_Pkid;
    QString FRole_Pkid;
    QString FCredentialPolicy_Pkid;
    QString FDDI;
    QString FVirtualDDI;
    int32_t FSecurity = 0;
    QString FRemoteAccessNo;
    QString FContact_Unique_Ref;
    QString FWebDirDefaultBranch;
    QString FWebDirDefaultDept;
    QString FWebDirWindowsLogin;
    QString FWebDirExtension;
    int32_t FDefaultForwardNoAnswerDelay = 0;
    int32_t FDeviceConfiguration = 0;
    int32_t FCallDeliveryMode = 0;
    bool FAccountDisable = false;
    // Agent options (login reply)
    bool FICDInd = false;
    bool FHotDeskingInd = false;
    bool FSupervisorInd = false;
    bool FWallboardInd = false;
    bool FWallboardDisableInd = false;
    bool FQueueStatusInd = false;
    bool FSetNotReadyInd = false;
    bool FForwardingChangeInd = false;
    bool FWEBInd = false;
    bool FConsoleInd = false;
    bool FCampaignInd = false;
    bool FMailInd = false;
    bool FVoiceInd = false;
    bool FScriptInd = false;
    bool FDisableCallControl = false;
    bool FBespokeAppInd = false;
    bool FClearHeldCallsInd = false;
    // Credentials
    bool FReset = false;
    int32_t FReasonType = 0;
    int32_t FWarningMessageCount = 0;
    int64_t FTimeLeft = 0;

    // Not the device, partition, calling search space, line, contact, agent options and credential
    // warnings: the next login reply overwrites them.
    void ClearSession() {
        FClientReference.clear();
        FLoginName.clear();
        FExtension.clear();
        FDDID.clear();
        FExtensionPhoneType = 1;
        FReset = false;
        FFullName.clear();
        FRRG_Pkid.clear();
        FRole_Pkid.clear();
        FCredentialPolicy_Pkid.clear();
        FAccountDisable = false;
        FDDI.clear();
        FVirtualDDI.clear();
        FSecurity = 0;
        FRemoteAccessNo.clear();
        FWebDirDefaultBranch.clear();
        FWebDirDefaultDept.clear();
        FWebDirWindowsLogin.clear();
        FWebDirExtension.clear();
        FDeviceConfiguration = 0;
        FCallDeliveryMode = 0;
        FDefaultForwardNoAnswerDelay = 0;
    }
};

struct TICDEventProperties {
    // Last reply
    int32_t FInvokeIdentifier = 0;
    int32_t FReasonCode = 0;
    // The sibling device of the last sibling call information
    QString FSiblingDeviceDDID;
    // Event
    TObject* FEventObject = nullptr;
    int32_t FEventType = 0;
    int32_t FEventStatusCode = 0;
    QString FANRUniqueRef;
    bool FEventIndicator = false;
    QString FEventAgentReference;
    QString FEventQueueReference;
    QString FEventName;
    QString FEventSDDID;
    QString FEventRRG;
    QString FEventUserRRG;
    QString FEventLocation;
    QString FEventExtension;
    QString FEventDDID;
    QString FEventDescription;
    int32_t FEventInstigator = 0;
    int32_t FEventDataState = 0;
    int32_t FEventItemType = 0;
    int32_t FEventPriority = 0;
    QString FEventAgentQueueInternalPhraseReference;
    QString FEventAgentQueueExternalPhraseReference;
    QString FQueueLocationRRG;
    QString FQueueLocationDDID;
    QString FEventUniqueRef;
    QString FEventSecondaryUniqueRef;
    QString FEventTernaryUniqueRef;
    QString FEventFourthUniqueRef;
    bool FEventCompletion_Ind = false;
    int32_t FEventCompletion_Timeout = 0;
    bool FEventCompletion_Required_1 = false;
    bool FEventCompletion_Required_2 = false;
    bool FEventCompletion_Required_3 = false;
    QString FEventCompletion_Group_1;
    QString FEventCompletion_Group_2;
    QString FEventCompletion_Group_3;

    // Not the last reply, the sibling device, the event object, the answer reference, item type, priority,
    // unique references and completion: each event sets the ones it raises.
    void ClearSession() {
        FEventStatusCode = 0;
        FEventType = 0;
        FEventIndicator = false;
        for (QString* text :
             {&FEventAgentReference, &FEventQueueReference, &FEventName, &FEventSDDID, &FEventRRG,
              &FEventUserRRG, &FEventLocation, &FEventExtension, &FEventDDID, &FEventDescription,
              &FEventAgentQueueInternalPhraseReference, &FEventAgentQueueExternalPhraseReference,
              &FQueueLocationRRG, &FQueueLocationDDID})
            text->clear();
        FEventInstigator = 0;
        FEventDataState = 0;
    }
};
