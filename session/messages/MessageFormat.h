#pragma once
// Fills the message table's "%s" and "%d" placeholders (as the translations write them) in order.

#include <QString>

#include <initializer_list>

// Each "%s" or "%d" takes the next argument; "%%" stands for "%"; placeholders without an argument and
// other "%" sequences are kept as they are. Arguments are never scanned for placeholders.
QString GP_FormatMessage(const QString& pattern, std::initializer_list<QString> args);
