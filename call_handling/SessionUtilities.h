#pragma once
// Procedures that serve the session as a whole rather than one list: the dial plan run over a number, the
// queues' emergency routing, the operator's role in the log, and the names of roles and operators. Main
// thread only.

#include "settings/PreferenceServices.h"

#include <QObject>
#include <QString>

#include <utility>
#include <vector>

namespace platform {
class IClock;
}

class TColleague;
class TICDQueue;
class TLocalCall;
class TRolePermission;

// Asks the CT server to run its dial plan over the number and waits for the reply, which the reply
// handler files in the dial plan record (GP_DialPlan). The record is emptied first, so a reply that never
// comes (the wait is bounded) leaves it empty: the number reads as not internal.
void GP_ProcessDialPlan(const QString& device, const QString& dialPlan, bool inbound,
                        const platform::IClock* clock = nullptr);

// The queue locations that can be switched into or out of emergency routing, each with its display name.
struct TEmergencyQueues {
    std::vector<std::pair<QString, TICDQueue*>> Available;   // in service
    std::vector<std::pair<QString, TICDQueue*>> InEmergency; // in emergency
};
// The operator's console queues whose emergency overflow leads somewhere, by their status.
TEmergencyQueues GP_GetQueuesForEmergency();

// Switches the queue's emergency routing and waits for the server's answer (bounded); true when sent.
bool GP_SetQueueEmergencyMode(const QString& queueRef, bool emergencyOn,
                              const platform::IClock* clock = nullptr);

// Logs the permitted items of one list of the role, and of all three lists of the operator's role.
void GP_LogPermittedRoleItems(const TRolePermission& list);
void GP_LogRolePermissions();

// The operator's call that controls a conference: the first call of the operator's current calls (in
// the order they came) marked as conference controller; with none, the selected current call unless
// noFallback; otherwise nullptr.
TLocalCall* GP_GetConfController(bool noFallback);

// The name of a well-known role; "NOT ASSIGNED!" for none; any other identifier as it is.
QString GP_GetRoleName(const QString& roleId);
// The operator's name; empty for none or an unknown id.
QString GP_GetOperatorName(const TColleague* entry);
QString GP_GetOperatorNameByID(const QString& operatorId);

// The call handling's answers to the preference store: the operator's references, the dial plan's
// internal flag for a number (asked inbound, without a dial plan) and the presence start-up. Registered
// for the object's lifetime.
class TCallHandlingPreferenceServices final : public IPreferenceOperator, public IPreferencePresence {
public:
    TCallHandlingPreferenceServices();
    ~TCallHandlingPreferenceServices() override;
    TCallHandlingPreferenceServices(const TCallHandlingPreferenceServices&) = delete;
    TCallHandlingPreferenceServices& operator=(const TCallHandlingPreferenceServices&) = delete;

    QString ClientReference() override;
    QString EventAgentReference() override;
    QString DialPlanInternal(const QString& number) override;
    // Asked from another thread (the runtime event thread, once the resource groups are processed), the
    // start is handed to the main thread, where the presence server's socket and the status update
    // thread's owner live; dropped once this object is gone.
    void UpdateGlobalPresenceStatus() override;
    bool IsPresenceAvailable() override;

private:
    QObject FContext;
};
