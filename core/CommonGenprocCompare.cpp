// The case-insensitive comparer and the character filter of CommonGenproc.h.

#include "core/CommonGenproc.h"

#include <QCollator>
#include <QLocale>

namespace {

// The comparers' collators, one per thread and case sensitivity: QCollator initialises lazily and is not
// safe to share while it does. They follow a change of the default locale, noticed by comparing it with
// the locale they were set up for. Taking the default locale costs as much as a comparison (a lock and
// two shared counts), so a collation scope looks once at its start and its comparisons do not look again.
struct TCommonCollation {
    QLocale Locale;
    QCollator Collators[2];
    int ScopeDepth = 0;

    TCommonCollation() : Collators{QCollator(Locale), QCollator(Locale)} {
        Collators[0].setCaseSensitivity(Qt::CaseInsensitive);
        Collators[1].setCaseSensitivity(Qt::CaseSensitive);
    }
    void FollowDefaultLocale() {
        if (const QLocale current; Locale != current) {
            Locale = current;
            for (QCollator& collator : Collators) {
                const Qt::CaseSensitivity sensitivity = collator.caseSensitivity();
                collator.setLocale(current);
                collator.setCaseSensitivity(sensitivity);
            }
        }
    }
};

TCommonCollation& CommonCollationOfThread() {
    thread_local TCommonCollation collation;
    return collation;
}

QCollator& CollatorOfDefaultLocale(Qt::CaseSensitivity sensitivity) {
    TCommonCollation& collation = CommonCollationOfThread();
    if (collation.ScopeDepth == 0) collation.FollowDefaultLocale();
    return collation.Collators[sensitivity == Qt::CaseSensitive ? 1 : 0];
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

TCollationScope::TCollationScope() {
    TCommonCollation& collation = CommonCollationOfThread();
    if (collation.ScopeDepth++ == 0) collation.FollowDefaultLocale();
}

TCollationScope::~TCollationScope() {
    --CommonCollationOfThread().ScopeDepth;
}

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
