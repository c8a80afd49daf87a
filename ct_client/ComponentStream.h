#pragma once
// The binary component stream that carries the protocol's streamed objects (call data, user messages, server
// information): "TPF0", an optional prefix, the class name, the object name, then the object's one property
// with its tagged values and two end markers.
//
// A streamed class names its class and property and lists its values once, for both directions:
//
//     class TSomething : public TObject {
//     public:
//         static constexpr const char* StreamClassName = "TSomething";
//         static constexpr const char* StreamPropertyName = "Something";
//         QString Name;
//         int32_t Count = 0;
//     };
//     template <class TS> void StreamValues(TS& s, TSomething& o) { s.Text(o.Name); s.Integer(o.Count); }

#include "ct_client/RecordIO.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// The stream cannot be read: bad signature, unexpected value tag, unknown property or truncated data.
class EComponentStreamError : public Exception {
public:
    using Exception::Exception;
};

// Value tags.
enum TStreamValueType : uint8_t {
    svaNull = 0,
    svaInt8 = 2,
    svaInt16 = 3,
    svaInt32 = 4,
    svaString = 6, // one-byte length, Windows-1252
    svaFalse = 8,
    svaTrue = 9,
    svaLString = 12, // u32 byte length, Windows-1252
    svaWString = 18, // u32 character count, UTF-16LE
    svaInt64 = 19,
    svaUTF8String = 20, // u32 byte count
};

// Reads one component from [data, data + size); never reads outside.
class TComponentReader {
public:
    static constexpr TLayoutDirection Direction = ldRead;

    TComponentReader(const uint8_t* data, uint64_t size) : FData(data), FSize(size) {}

    // Fills object from the stream; fields read before an error keep their new values.
    template <class TObj> void ReadComponent(TObj& object) {
        ReadHead();
        // The platform reader takes properties until the end of the list; this object has one.
        while (true) {
            const QByteArrayView name = ReadShortString();
            if (name.isEmpty()) break;
            if (name != QByteArrayView(TObj::StreamPropertyName))
                throw EComponentStreamError(
                    QStringLiteral("Property %1 does not exist").arg(QString::fromLatin1(name)));
            StreamValues(*this, object);
        }
        ReadEndOfChildren();
    }

    void Text(QString& v);
    // 8, 16 or 32 bits.
    void Integer(int32_t& v);
    // True only for the true tag.
    void Boolean(bool& v);
    // The 64-bit tag or any integer tag.
    void Int64(int64_t& v);
    // Values read in their place and dropped.
    void ReservedInteger() {
        int32_t v = 0;
        Integer(v);
    }
    void ReservedBoolean() {
        bool v = false;
        Boolean(v);
    }

    uint64_t Position() const { return FPos; }

private:
    void ReadHead();
    void ReadEndOfChildren();
    QByteArrayView ReadShortString();
    [[noreturn]] static void Truncated();
    uint8_t ReadByte() { return *Take(1); }
    const uint8_t* Take(uint64_t size) {
        if (size > FSize - FPos) Truncated();
        const uint8_t* at = FData + FPos;
        FPos += size;
        return at;
    }
    int32_t ReadIntegerPayload(uint8_t tag);

    const uint8_t* FData;
    uint64_t FSize;
    uint64_t FPos = 0;
};

// Writes one component the way the platform writer does: no prefix, an empty object name, integers in the
// smallest tag, 64-bit values that fit 32 bits as integers, texts as UTF-16.
class TComponentWriter {
public:
    static constexpr TLayoutDirection Direction = ldWrite;

    explicit TComponentWriter(QByteArray& out) : FOut(out) {}

    template <class TObj> void WriteComponent(TObj& object) {
        FOut.append("TPF0", 4);
        WriteShortString(TObj::StreamClassName);
        WriteShortString("");
        WriteShortString(TObj::StreamPropertyName);
        StreamValues(*this, object);
        FOut.append('\0'); // end of properties
        FOut.append('\0'); // end of children
    }

    void Text(QString& v);
    void Integer(int32_t& v);
    void Boolean(bool& v);
    void Int64(int64_t& v);
    void ReservedInteger() {
        int32_t v = 0;
        Integer(v);
    }
    void ReservedBoolean() {
        bool v = false;
        Boolean(v);
    }

private:
    void WriteShortString(const char* text);
    QByteArray& FOut;
};

// Reads a component alone (tests, the fuzzer); returns the bytes it took.
template <class TObj> uint64_t ReadComponent(const uint8_t* data, uint64_t size, TObj& object) {
    TComponentReader reader(data, size);
    reader.ReadComponent(object);
    return reader.Position();
}

template <class TObj> QByteArray WriteComponent(const TObj& object) {
    QByteArray out;
    TComponentWriter writer(out);
    writer.WriteComponent(const_cast<TObj&>(object));
    return out;
}

// A stream inside a record: bounded by the record's end.
template <class TObj> void TRecordReader::Stream(TObj& object) {
    TComponentReader reader(FData + FPos, FLimit - FPos);
    reader.ReadComponent(object);
    FPos += reader.Position();
}

template <class TObj> void TRecordWriter::Stream(TObj& object) {
    TComponentWriter writer(FBytes);
    writer.WriteComponent(object);
}
