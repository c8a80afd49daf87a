/*
 * Joins string lists into delimited text, splits such text back, and looks up name=value entries.
 * Writer and reader share one test for blanks and control characters, so whatever would end an
 * unquoted item on reading gets quoted on writing. No state is kept between calls.
 */
#include "core/DelimitedText.h"

namespace {

// Blanks and control characters, which end an unquoted item.
bool IsBlankOrControl(QChar c) {
    return c.unicode() <= u' ';
}

} // namespace

QString GetDelimitedText(const QStringList& items, QChar delimiter, QChar quote) {
    // An empty list also joins to empty text, so a single empty item needs the quotes to survive
    // splitting.
    if (items.size() == 1 && items.front().isEmpty()) return QString(2, quote);
    QString result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& item = items[i];
        bool needsQuotes = false;
        for (QChar c : item) {
            if (IsBlankOrControl(c) || c == delimiter || c == quote) {
                needsQuotes = true;
                break;
            }
        }
        if (i > 0) result += delimiter;
        if (!needsQuotes) {
            result += item;
            continue;
        }
        result += quote;
        for (QChar c : item) {
            result += c;
            if (c == quote) result += quote;
        }
        result += quote;
    }
    return result;
}

QStringList SplitDelimitedText(const QString& text, QChar delimiter, QChar quote) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        while (p < n && IsBlankOrControl(text[p]))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (text[p] == quote) {
            ++p;
            while (p < n) {
                if (text[p] == quote) {
                    if (p + 1 < n && text[p + 1] == quote) {
                        item += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const qsizetype start = p;
            // A quote inside an unquoted item is plain text: ab"c stays one item. A delimiter
            // right at the start gives an empty item, so a,,b yields a, an empty item and b.
            while (p < n && !IsBlankOrControl(text[p]) && text[p] != delimiter)
                ++p;
            item = text.mid(start, p - start);
        }
        items.append(item);
        skipBlanks();
        if (p < n && text[p] == delimiter) {
            // The loop ends with the text, so the empty item after a final delimiter is added
            // here; with a blank after that delimiter none is added.
            if (p + 1 == n) items.append(QString());
            ++p;
            skipBlanks();
        }
    }
    return items;
}

QString NameOfEntry(const QString& entry) {
    const qsizetype at = entry.indexOf(u'=');
    return at < 0 ? QString() : entry.left(at);
}

QString ValueOfEntry(const QString& entry) {
    const qsizetype at = entry.indexOf(u'=');
    return at < 0 ? QString() : entry.mid(at + 1);
}

int IndexOfName(const QStringList& entries, const QString& name) {
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The test for an equals sign keeps an entry without one from matching an empty name,
        // since NameOfEntry returns empty text for it.
        if (entries[i].indexOf(u'=') >= 0 && NameOfEntry(entries[i]).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString ValueOfName(const QStringList& entries, const QString& name) {
    const int index = IndexOfName(entries, name);
    return index < 0 ? QString() : ValueOfEntry(entries[index]);
}
