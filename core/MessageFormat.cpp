/*
 * Copies the format in one pass from left to right, so a "%s" inside an inserted argument is not
 * expanded.
 */
#include "core/MessageFormat.h"

QString GP_FormatMessage(const QString& format, const QStringList& arguments) {
    QString result;
    result.reserve(format.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A "%" at the end, or before any other character, is copied as it stands: "5%" stays
        // "5%".
        if (format.at(i) == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar kind = format.at(i + 1);
            if (kind == QLatin1Char('s')) {
                if (next < arguments.size()) result += arguments.at(next);
                ++next;
                ++i;
                continue;
            }
            if (kind == QLatin1Char('%')) {
                result += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        result += format.at(i);
    }
    return result;
}
