/*
 * Reads and writes the values of a TPF0 component stream, where a tag byte in front of each value
 * names its type and width. Reading starts with ReadHead, which checks the signature and steps
 * over the names; the value methods then consume the data strictly in order, and ReadEndOfChildren
 * checks a closing null. The writer appends to FOut, choosing the narrowest integer tag and wide
 * text, while the reader also accepts other text forms. Malformed input surfaces as
 * EComponentStreamError.
 */
#include "ct_client/ComponentStream.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five bytes the code page leaves open map to the control
// characters of the same value.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Each byte becomes exactly one UTF-16 unit, so the uninitialized buffer is filled completely.
// Byte 0x80 takes table entry 0, U+20AC; 0xE9 lies outside the table's range and becomes U+00E9
// directly.
QString FromWindows1252(const uint8_t* data, uint64_t size) {
    QString text(qsizetype(size), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (uint64_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        out[i] = b >= 0x80 && b <= 0x9F ? Cp1252High[b - 0x80] : char16_t(b);
    }
    return text;
}

EComponentStreamError ReadError() {
    return EComponentStreamError(QStringLiteral("Stream read error"));
}

EComponentStreamError InvalidValue(uint8_t tag) {
    return EComponentStreamError(QStringLiteral("Invalid property value (tag %1)").arg(tag));
}

} // namespace

// ---- reader ----

void TComponentReader::Truncated() {
    throw ReadError();
}

QByteArrayView TComponentReader::ReadShortString() {
    const uint8_t n = ReadByte();
    // The view copies nothing, so it is valid only as long as the bytes it points to.
    return QByteArrayView(reinterpret_cast<const char*>(Take(n)), n);
}

void TComponentReader::ReadHead() {
    if (std::memcmp(Take(4), "TPF0", 4) != 0)
        throw EComponentStreamError(QStringLiteral("Invalid stream format"));
    // Prefix: high four bits set, flags below; bit 1 announces the child index as a tagged integer.
    if (FPos < FSize && (FData[FPos] & 0xF0) == 0xF0) {
        // The check above only peeks, so a stream without a prefix keeps this byte as the length
        // of the class name. A byte 0xF2 gives flags 2, and the child index follows.
        const uint8_t flags = ReadByte() & 0x0F;
        if (flags & 0x02) {
            int32_t index = 0;
            Integer(index);
        }
    }
    // The results are dropped, but both names must be consumed to reach the first value.
    ReadShortString(); // class name: the object to fill is given
    ReadShortString(); // object name
}

void TComponentReader::ReadEndOfChildren() {
    if (ReadByte() != svaNull) throw EComponentStreamError(QStringLiteral("Invalid stream format"));
}

// Takes a tag already read, so that Int64 can test for its own tag first. The signed casts keep
// negative values: a one-byte payload 0xFF gives -1.
int32_t TComponentReader::ReadIntegerPayload(uint8_t tag) {
    switch (tag) {
    case svaInt8:
        return int8_t(*Take(1));
    case svaInt16:
        return qFromLittleEndian<int16_t>(Take(2));
    case svaInt32:
        return qFromLittleEndian<int32_t>(Take(4));
    default:
        throw InvalidValue(tag);
    }
}

void TComponentReader::Integer(int32_t& v) {
    v = ReadIntegerPayload(ReadByte());
}

void TComponentReader::Int64(int64_t& v) {
    const uint8_t tag = ReadByte();
    // The writer stores small 64-bit values under the narrower tags, so those must be accepted
    // here as well.
    v = tag == svaInt64 ? qFromLittleEndian<int64_t>(Take(8)) : ReadIntegerPayload(tag);
}

void TComponentReader::Boolean(bool& v) {
    v = ReadByte() == svaTrue;
}

void TComponentReader::Text(QString& v) {
    const uint8_t tag = ReadByte();
    switch (tag) {
    case svaString: {
        const uint8_t n = ReadByte();
        v = FromWindows1252(Take(n), n);
        break;
    }
    case svaLString: {
        const uint32_t n = qFromLittleEndian<uint32_t>(Take(4));
        v = FromWindows1252(Take(n), n);
        break;
    }
    case svaWString: {
        // Held in 64 bits so that doubling the unit count to bytes cannot overflow.
        const uint64_t units = qFromLittleEndian<uint32_t>(Take(4));
        v = ct_detail::WideToString(Take(units * 2), units, false);
        break;
    }
    case svaUTF8String: {
        const uint32_t n = qFromLittleEndian<uint32_t>(Take(4));
        // Matters where qsizetype has 32 bits: a larger count would turn negative in the cast
        // below.
        if (n > uint32_t(std::numeric_limits<qsizetype>::max())) throw ReadError();
        v = QString::fromUtf8(reinterpret_cast<const char*>(Take(n)), qsizetype(n));
        break;
    }
    default:
        throw InvalidValue(tag);
    }
}

// ---- writer ----

void TComponentWriter::WriteShortString(const char* text) {
    const size_t n = std::strlen(text);
    // The length has a single byte, so the text may be at most 255 bytes long.
    FOut.append(char(uint8_t(n)));
    FOut.append(text, qsizetype(n));
}

// Picks the narrowest signed width that holds the value: 127 goes out as svaInt8, 200 as svaInt16
// with bytes C8 00, 40000 as svaInt32.
void TComponentWriter::Integer(int32_t& v) {
    uchar bytes[4];
    if (v >= -128 && v <= 127) {
        FOut.append(char(svaInt8));
        FOut.append(char(int8_t(v)));
    } else if (v >= -32768 && v <= 32767) {
        FOut.append(char(svaInt16));
        qToLittleEndian<int16_t>(int16_t(v), bytes);
        FOut.append(reinterpret_cast<const char*>(bytes), 2);
    } else {
        FOut.append(char(svaInt32));
        qToLittleEndian<int32_t>(v, bytes);
        FOut.append(reinterpret_cast<const char*>(bytes), 4);
    }
}

void TComponentWriter::Int64(int64_t& v) {
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
        // Integer takes an int32_t reference, hence the local copy. Only values outside the 32-bit
        // range, such as 3000000000, get the svaInt64 tag.
        int32_t small = int32_t(v);
        Integer(small);
        return;
    }
    uchar bytes[8];
    qToLittleEndian<int64_t>(v, bytes);
    FOut.append(char(svaInt64));
    FOut.append(reinterpret_cast<const char*>(bytes), 8);
}

void TComponentWriter::Boolean(bool& v) {
    FOut.append(char(v ? svaTrue : svaFalse));
}

void TComponentWriter::Text(QString& v) {
    uchar bytes[4];
    // The count is in UTF-16 units, not bytes, matching the reader, which doubles it.
    qToLittleEndian<uint32_t>(uint32_t(v.size()), bytes);
    FOut.append(char(svaWString));
    FOut.append(reinterpret_cast<const char*>(bytes), 4);
    ct_detail::AppendWide(FOut, v);
}
