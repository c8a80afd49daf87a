#pragma once
// The statements that read one contact's details from the directory database: its assistant and
// alternates, the whole row of a contact by reference or by extension, its items, numbers and group
// numbers, and a personal group's own contacts. SQL Server's dialect; every value is a bound parameter,
// the property references of assistants and alternates included.

#include <QString>

namespace dbsql {

// Parameter names the statements bind.
inline const QString kContactRef = QStringLiteral("ContactRef");
inline const QString kAltPropertyRef = QStringLiteral("AltPropertyRef");
inline const QString kAsstPropertyRef = QStringLiteral("AsstPropertyRef");
inline const QString kGroupRef = QStringLiteral("DGPRef");
inline const QString kExtension = QStringLiteral("Extension");

// Column 0 the assistant's contact reference (:ContactRef).
QString AssistantStatement();
// Item reference, alternate's contact reference, order; ordered by order (:ContactRef, :AltPropertyRef).
QString AlternatesStatement();
// The contact column list with BLF and the alternates' count, one contact (:ContactRef, :AltPropertyRef).
QString ContactStatement();
// The same, the reference also joined on the group numbers (:ContactRef, :AltPropertyRef).
QString ContactByRefStatement();
// The contact whose extension is the number (:Extension, :AltPropertyRef).
QString ContactByExtensionStatement();
// Item reference, property reference, value, order (:ContactRef).
QString ItemsStatement();
// Number reference, contact, device type, number, source type, RID, technical number, BLF (:ContactRef).
QString NumbersStatement();
// Group number reference, group reference, BLF (:ContactRef).
QString DirGroupNumbersStatement();
// The contacts of one personal group that belong to no other group, assistants and alternates first
// (:DGPRef, :AltPropertyRef, :AsstPropertyRef).
QString ManualContactsStatement();

} // namespace dbsql
