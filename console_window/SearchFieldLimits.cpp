#include "console_window/SearchFieldLimits.h"

#include "ct_client/DirectoryRecords.h"
#include "session/model/DisplayColumn.h"

const char* const kNumericSearchCharacters = "[0,1,2,3,4,5,6,7,8,9,(,), ,-,+,.,#,*,?]";

namespace {

// The column of the contact's numbers (not a field of its own).
constexpr uint8_t kNumberColumnType = 5;

} // namespace

TSearchFieldLimits GP_SearchFieldLimits(const TDisplayColumn* column, const QString& contactNumberType) {
    TSearchFieldLimits limits;
    if (!column) return limits;
    if (column->GetColumnType() == kNumberColumnType && contactNumberType == QLatin1String("Numeric"))
        limits.ValidChars = QString::fromLatin1(kNumericSearchCharacters);
    // The contact property record's size (its third field).
    if (const auto* property = dynamic_cast<const TContactProperty*>(column->ContactProperty);
        property && property->Field3 > 0)
        limits.MaxLength = property->Field3;
    return limits;
}
