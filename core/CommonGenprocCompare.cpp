// The case-insensitive comparer and the character filter of CommonGenproc.h.

#include "core/CommonGenproc.h"

#include <QCollator>
#include <QLocale>

namespace {

// One collator per thread: QCollator initialises lazily and is not safe to share while it does.
// It follows a change of the default locale, checked against the locale it was last set up for (one
// QLocale held beside it, rather than a copy taken out of the collator on every comparison).
QCollator& IgnoreCaseCollator() {
    struct TCollatorOfLocale {
        QLocale Locale;
        QCollator Collator{Locale};
        TCollatorOfLocale() { Collator.setCaseSensitivity(Qt::CaseInsensitive); }
    };
    thread_local TCollatorOfLocale held;
    if (const QLocale current; held.Locale != current) {
        held.Locale = current;
        held.Collator.setLocale(current);
        held.Collator.setCaseSensitivity(Qt::CaseInsensitive);
    }
    return held.Collator;
}

} // namespace

int GP_CompareTextIgnoreCase(const QString& a, const QString& b) {
    // Equal texts collate equal in any locale: most look-ups find their own key.
    if (a == b) return 0;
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
