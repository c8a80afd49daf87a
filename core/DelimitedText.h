#pragma once
// Delimited text and name=value entries of a string list, with the quoting and splitting rules that the
// call data of other consoles uses, so that lists written there read back here byte for byte.

#include <QString>
#include <QStringList>

// The items joined by the delimiter. An item holding a blank, a control character, the delimiter or the
// quote is enclosed in quotes with each inner quote doubled; a list of one empty item gives two quotes.
QString GetDelimitedText(const QStringList& items, QChar delimiter = u',', QChar quote = u'"');

// The reverse: items are separated by the delimiter or, outside quotes, by blanks and control characters
// (blanks next to a delimiter make no extra item); a delimiter at the very end adds an empty item. A
// quoted item keeps its delimiters and blanks, a doubled quote inside it stands for one, and an
// unterminated quote runs to the end of the text.
QStringList SplitDelimitedText(const QString& text, QChar delimiter = u',', QChar quote = u'"');

// "name=value": the text before the first "=", and the text after it; both empty without "=".
QString NameOfEntry(const QString& entry);
QString ValueOfEntry(const QString& entry);
// Index of the first entry whose name equals name ignoring case, -1 when none.
int IndexOfName(const QStringList& entries, const QString& name);
// The value of that entry, empty when none.
QString ValueOfName(const QStringList& entries, const QString& name);
