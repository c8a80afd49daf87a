#pragma once
// The docking layout of the main window as text: the "sitelist" XML that layout records carry and that
// the main window's docking layer reads and writes. Here it is data: the built-in arrangement, the
// call-history zone that older layouts lack, and plain-text extraction of elements.

#include <QString>

// One line, elements separated by single blanks and followed by one blank: the site
// "ConsoleForm.LMDDockSite1" with call history (auto-hidden), queue list, calls area over the active-calls
// toolbar, directories over held calls over park devices beside speed dials, and the contact side bar.
extern const QString kDefaultDockLayoutXML;
// The call history panel's zone, as added to layouts saved before the panel existed.
extern const QString kCallHistoryZoneXML;

// The part of text from the first "<" tag ">" to the end of the first "</" tag ">" inclusive; empty when
// the text is empty or either is missing. Plain text search: no parsing.
QString GP_ExtractXMLElement(const QString& text, const QString& tag);

// Adds the call history zone as the first child of the first zone of the main dock site, unless the text
// names the call history panel already. True when the text changed; any failure leaves it as it was.
bool InsertCallHistoryPanel(QString& dockXML);
