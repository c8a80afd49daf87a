#pragma once
// The console's filtering edit (TFilterAlignEdit): a one-line edit that takes only the characters of its
// ValidChars set, typed or pasted, aligns its text, and can insist on a value when the focus leaves it.
// The dial box, the search edits and the number fields of the dialogs are of this kind.

#include <QLineEdit>
#include <QString>

#include <bitset>
#include <functional>

class TFilterAlignEdit : public QLineEdit {
public:
    explicit TFilterAlignEdit(QWidget* parent = nullptr);

    // A bracketed list of characters and ranges, "[0..9,+,(,),-]"; "[]" or empty: every character. A text
    // without the brackets is kept as "Format is invalid" + the text and filters nothing.
    QString ValidChars() const { return FValidChars; }
    void SetValidChars(const QString& value);
    bool RequiredField() const { return FRequiredField; }
    void SetRequiredField(bool value) { FRequiredField = value; }
    Qt::Alignment Alignment() const { return alignment(); }
    void SetAlignment(Qt::Alignment value) { setAlignment(value); }

    // The character passes the set (an empty set passes everything).
    bool Allowed(QChar c) const;
    // The text without the characters outside the set.
    QString Filtered(const QString& text) const;
    // Replaces the selection with the clipboard's text, filtered; nothing left removes the selection only.
    void Paste();

    // Told of the text the edit is about to hold as it takes a character typed at the end of its text
    // (nothing selected, no validator, mask or completer): before it lays the new text out and tells of the
    // change. TypingMissed follows when it did not take the character after all.
    std::function<void(const QString& text)> TypingAhead;
    std::function<void()> TypingMissed;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The key types one character at the end of the text, which the line edit takes as it is.
    bool TypesAtEnd(const QKeyEvent& event) const;

    QString FValidChars = QStringLiteral("[]");
    std::bitset<256> FSet;
    bool FRequiredField = false;
};
