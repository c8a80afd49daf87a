#pragma once
// Presence trace lines: quoted, comma-separated fields, the first naming class and method. Detail lines
// (status changes, subscription steps) are written only with full logging on.

#include <QString>
#include <QStringList>

#include <initializer_list>

void GP_PresenceTrace(std::initializer_list<QString> fields);
void GP_PresenceDetail(std::initializer_list<QString> fields);
// The same of fields put together at run time.
void GP_PresenceTrace(const QStringList& fields);
void GP_PresenceDetail(const QStringList& fields);
