#pragma once
// The procedures that apply the CT server's login and logout results, its passphrase expiry notices, its
// server information and the database rows of its service status to the session. They run on the main
// thread inside the agent event that brought the result, reading the agent's properties.

#include <QString>

#include <cstdint>
#include <functional>

class QDateTime;
class TICDAgent;
class TICDServerInformation;
class TServerConnections;
class TServiceStatus;

QString GetEventInstigator(int32_t value);
QString GetReasonType(int32_t value);

void EVT_Process_Login(TICDAgent& agent, TServerConnections& connections);
void EVT_ContinueLoginProcessing(TICDAgent& agent, TServerConnections& connections);
// timeLeft in minutes; the expiry moment is taken from the process clock's local time.
void EVT_CheckPwdExpiry(int32_t reasonType, int32_t warningMessageCount, int32_t timeLeft);
void EVT_ProcessPasswordExpy(TICDAgent& agent);

// The text EVT_CheckPwdExpiry shows for the reason and time left at now; empty when nothing is shown.
QString PasswordExpiryText(int32_t reasonType, int32_t timeLeft, const QDateTime& now);
