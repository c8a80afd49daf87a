/*
 * Cuts a received message into records by looking up each record's type in a table of rows. For
 * each record, Walk reads the header, finds the row, has RecordSize bound the record, and calls
 * RunHandler when the status matches; the byte count that comes back moves the offset to the next
 * record. FIndex maps a type to its position in FRows, so the two must change together. Bad sizes
 * and unknown types travel as ERecordBounds up to Walk, which reports them and drops the rest of
 * the message.
 */
#include "ct_client/RecordWalk.h"

#include <QtEndian>

#include <exception>

// FIndex grows to the highest type seen: a first row of type 122 makes it 123 entries, all -1 but
// the last. A replaced row keeps its position.
void TRecordWalk::SetRow(TRecordRow row) {
    const uint16_t type = row.Type;
    if (type >= FIndex.size()) FIndex.resize(size_t(type) + 1, -1);
    if (FIndex[type] >= 0) {
        FRows[size_t(FIndex[type])] = std::move(row);
        return;
    }
    FIndex[type] = int32_t(FRows.size());
    FRows.push_back(std::move(row));
}

void TRecordWalk::RemoveRow(uint16_t type) {
    if (type >= FIndex.size() || FIndex[type] < 0) return;
    FRows.erase(FRows.begin() + FIndex[type]);
    // Erasing shifts every later row down by one, so the whole index is rebuilt.
    FIndex.assign(FIndex.size(), -1);
    for (size_t i = 0; i < FRows.size(); ++i)
        FIndex[FRows[i].Type] = int32_t(i);
}

// The pointer leads into FRows, so a later SetRow or RemoveRow can leave it dangling.
const TRecordRow* TRecordWalk::Row(uint16_t type) const {
    if (type >= FIndex.size() || FIndex[type] < 0) return nullptr;
    return &FRows[size_t(FIndex[type])];
}

std::vector<const TRecordRow*> TRecordWalk::Rows() const {
    std::vector<const TRecordRow*> rows;
    for (const TRecordRow& row : FRows)
        rows.push_back(&row);
    return rows;
}

uint64_t TRecordWalk::RecordSize(const TRecordRow& row, const uint8_t* data, uint64_t remaining,
                                 uint64_t offset) const {
    const TRecordSizeRule& rule = row.Size;
    // For a fixed record this is the only size check; for a stated one it must come before the
    // size field is read.
    if (rule.FixedPart > remaining)
        throw ERecordBounds(QStringLiteral("record %1 at offset %2 needs %3 bytes, %4 left")
                                .arg(row.Type)
                                .arg(offset)
                                .arg(rule.FixedPart)
                                .arg(remaining));
    switch (rule.Kind) {
    case rskFixed:
        return rule.FixedPart;
    case rskParsed:
    case rskRest:
        // Only an upper bound: a parsed record's real size is known after its handler has run.
        return remaining;
    case rskStated:
        break;
    }
    // The size field lies inside the fixed part, which is there.
    int64_t field = 0;
    const uint8_t* at = data + rule.FieldOffset;
    if (rule.FieldWidth == 2)
        field = rule.FieldSigned ? int64_t(qFromLittleEndian<int16_t>(at))
                                 : int64_t(qFromLittleEndian<uint16_t>(at));
    else
        field = rule.FieldSigned ? int64_t(qFromLittleEndian<int32_t>(at))
                                 : int64_t(qFromLittleEndian<uint32_t>(at));
    // The sum is taken in 64 bits, so a large u32 field cannot wrap. With a fixed part of 20 and
    // an addend of 8, a field of 30 gives 38, while a field of 4 gives 12 and is refused. A
    // negative size fails the first test, before the unsigned cast.
    const int64_t size = field + rule.Addend;
    if (size < int64_t(rule.FixedPart) || uint64_t(size) > remaining)
        throw ERecordBounds(QStringLiteral("record %1 at offset %2 states %3 bytes: needs %4 to %5")
                                .arg(row.Type)
                                .arg(offset)
                                .arg(size)
                                .arg(rule.FixedPart)
                                .arg(remaining));
    return uint64_t(size);
}

uint64_t TRecordWalk::RunHandler(const TRecordRow& row, TRecordContext& context, uint64_t offset) {
    if (row.Tag.isEmpty() && row.DebugName.isEmpty()) {
        row.Handler(context);
    } else {
        QString message;
        bool failed = false;
        try {
            row.Handler(context);
        } catch (const ERecordBounds&) {
            // Bounds errors pass the row's guard, since the start of the next record can no longer
            // be relied on.
            throw;
        } catch (const std::exception& e) {
            failed = true;
            message = ExceptionMessage(e);
        } catch (...) {
            failed = true;
            message = QStringLiteral("unknown exception");
        }
        if (failed) {
            if (!row.DebugName.isEmpty() && OnDebug)
                OnDebug(QLatin1Char('"') + row.DebugName + QStringLiteral(":\"") + message);
            if (!row.Tag.isEmpty() && OnError)
                OnError(QLatin1Char('"') + row.Tag + QStringLiteral(":\",\"E:") + message + QLatin1Char('"'));
        }
    }
    // Consumed comes from the handler: too small a value would resume inside this record, too
    // large a one beyond the message.
    if (row.Size.Kind == rskParsed &&
        (context.Consumed < row.Size.FixedPart || context.Consumed > context.Size))
        throw ERecordBounds(QStringLiteral("record %1 at offset %2 took %3 of %4 bytes")
                                .arg(row.Type)
                                .arg(offset)
                                .arg(context.Consumed)
                                .arg(context.Size));
    return row.Size.Kind == rskParsed ? context.Consumed : context.Size;
}

void TRecordWalk::Walk(const uint8_t* data, uint64_t size) {
    try {
        uint64_t offset = 0;
        while (offset < size) {
            const uint64_t remaining = size - offset;
            const uint8_t* record = data + offset;
            // The eight header bytes are read below before any row's fixed part has been checked.
            if (remaining < ICD_HEADER_SIZE)
                throw ERecordBounds(
                    QStringLiteral("%1 bytes at offset %2 are no record").arg(remaining).arg(offset));
            const uint16_t type = qFromLittleEndian<uint16_t>(record);
            // The row stays in use while its handler runs, so the table must not change during a
            // walk.
            const TRecordRow* row = Row(type);
            if (!row)
                throw ERecordBounds(
                    QStringLiteral("unknown record type %1 at offset %2").arg(type).arg(offset));
            TRecordContext context;
            context.Data = record;
            context.Size = RecordSize(*row, record, remaining, offset);
            context.Header.RecordType = type;
            context.Header.Status = qFromLittleEndian<uint16_t>(record + 2);
            context.Header.InvokeId = qFromLittleEndian<uint32_t>(record + 4);
            // Until its handler says otherwise a parsed record takes the rest of the message.
            context.Consumed = context.Size;
            uint64_t consumed = context.Size;
            if (row->Status == ICD_ANY_STATUS || row->Status == context.Header.Status)
                consumed = RunHandler(*row, context, offset);
            // In a 32-byte message, a fixed record of 12 moves the offset to 12 and leaves 20 for
            // the next.
            offset += consumed;
        }
    } catch (const std::exception& e) {
        const QString message = ExceptionMessage(e);
        if (OnDebug) OnDebug(QStringLiteral("\"KDICDAGT\",\"ClientReceiveEvent\",\"Exception\" ") + message);
        if (OnError) OnError(QStringLiteral("\"CRE:\",\"E:") + message + QLatin1Char('"'));
    } catch (...) {
        if (OnDebug)
            OnDebug(QStringLiteral("\"KDICDAGT\",\"ClientReceiveEvent\",\"Exception\" unknown exception"));
        if (OnError) OnError(QStringLiteral("\"CRE:\",\"E:unknown exception\""));
    }
}
