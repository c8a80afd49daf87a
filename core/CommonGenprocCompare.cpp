// The case-insensitive comparer and the character filter of CommonGenproc.h.

#include "core/CommonGenproc.h"

#include <QCollator>
#include <QLocale>

namespace {

// One collator per thread and case sensitivity: QCollator initialises lazily and is not safe to share
// while it does. It follows a change of the default locale, checked against the locale it was last set up
// for (one QLocale held beside it, rather than a copy taken out of the collator on every comparison).
QCollator& CollatorOfDefaultLocale(Qt::CaseSensitivity sensitivity) {
    struct TCollatorOfLocale {
        QLocale Locale;
        QCollator Collator{Locale};
        explicit TCollatorOfLocale(Qt::CaseSensitivity cs) { Collator.setCaseSensitivity(cs); }
    };
    thread_local TCollatorOfLocale held[2] = {TCollatorOfLocale(Qt::CaseInsensitive),
                                              TCollatorOfLocale(Qt::CaseSensitive)};
    TCollatorOfLocale& mine = held[sensitivity == Qt::CaseSensitive ? 1 : 0];
    if (const QLocale current; mine.Locale != current) {
        mine.Locale = current;
        mine.Collator.setLocale(current);
        mine.Collator.setCaseSensitivity(sensitivity);
    }
    return mine.Collator;
}

int CompareText(const QString& a, const QString& b, Qt::CaseSensitivity sensitivity) {
    // Equal texts collate equal in any locale: most look-ups find their own key.
    if (a == b) return 0;
    try {
        // Punctuation is not ignored: it sorts as symbols.
        const int r = CollatorOfDefaultLocale(sensitivity).compare(a, b);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    } catch (...) {
        return -1;
    }
}

} // namespace

int GP_CompareTextIgnoreCase(const QString& a, const QString& b) {
    return CompareText(a, b, Qt::CaseInsensitive);
}

int GP_CompareTextCaseSensitive(const QString& a, const QString& b) {
    return CompareText(a, b, Qt::CaseSensitive);
}

QString GP_RemoveChars(const QString& text, const QString& chars) {
    if (chars.isEmpty() || text.isEmpty()) return text;
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (!chars.contains(c)) result.append(c);
    return result;
}
