/*
 * Parses the mask into tokens, with literals and set ranges folded to lower case, then walks text
 * and tokens side by side. On a mismatch the walk goes back to the latest star and lets it take
 * one more character. Nothing is kept between calls, so each call parses its mask again.
 */
#include "core/MatchesMask.h"

#include <vector>

namespace {

enum TMaskTokenKind : uint8_t { mkLiteral, mkAny, mkStar, mkSet };

struct TMaskToken {
    TMaskTokenKind Kind = mkLiteral;
    QChar Literal;
    bool Negated = false;
    std::vector<std::pair<QChar, QChar>> Ranges; // folded to lower case
};

QChar Fold(QChar c) {
    return c.toLower();
}

std::vector<TMaskToken> Parse(const QString& mask) {
    std::vector<TMaskToken> tokens;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        TMaskToken token;
        if (c == QLatin1Char('*')) {
            // A run of stars matches what one star matches.
            if (!tokens.empty() && tokens.back().Kind == mkStar) continue;
            token.Kind = mkStar;
        } else if (c == QLatin1Char('?')) {
            token.Kind = mkAny;
        } else if (c == QLatin1Char('[') && mask.indexOf(QLatin1Char(']'), i + 1) > i + 1) {
            // The first "]" after the "[" closes the set, but not one that follows at once: in
            // "[]a]" the "[" is a literal.
            const qsizetype close = mask.indexOf(QLatin1Char(']'), i + 1);
            QString set = mask.mid(i + 1, close - i - 1);
            token.Kind = mkSet;
            // A sign standing alone is a member, so "[!]" matches an exclamation mark.
            if (set.size() > 1 && (set.at(0) == QLatin1Char('!') || set.at(0) == QLatin1Char('^'))) {
                token.Negated = true;
                set.remove(0, 1);
            }
            for (qsizetype k = 0; k < set.size(); ++k) {
                QChar low = Fold(set.at(k));
                QChar high = low;
                // A dash makes a range only with a character on both sides: "[a-]" holds "a" and
                // "-".
                if (k + 2 < set.size() && set.at(k + 1) == QLatin1Char('-')) {
                    high = Fold(set.at(k + 2));
                    k += 2;
                }
                if (high < low) std::swap(low, high);
                token.Ranges.emplace_back(low, high);
            }
            i = close;
        } else {
            token.Literal = Fold(c);
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

bool MatchesOne(const TMaskToken& token, QChar c) {
    switch (token.Kind) {
    case mkAny:
        return true;
    case mkSet: {
        const QChar folded = Fold(c);
        bool inSet = false;
        for (const auto& [low, high] : token.Ranges)
            if (folded >= low && folded <= high) inSet = true;
        return inSet != token.Negated;
    }
    case mkLiteral:
        return Fold(c) == token.Literal;
    case mkStar:
        break;
    }
    return false;
}

} // namespace

bool MatchesMask(const QString& text, const QString& mask) {
    const std::vector<TMaskToken> tokens = Parse(mask);
    // Every token but the star matches exactly one character, so the star only needs to remember its
    // last place: linear backtracking, no exponential blow-up on many stars.
    size_t t = 0;
    qsizetype s = 0;
    size_t starToken = SIZE_MAX;
    qsizetype starText = 0;
    while (s < text.size()) {
        if (t < tokens.size() && tokens[t].Kind == mkStar) {
            starToken = t++;
            starText = s;
        } else if (t < tokens.size() && MatchesOne(tokens[t], text.at(s))) {
            ++t;
            ++s;
        } else if (starToken != SIZE_MAX) {
            // For "aab" and "*ab" the star first takes nothing; "b" then fails on the second "a",
            // so the star takes one character and matching resumes at index 1, where "ab" fits.
            t = starToken + 1;
            s = ++starText;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest; any other token left means no match. An empty mask
    // therefore matches only an empty text.
    while (t < tokens.size() && tokens[t].Kind == mkStar)
        ++t;
    return t == tokens.size();
}
