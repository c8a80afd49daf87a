#pragma once
// Shared by the CT client tests: fixtures written as annotated hex, a little-endian writer for bytes built
// in a test, exact-size buffers (so that ASan sees any read past a message), and recorders of what the
// agent reports.

#include "BuildFolders.h"
#include "TestSupport.h"
#include "ct_client/ICDAgent.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

// Readable text lists in test failure output.
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
    *os << '}';
}

namespace cttest {

// Reads tests/ct_client/data/<name>: hexadecimal byte pairs, "#" to the end of a line is a comment.
inline QByteArray HexFixture(const QString& name) {
    QFile file(testsupport::SourcePath(QStringLiteral(TESMARA_TEST_DATA "/") + name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no fixture " << name.toStdString();
        return {};
    }
    QByteArray hex;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype comment = line.indexOf('#');
        hex += (comment < 0 ? line : line.left(comment)).simplified().replace(' ', "");
    }
    return QByteArray::fromHex(hex);
}

// A plain little-endian writer.
class Bytes {
public:
    Bytes& U8(uint8_t v) {
        FData.append(char(v));
        return *this;
    }
    Bytes& U16(uint16_t v) { return Put(v); }
    Bytes& U32(uint32_t v) { return Put(v); }
    Bytes& I16(int16_t v) { return Put(v); }
    Bytes& I32(int32_t v) { return Put(v); }
    Bytes& I64(int64_t v) { return Put(v); }
    Bytes& Raw(const QByteArray& b) {
        FData += b;
        return *this;
    }
    Bytes& Latin(const char* text) {
        FData += QByteArray(text);
        return *this;
    }
    Bytes& Utf16(const QString& text) {
        for (QChar c : text)
            U16(c.unicode());
        return *this;
    }
    Bytes& Zero(int n) {
        FData += QByteArray(n, '\0');
        return *this;
    }
    Bytes& Header(uint16_t type, uint16_t status, uint32_t invokeId) {
        return U16(type).U16(status).U32(invokeId);
    }
    // A short string of the stream: length byte and bytes.
    Bytes& Short(const char* text) {
        U8(uint8_t(std::strlen(text)));
        return Latin(text);
    }
    QByteArray Data() const { return FData; }
    operator QByteArray() const { return FData; }

private:
    template <class T> Bytes& Put(T v) {
        uchar b[sizeof(T)];
        qToLittleEndian<T>(v, b);
        FData.append(reinterpret_cast<const char*>(b), qsizetype(sizeof(T)));
        return *this;
    }
    QByteArray FData;
};

// A copy of the bytes in a heap block of exactly their size.
class ExactBuffer {
public:
    explicit ExactBuffer(const QByteArray& bytes)
        : FSize(size_t(bytes.size())), FData(new uint8_t[FSize ? FSize : 1]) {
        if (FSize) std::memcpy(FData.get(), bytes.constData(), FSize);
    }
    const uint8_t* Data() const { return FData.get(); }
    size_t Size() const { return FSize; }

private:
    size_t FSize;
    std::unique_ptr<uint8_t[]> FData;
};

// Hands the agent one received message in a block of exactly its size, so that a read past it is seen.
inline void Receive(TICDAgent& agent, const QByteArray& message) {
    const ExactBuffer buffer(message);
    agent.ClientReceiveEvent(nullptr, buffer.Data(), uint32_t(buffer.Size()));
}

// A confirmation of the request with the invoke id, with a result of 0.
inline QByteArray Confirmation(uint32_t invokeId) {
    return Bytes().Header(1, 1, invokeId).I32(0);
}

// What the agent reported: events with the properties they carried, and the lines of both sinks.
struct AgentEvent {
    int32_t Event;
    int32_t EventType;
    int32_t InvokeIdentifier;
    int32_t ReasonCode;
    TObject* EventObject;
};

struct AgentRecorder {
    std::vector<AgentEvent> Events;
    QStringList DebugLines;
    QStringList ErrorLines;
    std::function<void(TICDAgent*, int32_t)> OnEvent; // runs inside the event

    TICDAgentEvent EventSink() {
        return [this](TICDAgent* agent, int32_t event) {
            Events.push_back({event, agent->EventType(), agent->InvokeIdentifier(), agent->ReasonCode(),
                              agent->EventObject()});
            if (OnEvent) OnEvent(agent, event);
        };
    }
    TDebugEvent DebugSink() {
        return [this](QObject*, const QString& text) { DebugLines << text; };
    }
    TDebugEvent ErrorSink() {
        return [this](QObject*, const QString& text) { ErrorLines << text; };
    }
    std::vector<int32_t> Codes() const {
        std::vector<int32_t> codes;
        for (const AgentEvent& e : Events)
            codes.push_back(e.Event);
        return codes;
    }
    int CountErrors(const QString& prefix) const {
        int n = 0;
        for (const QString& line : ErrorLines)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

} // namespace cttest
