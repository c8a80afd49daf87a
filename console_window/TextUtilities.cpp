/*
 * Stateless helpers that test or rewrite strings, count checked list items and read a combo box in
 * a column's letter case. GP_GetFormattedComboText passes its text through GP_ApplyTextCase, which
 * leaves the word-wise case to GP_CapitaliseWords.
 */
#include "console_window/TextUtilities.h"

#include "core/StringConstants.h"
#include "session/model/DisplayColumn.h"

#include <QComboBox>
#include <QListWidget>

bool GP_ValidEmail(const QString& text) {
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    // Only the first "@" is looked at: "a@b" gives 1 < 2 and passes, "a@" gives 1 < 1 and fails,
    // and a text without one gives -1 and fails.
    return at >= 1 && at < text.size() - 1;
}

// Letters do not count: "abc" gives false and "a1" true. Digits outside 0 to 9 are not recognised.
bool GP_IsAlphaNumeric(const QString& text) {
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return true;
    return false;
}

QString GP_StripControlChars(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 32) result += c;
    return result;
}

QString GP_TrimLineBreaks(const QString& text) {
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBreak(text[first]))
        ++first;
    while (last > first && isBreak(text[last - 1]))
        --last;
    // Breaks inside the text stay; a text of nothing but breaks ends with first equal to last and
    // gives an empty string.
    return text.mid(first, last - first);
}

QString GP_CapitaliseWords(const QString& text) {
    // Lowering everything first loses inner capitals: "McKAY-jones" becomes "Mckay-jones".
    QString result = text.toLower();
    for (qsizetype i = 0; i < result.size(); ++i)
        if (i == 0 || result[i - 1] == QLatin1Char(' ')) result[i] = result[i].toUpper();
    return result;
}

QString GP_ApplyTextCase(const QString& text, int32_t textCase) {
    switch (textCase) {
    case tcCapitaliseWords:
        return GP_CapitaliseWords(text);
    case tcFirstCapital:
        return text.left(1).toUpper() + text.mid(1).toLower();
    case tcUpper:
        return text.toUpper();
    case tcLower:
        return text.toLower();
    default:
        return text;
    }
}

int32_t GP_CheckedItemCount(const QListWidget* list) {
    int32_t count = 0;
    if (!list) return count;
    for (int row = 0; row < list->count(); ++row)
        count += list->item(row)->checkState() == Qt::Checked ? 1 : 0;
    return count;
}

bool GP_AnyItemChecked(const QListWidget* list) {
    return GP_CheckedItemCount(list) > 0;
}

QString GP_GetFormattedComboText(const QComboBox* comboBox, const TDisplayColumn* column) {
    if (!comboBox) return {};
    const QString text = comboBox->currentText();
    return column && column->PredefinedCase != tcUnchanged ? GP_ApplyTextCase(text, column->PredefinedCase)
                                                           : text;
}
