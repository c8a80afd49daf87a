#pragma once
// Presence trace lines: quoted, comma-separated fields, the first naming class and method. Detail lines
// (status changes, subscription steps) are written only with full logging on.

#include <QString>

#include <initializer_list>

void GP_PresenceTrace(std::initializer_list<QString> fields);
void GP_PresenceDetail(std::initializer_list<QString> fields);
