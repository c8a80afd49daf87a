/*
 * Translates between comparison kind numbers and their texts in the current language, with "begins
 * with" as the answer for whatever is not recognised.
 */
#include "directory/FilterTypes.h"

#include "core/StringConstants.h"
#include "directory/DirectoryPrefsXML.h"

#include <array>

namespace {

// The texts of kinds 1 to 5, read when asked: the language may have changed.
std::array<const QString*, 5> FilterKindTexts() {
    return {&strIS_EQUAL_TO_TEXT, &strGREATER_THAN_EQUAL_TO_TEXT, &strLESS_THAN_EQUAL_TO_TEXT,
            &strCONTAINS_TEXT, &strENDS_WITH_TEXT};
}

} // namespace

QString FilterTypeToText(int32_t kind) {
    // 129 becomes 1, "is equal to"; 128 becomes 0 and a negative kind stays at zero or below, so
    // both read "begins with".
    const int32_t index = kind % 128;
    if (index >= 1 && index <= 5) return *FilterKindTexts()[static_cast<size_t>(index - 1)];
    return strBEGINS_WITH_TEXT;
}

int32_t TextToFilterType(const QString& text) {
    const auto texts = FilterKindTexts();
    for (size_t i = 0; i < texts.size(); ++i)
        if (text.compare(*texts[i], Qt::CaseInsensitive) == 0) return static_cast<int32_t>(i) + 1;
    return 0;
}

QString FilterItemTypeText(TXMLFilterType& item) {
    return FilterTypeToText(TextToFilterType(item.Condition().trimmed()));
}
