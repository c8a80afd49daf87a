// The case-insensitive comparer and the character filter of CommonGenproc.h.

#include "core/CommonGenproc.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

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

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The order of two texts that differ first at two digits, after the same digits and blanks, or of a text
// of digits and blanks that the other continues with digits only: every locale orders digits by their
// value and puts a text before its own continuation, so such texts need no collator (telephone numbers
// and references are mostly made of digits). Sets order and returns true when decided.
bool CompareDigits(QStringView a, QStringView b, int& order) {
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype i = 0;
    for (; i < common; ++i) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[i].unicode();
        if (ca != cb) {
            if (!IsDigit(ca) || !IsDigit(cb)) return false;
            order = ca < cb ? -1 : 1;
            return true;
        }
        if (!IsDigit(ca) && ca != u' ') return false;
    }
    const QStringView rest = a.size() > common ? a.sliced(common) : b.sliced(common);
    for (const QChar c : rest)
        if (!IsDigit(c.unicode())) return false;
    order = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    return true;
}

int CompareText(const QString& a, const QString& b, Qt::CaseSensitivity sensitivity) {
    // Equal texts collate equal in any locale: most look-ups find their own key.
    if (a == b) return 0;
    if (int order = 0; CompareDigits(a, b, order)) return order;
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
