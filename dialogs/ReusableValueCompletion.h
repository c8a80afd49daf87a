#pragma once
// The earlier values of a predefined contact field offered in its edit box: typing the first letters
// (in any letter case) drops down the values that start with them, and choosing one takes it.
//
// Main thread.

#include <QString>

class QLineEdit;

// The edit offers the field's values when the field is one of the operator's predefined fields, and none
// otherwise; true when it offers values.
bool GP_OfferReusableValues(QLineEdit& edit, const QString& fieldName);
// After a save: the field's non-blank text joins its values (a field that offers none ignores it).
void GP_StoreReusableValue(const QString& fieldName, const QString& text);
