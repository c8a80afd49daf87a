#pragma once
// Small text procedures the whole console uses: e-mail addresses, digits, control characters, line
// breaks, letter case of contact fields, stored column names and the captions of number types; and the
// state of check lists.

#include <QString>

#include <cstdint>

class QComboBox;
class QListWidget;
class TDisplayColumn;

// The letter case of a contact field.
enum TTextCase : int32_t {
    tcUnchanged = 0,
    tcCapitaliseWords = 1, // every word's first letter capital, the rest small
    tcFirstCapital = 2,    // the first letter capital, the rest small
    tcUpper = 3,
    tcLower = 4,
};

// An "@" that is neither the first nor the last character.
bool GP_ValidEmail(const QString& text);
// The text holds at least one digit.
bool GP_IsAlphaNumeric(const QString& text);
// The text without characters below a blank (tabs and line breaks included).
QString GP_StripControlChars(const QString& text);
// The text without its leading and trailing carriage returns and line feeds.
QString GP_TrimLineBreaks(const QString& text);
// Other case values leave the text as it is.
QString GP_ApplyTextCase(const QString& text, int32_t textCase);
// The first character and every character after a blank capital, the rest small; only blanks separate
// words.
QString GP_CapitaliseWords(const QString& text);
// The combo box's text in the letter case of the display column, when one is given.
QString GP_GetFormattedComboText(const QComboBox* comboBox, const TDisplayColumn* column);

// Whether any item of a check list is checked, and how many are; false and 0 without a list.
bool GP_AnyItemChecked(const QListWidget* list);
int32_t GP_CheckedItemCount(const QListWidget* list);
