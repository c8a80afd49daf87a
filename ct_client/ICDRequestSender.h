#pragma once
// Numbers and sends the agent's request records. The sent table has one row per sent record type:
// precondition, result when it is not met, what happens to the out-argument, which counter numbers it.
// A request operation builds its record and calls SendRequest.

#include "core/SecureString.h"
#include "ct_client/RecordIO.h"
#include "ct_client/RecordWalk.h"
#include "ct_client/codes/ICDCodes.h"

#include <QByteArray>

#include <cstdint>
#include <span>

// Preconditions of sent records.
enum TRequestNeed : uint8_t {
    rnNone,              // no test; no framed client gives ICDRC_FAILURE
    rnConnected,         // the framed client exists and Connected
    rnLoggedIn,          // the framed client exists and LoggedIn
    rnConnectedLoggedIn, // the framed client exists, Connected and LoggedIn
};

enum TRequestCounter : uint8_t {
    rcInvoke,    // from 0x70000000, pre-incremented: the first request carries 0x70000001
    rcKeepAlive, // from 0, pre-incremented: the first keep-alive carries 1
};

struct TSentRow {
    uint16_t Type = 0;
    const char* Operation = "";
    TRequestNeed Need = rnNone;
    int32_t Unmet = ICDRC_FAILURE; // the result when Need is not met
    bool ZeroIdWhenUnmet = false;  // else the out-argument keeps its value when Need is not met
    TRequestCounter Counter = rcInvoke;
    TLayoutCheck Check = nullptr;
};

template <class TRec>
TSentRow SentRowOf(uint16_t type, const char* operation, TRequestNeed need, int32_t unmet,
                   bool zeroIdWhenUnmet = false, TRequestCounter counter = rcInvoke) {
    return TSentRow{type, operation, need, unmet, zeroIdWhenUnmet, counter, &CheckLayout<TRec>};
}

// What the sender needs of its agent.
class IICDRecordLink {
public:
    virtual bool LinkHasClient() const = 0; // the framed client exists
    virtual bool LinkConnected() const = 0;
    virtual bool LinkLoggedIn() const = 0;
    // Hands one record to the framed client; false when it was refused.
    virtual bool LinkSendRecordBytes(const QByteArray& bytes) = 0;

protected:
    IICDRecordLink() = default;
    ~IICDRecordLink() = default;
    IICDRecordLink(const IICDRecordLink&) = default;
    IICDRecordLink& operator=(const IICDRecordLink&) = default;
};

class TICDRequestSender {
public:
    explicit TICDRequestSender(IICDRecordLink& link) : FLink(link) {}
    TICDRequestSender(const TICDRequestSender&) = delete;
    TICDRequestSender& operator=(const TICDRequestSender&) = delete;

    static std::span<const TSentRow> SentTable();
    static const TSentRow* SentRow(uint16_t type);

    // Builds, numbers and sends a request record by its sent row.
    template <class TRec> int32_t SendRequest(uint16_t type, TRec& record, int32_t& invokeId);
    // The same, leaving an exception of the record's writing to the caller, who reports it.
    template <class TRec> int32_t SendRequestOrThrow(uint16_t type, TRec& record, int32_t& invokeId);
    // The same for a record that took its invoke id (NextId) before it was built.
    template <class TRec> int32_t SendNumberedRequest(uint16_t type, TRec& record, int32_t& invokeId);
    // Checks the precondition; false with the result and the out-argument as the row says when unmet.
    bool RequestAllowed(const TSentRow& row, int32_t& invokeId, int32_t& result) const;
    uint32_t NextId(TRequestCounter counter);

private:
    // Hands the record's bytes to the link, then overwrites them: a login, a password change or a key
    // exchange carries secrets, and this copy is the sender's own.
    bool SendAndWipe(QByteArray bytes) {
        const bool sent = FLink.LinkSendRecordBytes(bytes);
        WipeBytes(bytes);
        return sent;
    }

    IICDRecordLink& FLink;
    uint32_t FInvokeCounter = 0x70000000;
    uint32_t FKeepAliveCounter = 0;
};

template <class TRec> int32_t TICDRequestSender::SendRequest(uint16_t type, TRec& record, int32_t& invokeId) {
    try {
        return SendRequestOrThrow(type, record, invokeId);
    } catch (...) {
        return ICDRC_FAILURE;
    }
}

template <class TRec>
int32_t TICDRequestSender::SendRequestOrThrow(uint16_t type, TRec& record, int32_t& invokeId) {
    const TSentRow* row = SentRow(type);
    if (!row) return ICDRC_FAILURE;
    int32_t result = ICDRC_SUCCESS;
    if (!RequestAllowed(*row, invokeId, result)) return result;
    invokeId = 0;
    record.Header = TRecordHeader{type, 0, NextId(row->Counter)};
    if (!SendAndWipe(WriteRecord(record))) return ICDRC_FAILURE;
    invokeId = int32_t(record.Header.InvokeId);
    return ICDRC_SUCCESS;
}

template <class TRec>
int32_t TICDRequestSender::SendNumberedRequest(uint16_t type, TRec& record, int32_t& invokeId) {
    try {
        const TSentRow* row = SentRow(type);
        if (!row) return ICDRC_FAILURE;
        int32_t result = ICDRC_SUCCESS;
        if (!RequestAllowed(*row, invokeId, result)) return result;
        invokeId = 0;
        record.Header.RecordType = type;
        record.Header.Status = 0;
        if (!SendAndWipe(WriteRecord(record))) return ICDRC_FAILURE;
        invokeId = int32_t(record.Header.InvokeId);
        return ICDRC_SUCCESS;
    } catch (...) {
        return ICDRC_FAILURE;
    }
}
