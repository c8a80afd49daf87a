#pragma once
// What a directory tab's search edit accepts: the Number edit takes only dialling characters and the
// wildcards while numbers are numeric, every other edit any character; each edit is as long as the field
// it searches (40 characters when the column names no field or its field has no length).

#include <QString>

#include <cstdint>

class TDisplayColumn;

struct TSearchFieldLimits {
    QString ValidChars = QStringLiteral("[]"); // "[]": no restriction
    int32_t MaxLength = 40;
};

// The valid characters of the Number search edit while contact numbers are numeric ("?" and "*" are the
// wildcards).
extern const char* const kNumericSearchCharacters;

// contactNumberType: the all-users setting (numbers are "Numeric" or not).
TSearchFieldLimits GP_SearchFieldLimits(const TDisplayColumn* column, const QString& contactNumberType);
