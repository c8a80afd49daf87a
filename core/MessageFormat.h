#pragma once
// The message table's texts carry "%s" places (filled in order) and "%%" for a percent sign; QString::arg
// knows neither.

#include <QString>
#include <QStringList>

// The text with each "%s" replaced by the next argument (an empty text once they run out) and "%%" by "%".
QString GP_FormatMessage(const QString& format, const QStringList& arguments);
