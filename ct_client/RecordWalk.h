#pragma once
// The receive walk: splits one received message into its records and hands each to the handler of its type.
// It runs without a socket or an event loop.
//
// Before a handler runs, the record's size is known and checked: at least its fixed part and at most what is
// left of the message (a record whose size it finds itself may read up to the message's end). A record that
// does not fit, a stated size that cannot be right or a type without a row ends the walk of the message with
// one "CRE:" line; records handled before stay handled. A handler's own exception is reported with its row's
// tag and the walk goes on; an exception that escapes a row without a tag ends the walk like a bad record.

#include "ct_client/RecordIO.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// What a handler gets: the record's bytes and header. Data[0, Size) is the record, or for a parsed record
// the rest of the message; the handler sets Consumed to the bytes a parsed record took.
struct TRecordContext {
    const uint8_t* Data = nullptr;
    uint64_t Size = 0;
    TRecordHeader Header;
    uint64_t Consumed = 0;
};

using TRecordHandler = std::function<void(TRecordContext& record)>;
using TLayoutCheck = QStringList (*)();

constexpr int32_t ICD_ANY_STATUS = -1;

struct TRecordRow {
    uint16_t Type = 0;
    // The status the handler acts on; a record with another status is skipped by its size (a parsed
    // record, whose size only its handler knows, ends the walk).
    int32_t Status = ICD_ANY_STATUS;
    TRecordSizeRule Size;
    TRecordHandler Handler;
    // Exceptions of the handler are caught and reported when either is set: "\"TAG:\",\"E:msg\"" to the
    // error sink, "\"Name:\"msg" to the debug sink.
    QString Tag;
    QString DebugName;
    TLayoutCheck Check = nullptr; // the layout behind Size
};

// A row whose size rule and layout check come from the record's layout.
template <class TRec>
TRecordRow RecordRow(uint16_t type, int32_t status, TRecordHandler handler, QString tag = {},
                     QString debugName = {}) {
    TRecordRow row;
    row.Type = type;
    row.Status = status;
    row.Size = SizeRuleOf<TRec>();
    row.Handler = std::move(handler);
    row.Tag = std::move(tag);
    row.DebugName = std::move(debugName);
    row.Check = &CheckLayout<TRec>;
    return row;
}

// Reads the record of a handler's context with its layout and, for a parsed record, records its size.
template <class TRec> void ReadRecord(TRecordContext& context, TRec& record) {
    context.Consumed = ReadRecord(context.Data, context.Size, record);
}

class TRecordWalk {
public:
    // Adds the row, replacing the row of the same type. Rows are set up front, never from a handler.
    void SetRow(TRecordRow row);
    void RemoveRow(uint16_t type);
    const TRecordRow* Row(uint16_t type) const;
    std::vector<const TRecordRow*> Rows() const;

    // Walks one message.
    void Walk(const uint8_t* data, uint64_t size);

    // Lines of the walk and of the rows' guards; unassigned sinks are skipped.
    std::function<void(const QString&)> OnDebug;
    std::function<void(const QString&)> OnError;

private:
    uint64_t RecordSize(const TRecordRow& row, const uint8_t* data, uint64_t remaining,
                        uint64_t offset) const;
    uint64_t RunHandler(const TRecordRow& row, TRecordContext& context, uint64_t offset);

    std::vector<TRecordRow> FRows;
    std::vector<int32_t> FIndex; // record type -> index in FRows, -1 for none
};
