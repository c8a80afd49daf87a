#pragma once
// After login the console brings up its presence machinery: the CTI server link, which reports the state
// of other people's phones, and the status update thread, which subscribes the rows the operator sees.
// These procedures decide when the two are made, switch presence off and on as the operator's preference
// changes, and find the resource group whose CTI settings apply to the operator or to a contact. The
// link, the engine and the thread themselves belong to the presence subsystem. Main thread only.

#include <QString>

#include <cstdint>
#include <initializer_list>

class TRRGDetails;

// Applies the presence availability: starts what is missing and the engine's sources when available,
// else asks the status update thread to switch presence off.
void GP_UpdateGlobalPresenceStatus();
// Makes the CTI server link and the status update thread when they are allowed and missing; nothing
// before login or during a failover. Safe to call again.
void GP_InitialisePresence();
// One of the sources (TDriverType values) has an active driver.
bool GP_IsAnyPresenceDriverActive(std::initializer_list<int32_t> driverTypes);

// The resource group by priority: the operator's own, the community's, the system's; nullptr when none.
TRRGDetails* GP_GetPriorityBasedRRG();
// Its PKID; empty when none.
QString GP_GetPriorityBasedRRGPKID();
// The group of a PKID (nullptr when unknown); the priority group for an empty one.
TRRGDetails* GP_GetRRGDetails(const QString& pkid);
// The CTI driver serving numbers of the type (1 to 7) in the group (the priority group for nullptr);
// empty without a group, without its sources document or for another type.
QString GP_GetCTIDriver(TRRGDetails* group, int32_t numberType);
// The CTI partitions to search: the group's partition keys joined by ",", else the operator's own
// partitions ("<None>" reads as empty).
QString GP_GetCTIPartitions(TRRGDetails* group);
