#pragma once
// Record layouts of the CT server protocol, each described once as a function template over the direction:
//
//     template <class TIO> void Layout(TIO& io, TSomeRecord& r) {
//         io.Fixed(52);               // or FixedPart(n) [+ SizeField<T>(offset, addend) | Rest()]
//         io.Header(r.Header);        // offsets 0, 2, 4
//         io.I32(8, r.Value);         // fields at their offsets inside the fixed part
//         io.Chars(12, 9, r.Text);    // fixed UTF-16 array of 9 characters and its NUL
//         io.Counted16(r.Name);       // after the fixed part: sequential fields, streams, lists
//     }
//
// The same function runs with TRecordReader (bounded: no read passes the record's or the message's end),
// TRecordWriter (zero-filled fixed part, the stated size patched in last) and TLayoutChecker (the record's
// size rule, and that every fixed field lies inside the fixed part without overlapping another).

#include "core/Exception.h"
#include "core/ExceptionHandling.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <type_traits>
#include <vector>

// A read would pass the end of the record or of the message, or a count or size read from the record cannot
// be right. Ends the walk of the message.
class ERecordBounds : public Exception {
public:
    using Exception::Exception;
};

// A record value the layout cannot write (a text or count too long for its field).
class ERecordWrite : public Exception {
public:
    using Exception::Exception;
};

// The 8 bytes every record begins with.
struct TRecordHeader {
    uint16_t RecordType = 0;
    uint16_t Status = 0; // 0 request, 1 reply, 2 event or data
    uint32_t InvokeId = 0;
    bool operator==(const TRecordHeader&) const = default;
};

constexpr uint32_t ICD_HEADER_SIZE = 8;

enum TRecordSizeKind : uint8_t {
    rskFixed,  // the fixed size
    rskStated, // a size field of the record, plus an addend
    rskParsed, // the bytes its fixed part and what follows took (streams, counted texts)
    rskRest,   // the rest of the message
};

struct TRecordSizeRule {
    TRecordSizeKind Kind = rskFixed;
    uint32_t FixedPart = 0; // the fixed size, or the bytes before the variable part
    uint32_t FieldOffset = 0;
    uint8_t FieldWidth = 0;
    bool FieldSigned = false;
    int64_t Addend = 0; // size = field + Addend
};

enum TLayoutDirection : uint8_t { ldRead, ldWrite, ldCheck };

namespace ct_detail {

template <class T>
constexpr bool IsWireInteger =
    std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t> ||
    std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>;

// UTF-16LE code units to text: all of them, or those before the first NUL.
QString WideToString(const uint8_t* data, uint64_t units, bool stopAtNul);

// While one lives on a thread, the short texts it reads share blocks of memory, each text carved from the
// thread's current block (with its NUL) and holding a share of it, instead of taking an allocation of its
// own: a download's records bring texts by the hundred thousand. The thread keeps its current block from
// one scope to the next; a block goes once the thread has moved on and its last text has gone. Only for
// texts that may outlive their neighbours harmlessly: a text meant to be wiped is read under a
// TOwnTextBuffers.
class TSharedTextBlocks {
public:
    TSharedTextBlocks();
    ~TSharedTextBlocks();
    TSharedTextBlocks(const TSharedTextBlocks&) = delete;
    TSharedTextBlocks& operator=(const TSharedTextBlocks&) = delete;
};

// While one lives on a thread, the texts it reads take memory of their own again (a secret's plain text,
// which is wiped once kept as a secure string), inside a TSharedTextBlocks too.
class TOwnTextBuffers {
public:
    TOwnTextBuffers();
    ~TOwnTextBuffers();
    TOwnTextBuffers(const TOwnTextBuffers&) = delete;
    TOwnTextBuffers& operator=(const TOwnTextBuffers&) = delete;
};

// A one-character text: shared ones for ASCII, made once; any other character has its own.
QString CharToString(char16_t ch);
// Appends the text as UTF-16LE.
void AppendWide(QByteArray& out, const QString& text);
void PutWide(uint8_t* out, const QString& text, qsizetype units);

} // namespace ct_detail

class TComponentReader;
class TComponentWriter;

// Reads a record from bytes [data, data + size): the record, or for a record whose size it finds itself, the
// rest of the message. Raises ERecordBounds instead of reading outside.
class TRecordReader {
public:
    static constexpr TLayoutDirection Direction = ldRead;

    TRecordReader(const uint8_t* data, uint64_t size) : FData(data), FSize(size), FLimit(size) {}

    void Fixed(uint32_t size) {
        Need(size, "fixed size");
        FKind = rskFixed;
        FFixed = FLimit = FPos = size;
    }
    void FixedPart(uint32_t size) {
        Need(size, "fixed part");
        FKind = rskParsed;
        FFixed = FPos = size;
    }
    void Rest() {
        FKind = rskRest;
        FLimit = FSize;
    }
    template <class T> void SizeField(uint32_t offset, int64_t addend) {
        T value{};
        Get(offset, value);
        const int64_t size = int64_t(value) + addend;
        if (size < int64_t(FFixed) || uint64_t(size) > FSize)
            throw ERecordBounds(
                QStringLiteral("stated size %1 outside %2 to %3 bytes").arg(size).arg(FFixed).arg(FSize));
        FKind = rskStated;
        FLimit = uint64_t(size);
    }

    void Header(TRecordHeader& h) {
        U16(0, h.RecordType);
        U16(2, h.Status);
        U32(4, h.InvokeId);
    }
    void U8(uint32_t offset, uint8_t& v) { Get(offset, v); }
    void U16(uint32_t offset, uint16_t& v) { Get(offset, v); }
    void U32(uint32_t offset, uint32_t& v) { Get(offset, v); }
    void I16(uint32_t offset, int16_t& v) { Get(offset, v); }
    void I32(uint32_t offset, int32_t& v) { Get(offset, v); }
    void I64(uint32_t offset, int64_t& v) { Get(offset, v); }
    // A byte: non-zero is true.
    void Bool8(uint32_t offset, bool& v) {
        uint8_t b = 0;
        Get(offset, b);
        v = b != 0;
    }
    // A UTF-16 array of n characters and its NUL (2(n + 1) bytes), read up to the first NUL; an array
    // without one reads to its end.
    void Chars(uint32_t offset, uint32_t n, QString& v) { TextBytes(offset, 2 * (uint64_t(n) + 1), v); }
    // A UTF-16 array occupying bytes (padding included), read up to the first NUL.
    void TextBytes(uint32_t offset, uint64_t bytes, QString& v) {
        Check(offset, bytes);
        v = ct_detail::WideToString(FData + offset, bytes / 2, true);
    }
    // A UTF-16 array of n characters that needs no terminator (2n bytes), read up to a NUL or its end.
    void CharsNoNul(uint32_t offset, uint32_t n, QString& v) { TextBytes(offset, 2 * uint64_t(n), v); }
    // An IEEE double (a TDateTime on the wire).
    void F64(uint32_t offset, double& v) {
        uint64_t bits = 0;
        Get(offset, bits);
        std::memcpy(&v, &bits, sizeof v);
    }

    // The variable part, at the cursor.
    void SeqU8(uint8_t& v) { Next(v); }
    void SeqU16(uint16_t& v) { Next(v); }
    void SeqU32(uint32_t& v) { Next(v); }
    void SeqI32(int32_t& v) { Next(v); }
    void SeqI64(int64_t& v) { Next(v); }
    // Counted UTF-16 texts: a byte count (u16 or i32) and that many bytes.
    void Counted16(QString& v) {
        uint16_t count = 0;
        Next(count);
        TakeWide(count, v);
    }
    void Counted32(QString& v) {
        int32_t count = 0;
        Next(count);
        if (count < 0) throw ERecordBounds(QStringLiteral("negative byte count %1").arg(count));
        TakeWide(uint64_t(count), v);
    }
    // UTF-16 text of a byte count given elsewhere in the record.
    void SeqWide(uint64_t bytes, QString& v) { TakeWide(bytes, v); }
    // UTF-16 text filling the rest of the record, up to its first NUL.
    void TailText(QString& v) {
        const uint64_t units = (FLimit - FPos) / 2;
        v = ct_detail::WideToString(FData + FPos, units, true);
        FPos += units * 2;
    }
    // Before a loop over count entries of at least minBytes each: the entries must fit what is left.
    void Count(int64_t count, uint32_t minBytes) {
        if (count < 0 || uint64_t(count) > (FLimit - FPos) / (minBytes ? minBytes : 1))
            throw ERecordBounds(
                QStringLiteral("%1 entries do not fit in %2 bytes").arg(count).arg(FLimit - FPos));
    }
    // A component stream at the cursor (its errors are EComponentStreamError, defined with the stream).
    template <class TObj> void Stream(TObj& object);

    // Bytes the record occupies once read.
    uint64_t Consumed() const { return FKind == rskParsed ? FPos : FLimit; }
    uint64_t Position() const { return FPos; }
    uint64_t Limit() const { return FLimit; }
    uint64_t Remaining() const { return FLimit - FPos; }

private:
    void Need(uint64_t size, const char* what) const {
        if (size > FLimit)
            throw ERecordBounds(
                QStringLiteral("%1 of %2 bytes, %3 left").arg(QLatin1String(what)).arg(size).arg(FLimit));
    }
    // Runs for every field of every record: the test stays inline, the message is made out of line.
    void Check(uint64_t offset, uint64_t width) const {
        if (offset > FLimit || width > FLimit - offset) [[unlikely]]
            ThrowPastEnd(offset, width, FLimit);
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void ThrowPastEnd(uint64_t offset, uint64_t width,
                                                                    uint64_t limit) {
        throw ERecordBounds(
            QStringLiteral("field at %1 of %2 bytes passes the end at %3").arg(offset).arg(width).arg(limit));
    }
    template <class T> void Get(uint32_t offset, T& v) const {
        static_assert(ct_detail::IsWireInteger<T> || std::is_same_v<T, uint64_t>);
        Check(offset, sizeof(T));
        v = qFromLittleEndian<T>(FData + offset);
    }
    template <class T> void Next(T& v) {
        static_assert(ct_detail::IsWireInteger<T>);
        Check(FPos, sizeof(T));
        v = qFromLittleEndian<T>(FData + FPos);
        FPos += sizeof(T);
    }
    void TakeWide(uint64_t bytes, QString& v) {
        Check(FPos, bytes);
        v = ct_detail::WideToString(FData + FPos, bytes / 2, false);
        FPos += bytes;
    }

    const uint8_t* FData;
    uint64_t FSize;  // bytes available
    uint64_t FLimit; // the record's end once known
    uint64_t FPos = 0;
    uint32_t FFixed = 0;
    TRecordSizeKind FKind = rskParsed;
};

// Writes a record: the fixed part zero-filled, fields at their offsets, the variable part appended, the
// stated size patched in when the record is complete.
class TRecordWriter {
public:
    static constexpr TLayoutDirection Direction = ldWrite;

    void Fixed(uint32_t size) { FBytes = QByteArray(qsizetype(size), '\0'); }
    void FixedPart(uint32_t size) { FBytes = QByteArray(qsizetype(size), '\0'); }
    void Rest() {}
    template <class T> void SizeField(uint32_t offset, int64_t addend) {
        static_assert(ct_detail::IsWireInteger<T>);
        FSizeOffset = offset;
        FSizeWidth = sizeof(T);
        FSizeAddend = addend;
        FPatchSize = [](QByteArray& bytes, uint32_t at, int64_t value) {
            if (value < int64_t(std::numeric_limits<T>::min()) ||
                value > int64_t(std::numeric_limits<T>::max()))
                throw ERecordWrite(
                    QStringLiteral("record of %1 bytes too long for its size field").arg(bytes.size()));
            qToLittleEndian<T>(T(value), reinterpret_cast<uchar*>(bytes.data()) + at);
        };
    }

    void Header(TRecordHeader& h) {
        U16(0, h.RecordType);
        U16(2, h.Status);
        U32(4, h.InvokeId);
    }
    void U8(uint32_t offset, uint8_t& v) { Put(offset, v); }
    void U16(uint32_t offset, uint16_t& v) { Put(offset, v); }
    void U32(uint32_t offset, uint32_t& v) { Put(offset, v); }
    void I16(uint32_t offset, int16_t& v) { Put(offset, v); }
    void I32(uint32_t offset, int32_t& v) { Put(offset, v); }
    void I64(uint32_t offset, int64_t& v) { Put(offset, v); }
    void Bool8(uint32_t offset, bool& v) {
        uint8_t b = v ? 1 : 0;
        Put(offset, b);
    }
    // At most n characters; the NUL after them is already there.
    void Chars(uint32_t offset, uint32_t n, QString& v) { TextBytes(offset, 2 * (uint64_t(n) + 1), v); }
    void TextBytes(uint32_t offset, uint64_t bytes, QString& v) {
        PutText(offset, bytes, qsizetype(bytes / 2) - 1, v);
    }
    // At most n characters, no terminator.
    void CharsNoNul(uint32_t offset, uint32_t n, QString& v) {
        PutText(offset, 2 * uint64_t(n), qsizetype(n), v);
    }
    void F64(uint32_t offset, double& v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof v);
        Reserve(offset, sizeof bits);
        qToLittleEndian<uint64_t>(bits, reinterpret_cast<uchar*>(FBytes.data()) + offset);
    }

    void SeqU8(uint8_t& v) { Append(v); }
    void SeqU16(uint16_t& v) { Append(v); }
    void SeqU32(uint32_t& v) { Append(v); }
    void SeqI32(int32_t& v) { Append(v); }
    void SeqI64(int64_t& v) { Append(v); }
    void Counted16(QString& v) {
        if (v.size() > 0x7FFF)
            throw ERecordWrite(QStringLiteral("text of %1 characters too long").arg(v.size()));
        uint16_t count = uint16_t(v.size() * 2);
        Append(count);
        ct_detail::AppendWide(FBytes, v);
    }
    void Counted32(QString& v) {
        if (v.size() > std::numeric_limits<int32_t>::max() / 2)
            throw ERecordWrite(QStringLiteral("text of %1 characters too long").arg(v.size()));
        int32_t count = int32_t(v.size() * 2);
        Append(count);
        ct_detail::AppendWide(FBytes, v);
    }
    // The text whose byte count the record states elsewhere: exactly that many bytes.
    void SeqWide(uint64_t bytes, QString& v) {
        if (uint64_t(v.size()) * 2 != bytes)
            throw ERecordWrite(
                QStringLiteral("text of %1 characters stated as %2 bytes").arg(v.size()).arg(bytes));
        ct_detail::AppendWide(FBytes, v);
    }
    void TailText(QString& v) {
        ct_detail::AppendWide(FBytes, v);
        FBytes.append(2, '\0');
    }
    void Count(int64_t, uint32_t) {}
    template <class TObj> void Stream(TObj& object);

    // The complete record.
    QByteArray Finish() {
        if (FPatchSize) FPatchSize(FBytes, FSizeOffset, int64_t(FBytes.size()) - FSizeAddend);
        return FBytes;
    }
    QByteArray& Bytes() { return FBytes; }

private:
    void PutText(uint64_t offset, uint64_t bytes, qsizetype capacity, const QString& v) {
        Reserve(offset, bytes);
        const qsizetype units = std::min<qsizetype>(v.size(), capacity);
        if (units > 0) ct_detail::PutWide(reinterpret_cast<uint8_t*>(FBytes.data()) + offset, v, units);
    }
    void Reserve(uint64_t offset, uint64_t width) const {
        if (offset > uint64_t(FBytes.size()) || width > uint64_t(FBytes.size()) - offset)
            throw ERecordWrite(
                QStringLiteral("field at %1 of %2 bytes outside the fixed part").arg(offset).arg(width));
    }
    template <class T> void Put(uint32_t offset, T v) {
        static_assert(ct_detail::IsWireInteger<T>);
        Reserve(offset, sizeof(T));
        qToLittleEndian<T>(v, reinterpret_cast<uchar*>(FBytes.data()) + offset);
    }
    template <class T> void Append(T v) {
        static_assert(ct_detail::IsWireInteger<T>);
        uchar bytes[sizeof(T)];
        qToLittleEndian<T>(v, bytes);
        FBytes.append(reinterpret_cast<const char*>(bytes), qsizetype(sizeof(T)));
    }

    QByteArray FBytes;
    uint32_t FSizeOffset = 0;
    uint8_t FSizeWidth = 0;
    int64_t FSizeAddend = 0;
    void (*FPatchSize)(QByteArray&, uint32_t, int64_t) = nullptr;
};

// Runs a layout without bytes: finds the record's size rule and lists what is wrong with the description.
class TLayoutChecker {
public:
    static constexpr TLayoutDirection Direction = ldCheck;

    void Fixed(uint32_t size) { Declare(rskFixed, size); }
    void FixedPart(uint32_t size) { Declare(rskParsed, size); }
    void Rest() {
        if (FRule.Kind != rskParsed || !FDeclared) Problem(QStringLiteral("Rest without a fixed part"));
        FRule.Kind = rskRest;
    }
    template <class T> void SizeField(uint32_t offset, int64_t addend) {
        static_assert(ct_detail::IsWireInteger<T>);
        if (FRule.Kind != rskParsed || !FDeclared) Problem(QStringLiteral("size field without a fixed part"));
        if (FSequential) Problem(QStringLiteral("size field after the variable part began"));
        FRule.Kind = rskStated;
        FRule.FieldOffset = offset;
        FRule.FieldWidth = sizeof(T);
        FRule.FieldSigned = std::is_signed_v<T>;
        FRule.Addend = addend;
        Field(offset, sizeof(T));
    }

    void Header(TRecordHeader&) {
        Field(0, 2);
        Field(2, 2);
        Field(4, 4);
        FHeader = true;
    }
    void U8(uint32_t offset, uint8_t&) { Field(offset, 1); }
    void U16(uint32_t offset, uint16_t&) { Field(offset, 2); }
    void U32(uint32_t offset, uint32_t&) { Field(offset, 4); }
    void I16(uint32_t offset, int16_t&) { Field(offset, 2); }
    void I32(uint32_t offset, int32_t&) { Field(offset, 4); }
    void I64(uint32_t offset, int64_t&) { Field(offset, 8); }
    void Bool8(uint32_t offset, bool&) { Field(offset, 1); }
    void Chars(uint32_t offset, uint32_t n, QString&) { Field(offset, 2 * (uint64_t(n) + 1)); }
    void TextBytes(uint32_t offset, uint64_t bytes, QString&) {
        if (bytes < 2 || bytes % 2 != 0)
            Problem(QStringLiteral("text at %1 of %2 bytes").arg(offset).arg(bytes));
        Field(offset, bytes);
    }
    void CharsNoNul(uint32_t offset, uint32_t n, QString&) { Field(offset, 2 * uint64_t(n)); }
    void F64(uint32_t offset, double&) { Field(offset, 8); }

    void SeqU8(uint8_t&) { Sequential(); }
    void SeqU16(uint16_t&) { Sequential(); }
    void SeqU32(uint32_t&) { Sequential(); }
    void SeqI32(int32_t&) { Sequential(); }
    void SeqI64(int64_t&) { Sequential(); }
    void Counted16(QString&) { Sequential(); }
    void Counted32(QString&) { Sequential(); }
    void SeqWide(uint64_t, QString&) { Sequential(); }
    void TailText(QString&) { Sequential(); }
    void Count(int64_t, uint32_t) { Sequential(); }
    template <class TObj> void Stream(TObj&) { Sequential(); }

    uint64_t Remaining() const { return 0; }

    // The problems found once the layout has run; empty when the description is sound.
    QStringList Finish();
    const TRecordSizeRule& Rule() const { return FRule; }

private:
    struct TField {
        uint64_t Offset;
        uint64_t Width;
    };
    void Declare(TRecordSizeKind kind, uint32_t size);
    void Field(uint64_t offset, uint64_t width);
    void Sequential();
    void Problem(const QString& text) { FProblems << text; }

    TRecordSizeRule FRule;
    bool FDeclared = false;
    bool FHeader = false;
    bool FSequential = false;
    std::vector<TField> FFields;
    QStringList FProblems;
};

// ---- one call per direction ----

// Reads a record from [data, data + size); returns the bytes it occupies.
template <class TRec> uint64_t ReadRecord(const uint8_t* data, uint64_t size, TRec& record) {
    TRecordReader reader(data, size);
    Layout(reader, record);
    return reader.Consumed();
}

template <class TRec> QByteArray WriteRecord(const TRec& record) {
    TRecordWriter writer;
    // The writer only reads the record; layouts take it by reference so one function serves both ways.
    Layout(writer, const_cast<TRec&>(record));
    return writer.Finish();
}

// The layout's problems: fields outside the fixed part or overlapping, no header, misplaced size field.
template <class TRec> QStringList CheckLayout() {
    TLayoutChecker checker;
    TRec record{};
    Layout(checker, record);
    return checker.Finish();
}

template <class TRec> const TRecordSizeRule& SizeRuleOf() {
    static const TRecordSizeRule rule = [] {
        TLayoutChecker checker;
        TRec record{};
        Layout(checker, record);
        return checker.Rule();
    }();
    return rule;
}
