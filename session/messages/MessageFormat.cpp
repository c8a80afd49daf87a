/*
 * Fills %s and %d alike with ready-made texts, in order and in one pass, so a % inside an argument
 * is not expanded; surplus arguments are ignored.
 */
#include "session/messages/MessageFormat.h"

QString GP_FormatMessage(const QString& pattern, std::initializer_list<QString> args) {
    QString result;
    result.reserve(pattern.size());
    auto next = args.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            result += c;
            continue;
        }
        const QChar kind = pattern[i + 1];
        if (kind == QLatin1Char('%')) {
            result += c;
            ++i;
        } else if ((kind == QLatin1Char('s') || kind == QLatin1Char('d')) && next != args.end()) {
            result += *next++;
            ++i;
        } else {
            // Unknown kind or no argument left: the % stays and the next turn copies the letter,
            // so "%s-%d" with only "a" gives "a-%d".
            result += c;
        }
    }
    return result;
}
