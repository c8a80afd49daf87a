#pragma once
// The column rules the stored preferences need while they load and save the operator's column sets
// (alternate numbers), served from the window's column catalogue: without them an operator with no stored
// alternate columns would get none at all, and the settings dialog could apply nothing. Main thread.

#include "settings/PreferenceServices.h"

class TWindowPreferenceColumns final : public IPreferenceColumns {
public:
    // Registered for its lifetime unless another (a test's) is there already.
    TWindowPreferenceColumns();
    ~TWindowPreferenceColumns() override;
    TWindowPreferenceColumns(const TWindowPreferenceColumns&) = delete;
    TWindowPreferenceColumns& operator=(const TWindowPreferenceColumns&) = delete;

    void ApplyLine2Defaults(TMultiLineDisplayColumnList& columns, bool filter, int32_t count,
                            int32_t lastNameIndex, const QStringList& names) override;
    QString SplitCamelCaseName(const QString& text) override;
    void ReadXMLDisplayColumns(TXMLMultiLineColumnsType* element, TMultiLineDisplayColumnList& columns,
                               int32_t listKind) override;
    void CopyAvailableDisplayColumns(TMultiLineDisplayColumnList& target,
                                     const TMultiLineDisplayColumnList& source) override;
};

// The settings files are read before the session has its column catalogue, so an operator without stored
// alternate-numbers columns is left with none: once the catalogue exists, the defaults take their place in
// the current user's settings and in the operator's preferences, without counting as the operator's change.
void GP_CatchUpAlternateDefaults();
