#pragma once
// The comparison kinds of a filter or personal directory group condition and their texts in the operator's
// language: 0 begins with, 1 is equal to, 2 is greater than or equal to, 3 is less than or equal to,
// 4 contains, 5 ends with.

#include <QString>

#include <cstdint>

class TXMLFilterType;

// The text of a kind, taken modulo 128; any kind but 1 to 5 reads "begins with".
QString FilterTypeToText(int32_t kind);
// The kind whose text equals the text, ignoring case, among 1 to 5 in that order; 0 for any other text.
int32_t TextToFilterType(const QString& text);
// The text of the kind a stored filter item's condition names (trimmed): an unknown or empty condition
// reads "begins with".
QString FilterItemTypeText(TXMLFilterType& item);
