#pragma once
// The codes the agent raises through its event sink, one per kind of news it passes on. The sink takes
// the code as a plain integer; these are its values.

#include <cstdint>

enum TICDAgentEventCode : int32_t {
    aeConnection = 1,
    aeConfirmation = 2,
    aeFailure = 3,
    aeLoginLogout = 4,
    aeAgentQueue = 6,
    aeAgentStatus = 7,
    aeQueueInformation = 8,
    aeAgentInformation = 9,
    aeNotReadyReason = 10,
    aeColleague = 11,
    aeColleagueQueue = 12,
    aeWallboard = 13,
    aeAgentForwarding = 14,
    aeUserMessage = 15,
    aeServerInformation = 16,
    aeConfiguration = 17,
    aeDeviceSnapshot = 18,
    aeDeviceCallSnapshot = 19,
    aeBroadcast = 21,
    aeServiceStatus = 25,
    aeRecordChange = 26,
    aeCallInformation = 30,
    aeDeviceMessageSnapshot = 36,
    aeDialPlan = 37,
    aeUserPreferences = 38,
    aeFailover = 39,
    aeSiblingCallInformation = 40,
    aeKeepAlive = 256,
    aeNewConnection = 257, // offered to the screen-pop clients only
    aeSSOHomeRealm = 258,
    aeHandshake = 259,
    aePasswordExpiry = 260,
    aePasswordChange = 261,
};
