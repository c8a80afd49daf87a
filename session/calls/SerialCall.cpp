/*
 * Keeps an ordered list of "number=name" entries and a position in it, and converts both to and
 * from one delimited text. SetFromText restores the list and position, MoveNext steps forward, and
 * GetAsText writes the state back. AtLast is derived from Position and the entry count, so code
 * that changes either must refresh it through UpdateAtLast.
 */
#include "session/calls/SerialCall.h"

#include "core/DelimitedText.h"
#include "core/StringConstants.h"
#include "session/messages/SessionLog.h"

void TSerialCall::Clear() {
    Numbers.clear();
    Position = 0;
    AtLast = false;
    Completed = false;
    Started = false;
    Advanced = false;
    PresenceCheckPending = false;
}

bool TSerialCall::AddNumber(const QString& number, const QString& name, bool force) {
    const QString entry = number.trimmed() + "=" + name.trimmed();
    // The first entry is accepted even without force, since there is nothing to compare it with.
    // The whole "number=name" text is compared, so the same number under another name is not a
    // duplicate.
    if (!force && !Numbers.isEmpty()) {
        if (entry == Numbers.back()) return false;
        if (ValidIndex(Position) && entry == Numbers[Position]) return false;
    }
    Numbers.append(entry);
    // Appending behind the last entry ends its being last: with Position 0 and one entry AtLast is
    // true, and after a second it is false.
    UpdateAtLast();
    return true;
}

void TSerialCall::GetCurrentNumber(QString& value) const {
    GetNumber(Position, value);
}

void TSerialCall::GetCurrentName(QString& value) const {
    value = ValidIndex(Position) ? ValueOfEntry(Numbers[Position]) : QString();
}

void TSerialCall::GetNumber(int32_t index, QString& value) const {
    value = ValidIndex(index) ? NameOfEntry(Numbers[index]) : QString();
}

void TSerialCall::SetFromText(const QString& text) {
    QStringList items = SplitDelimitedText(text);
    Numbers.clear();
    Position = 0;
    // At least one item and the position are needed; shorter text leaves the list empty and
    // therefore completed.
    if (items.size() >= 2) {
        bool ok = false;
        const int position = items.back().toInt(&ok);
        if (!ok) {
            GP_SessionTrace({"TSerialCall.SetFromText", "Invalid position, list ignored", text});
        } else {
            // The position must go before the items become entries. "100=Ann,200=Bob,5" gives two
            // entries, and position 5 is cut back to 1.
            items.removeLast();
            // An empty list is written as "," and the position, which reads back as one empty item.
            if (!(items.size() == 1 && items.front().isEmpty())) Numbers = items;
            Position = position < 0 ? 0 : position;
            if (Position >= Count()) Position = Count() > 0 ? Count() - 1 : 0;
        }
    }
    if (Numbers.isEmpty()) Completed = true;
    UpdateAtLast();
}

void TSerialCall::GetAsText(QString& value) const {
    value = GetDelimitedText(Numbers) + "," + QString::number(Position);
}

bool TSerialCall::MoveNext() {
    // Position never runs past the end: with three entries, 1 becomes 2 and the result is true,
    // and another call stays at 2.
    if (Position < Count() - 1) ++Position;
    UpdateAtLast();
    Advanced = false;
    return AtLast;
}

void TSerialCall::SetCurrentEntry(const QString& number, const QString& name) {
    if (!number.trimmed().isEmpty() && ValidIndex(Position)) Numbers[Position] = number + "=" + name;
}

void TSerialCall::GetHintText(const QString& notes, QString& value) const {
    QStringList lines;
    if (!notes.trimmed().isEmpty()) lines << strHINT_NOTES_TEXT << notes << " ";
    if (!Completed) {
        // Before the call starts, the first entry is still to be called and is listed too. Later
        // only entries behind Position count: at position 1 of three, just the entry at index 2.
        const bool fromStart = Position == 0 && !Started;
        if (!AtLast || fromStart) lines << strHINT_CALLS_REMAINING_TEXT;
        QString number;
        if (fromStart && Count() > 0) {
            GetNumber(0, number);
            lines << number;
        }
        for (int32_t i = Position + 1; i < Count(); ++i) {
            GetNumber(i, number);
            lines << number;
        }
    }
    value.clear();
    for (const QString& line : lines)
        value += line + "\n";
}
