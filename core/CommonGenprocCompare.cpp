// The case-insensitive comparer and the character filter of CommonGenproc.h.

#include "core/CommonGenproc.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <cstring>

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

// Decides the order of two texts without a collator where every locale agrees: equal texts are equal;
// texts that first differ at two digits are ordered by those digits, whatever comes before them (it is
// the same in both, and no locale joins a digit with what precedes it); and a text comes before its own
// continuation by digits. Telephone numbers and the server's references (letters and then digits) are
// mostly decided so. Sets order and returns true when decided.
bool OrderWithoutCollator(QStringView a, QStringView b, int& order) {
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    qsizetype i = 0;
    // Four characters at a time while they agree: references share long heads.
    for (uint64_t x = 0, y = 0; i + 4 <= common; i += 4) {
        std::memcpy(&x, pa + i, sizeof x);
        std::memcpy(&y, pb + i, sizeof y);
        if (x != y) break;
    }
    while (i < common && pa[i] == pb[i])
        ++i;
    if (i < common) {
        if (!IsDigit(pa[i]) || !IsDigit(pb[i])) return false;
        order = pa[i] < pb[i] ? -1 : 1;
        return true;
    }
    const QStringView rest = a.size() > common ? a.sliced(common) : b.sliced(common);
    for (const QChar c : rest)
        if (!IsDigit(c.unicode())) return false;
    order = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    return true;
}

int CompareText(const QString& a, const QString& b, Qt::CaseSensitivity sensitivity) {
    if (int order = 0; OrderWithoutCollator(a, b, order)) return order;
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
