#pragma once
// A serial call: the numbers a call is passed to one after the other. The list travels with the call as
// call data ("number=name" entries as delimited text, then the position), so that any console that gets
// the call back can go on with it.

#include "session/calls/CustomCallObject.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TSerialCall : public TCustomSerialCall {
public:
    // Entries "number=name" in calling order.
    QStringList Numbers;
    int32_t Position = 0;
    uint8_t CompletionAction = 0;
    bool AtLast = false;
    bool Completed = false;
    bool Started = false;
    bool Advanced = false;
    // The run stopped at the destination's presence: the operator decides how it goes on.
    bool PresenceCheckPending = false;

    int32_t Count() const override { return int32_t(Numbers.size()); }
    void Clear();
    // Appends "number=name" (both trimmed). Unless force, an entry equal to the last one or to the
    // current one is refused.
    bool AddNumber(const QString& number, const QString& name, bool force);

    // Empty when the index is outside the list.
    void GetCurrentNumber(QString& value) const;
    void GetCurrentName(QString& value) const;
    void GetNumber(int32_t index, QString& value) const;

    // Reads the call data text. Text from another console is untrusted: a position past the entries
    // points at the last one, a list without entries is completed at position 0, and a last item that is
    // no whole number leaves an empty list (logged) rather than failing the call event.
    void SetFromText(const QString& text);
    void GetAsText(QString& value) const;

    // Moves to the next entry unless at the last one; true when the current entry is then the last.
    bool MoveNext();
    void SetCurrentEntry(const QString& number, const QString& name);
    // The hint: the call's notes, then the numbers still to call.
    void GetHintText(const QString& notes, QString& value) const;

private:
    bool ValidIndex(int32_t index) const { return index >= 0 && index < Count(); }
    void UpdateAtLast() { AtLast = Count() == Position + 1; }
};
