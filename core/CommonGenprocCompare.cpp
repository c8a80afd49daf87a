// The case-insensitive comparer and the character filter of CommonGenproc.h.

#include "core/CommonGenproc.h"

#include <QCollator>
#include <QLocale>

namespace {

// One collator per thread: QCollator initialises lazily and is not safe to share while it does.
// It follows a change of the default locale.
QCollator& IgnoreCaseCollator() {
    thread_local QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const QLocale current;
    if (collator.locale() != current) {
        collator.setLocale(current);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
    }
    return collator;
}

} // namespace

int GP_CompareTextIgnoreCase(const QString& a, const QString& b) {
    try {
        // Punctuation is not ignored: it sorts as symbols.
        const int r = IgnoreCaseCollator().compare(a, b);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    } catch (...) {
        return -1;
    }
}

QString GP_RemoveChars(const QString& text, const QString& chars) {
    if (chars.isEmpty() || text.isEmpty()) return text;
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (!chars.contains(c)) result.append(c);
    return result;
}
