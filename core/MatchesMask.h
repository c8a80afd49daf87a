#pragma once
// File-mask matching of a text: "*" matches any run of characters, "?" exactly one, "[set]" one character
// of the set (ranges "a-z", "!" or "^" first to negate); everything else matches itself, letters ignoring
// case. The mask is interpreted, never turned into a regular expression, so stored masks cannot change
// what is matched beyond these rules. An unclosed "[" stands for itself.

#include <QString>

bool MatchesMask(const QString& text, const QString& mask);
