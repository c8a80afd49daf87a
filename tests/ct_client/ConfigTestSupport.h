#pragma once
// Configuration records written by hand for the tests: fixed records with each field placed at its offset,
// entries of counted records field after field, and the counted forms' words worked out here, not by the
// codec. An agent that is logged in walks them, and every raised object is copied as it comes.

#include "CtTestSupport.h"

#include "ct_client/ConfigurationForms.h"
#include "ct_client/ICDAgent.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace cttest {

// A fixed record: zeros with fields at their offsets.
class FixedBytes {
public:
    FixedBytes(uint16_t type, int size, uint16_t status = 2, uint32_t invokeId = 0x70000042)
        : FData(size, '\0') {
        U16(0, type).U16(2, status).U32(4, invokeId);
    }
    FixedBytes& U8(int at, uint8_t v) {
        Fits(at, 1);
        FData[at] = char(v);
        return *this;
    }
    FixedBytes& U16(int at, uint16_t v) { return Put(at, v); }
    FixedBytes& U32(int at, uint32_t v) { return Put(at, v); }
    FixedBytes& I32(int at, int32_t v) { return Put(at, v); }
    // UTF-16 characters from the offset; the rest of the field stays zero.
    FixedBytes& Text(int at, int width, const QString& text) {
        EXPECT_LE(2 * text.size(), width) << "text longer than its field at " << at;
        for (qsizetype i = 0; i < text.size() && 2 * i + 1 < width; ++i)
            U16(at + 2 * int(i), text.at(i).unicode());
        return *this;
    }
    operator QByteArray() const { return FData; }
    QByteArray Data() const { return FData; }

private:
    void Fits(int at, int width) const {
        EXPECT_LE(at + width, FData.size()) << "field outside the record at " << at;
    }
    template <class T> FixedBytes& Put(int at, T v) {
        Fits(at, int(sizeof(T)));
        if (at + int(sizeof(T)) <= FData.size()) qToLittleEndian<T>(v, FData.data() + at);
        return *this;
    }
    QByteArray FData;
};

// The fields of counted entries, one after the other.
class EntryBytes {
public:
    EntryBytes& T16(const QString& text) {
        FBytes.U16(uint16_t(2 * text.size())).Utf16(text);
        return *this;
    }
    EntryBytes& T32(const QString& text) {
        FBytes.I32(int32_t(2 * text.size())).Utf16(text);
        return *this;
    }
    EntryBytes& Flag(char c) {
        FBytes.U16(2).U16(uint16_t(c));
        return *this;
    }
    EntryBytes& I32(int32_t v) {
        FBytes.I32(v);
        return *this;
    }
    EntryBytes& I64(int64_t v) {
        FBytes.I64(v);
        return *this;
    }
    EntryBytes& U16(uint16_t v) {
        FBytes.U16(v);
        return *this;
    }
    EntryBytes& U8(uint8_t v) {
        FBytes.U8(v);
        return *this;
    }
    EntryBytes& Raw(const QByteArray& b) {
        FBytes.Raw(b);
        return *this;
    }
    operator QByteArray() const { return FBytes.Data(); }
    QByteArray Data() const { return FBytes.Data(); }

private:
    Bytes FBytes;
};

// A counted record: the header, the two words of its form and the entries.
inline QByteArray CountedBytes(TConfigurationForm form, uint16_t type, int32_t count,
                               const QByteArray& entries, uint16_t status = 2,
                               uint32_t invokeId = 0x70000042) {
    const int32_t body = int32_t(entries.size());
    Bytes b;
    b.Header(type, status, invokeId);
    switch (form) {
    case cfListA: // L = size - 8, N
        b.I32(8 + body).I32(count);
        break;
    case cfListB: // N, L = size - 8
        b.I32(count).I32(8 + body);
        break;
    case cfListB2: // N, S = size
    case cfListC:
        b.I32(count).I32(16 + body);
        break;
    case cfListD: // S, N
        b.I32(16 + body).I32(count);
        break;
    case cfSingleE: // not read, B = size - 16
        b.I32(0).I32(body);
        break;
    case cfSingleF: // B, not read
        b.I32(body).I32(0);
        break;
    case cfFixed:
        ADD_FAILURE() << "not a counted form";
        break;
    }
    return b.Raw(entries).Data();
}

// An agent that is logged in, and what it raised.
class ConfigAgent : public TICDAgent {
public:
    explicit ConfigAgent(AgentRecorder& rec)
        : TICDAgent(nullptr, false, false, rec.EventSink(), rec.DebugSink(), rec.ErrorSink()) {
        FLoggedIn = true;
    }
    void SetLoggedIn(bool value) { FLoggedIn = value; }
    void SetChange(int32_t eventType, int32_t dataState, const QString& u, const QString& s,
                   const QString& t) {
        FEventType = eventType;
        FEventDataState = dataState;
        FEventUniqueRef = u;
        FEventSecondaryUniqueRef = s;
        FEventTernaryUniqueRef = t;
    }
};

class ConfigFixture : public ::testing::Test {
protected:
    ConfigFixture() : Agent(Rec) {}

    void Walk(const QByteArray& message) {
        ExactBuffer exact(message);
        Agent.ClientReceiveEvent(nullptr, exact.Data(), uint32_t(exact.Size()));
    }

    // Walks the message and copies the object of every event raised.
    template <class T> std::vector<T> Collect(const QByteArray& message) {
        std::vector<T> objects;
        Rec.OnEvent = [&](TICDAgent* agent, int32_t) {
            if (auto* object = dynamic_cast<T*>(agent->EventObject())) objects.push_back(*object);
        };
        Walk(message);
        Rec.OnEvent = nullptr;
        return objects;
    }

    // A fixed record: one event, and the object writes back to the same bytes.
    template <class T> T Fixed(const QByteArray& record, int32_t eventType, int32_t agentEvent = 17) {
        Rec.Events.clear();
        const std::vector<T> objects = Collect<T>(record);
        EXPECT_EQ(Rec.ErrorLines, QStringList());
        EXPECT_EQ(Rec.Events.size(), 1u);
        EXPECT_EQ(objects.size(), 1u);
        if (objects.size() != 1 || Rec.Events.size() != 1) return T{};
        EXPECT_EQ(Rec.Events[0].Event, agentEvent);
        EXPECT_EQ(Rec.Events[0].EventType, eventType);
        EXPECT_EQ(Rec.Events[0].InvokeIdentifier,
                  int32_t(qFromLittleEndian<uint32_t>(record.constData() + 4)));
        EXPECT_EQ(WriteRecord(objects[0]), record)
            << "record " << qFromLittleEndian<uint16_t>(record.constData());
        return objects[0];
    }

    // A counted record: one event per entry, and the entries write back to the same bytes.
    template <class T, TConfigurationForm F>
    std::vector<T> Counted(const QByteArray& record, int32_t eventType, size_t entries,
                           int32_t agentEvent = 17) {
        Rec.Events.clear();
        const std::vector<T> objects = Collect<T>(record);
        EXPECT_EQ(Rec.ErrorLines, QStringList());
        EXPECT_EQ(objects.size(), entries);
        EXPECT_EQ(Rec.Events.size(), entries);
        for (const AgentEvent& e : Rec.Events) {
            EXPECT_EQ(e.Event, agentEvent);
            EXPECT_EQ(e.EventType, eventType);
            EXPECT_EQ(e.InvokeIdentifier, int32_t(qFromLittleEndian<uint32_t>(record.constData() + 4)));
        }
        TRecordHeader header;
        header.RecordType = qFromLittleEndian<uint16_t>(record.constData());
        header.Status = qFromLittleEndian<uint16_t>(record.constData() + 2);
        header.InvokeId = qFromLittleEndian<uint32_t>(record.constData() + 4);
        EXPECT_EQ((WriteConfigurationList<T, F>(header, objects)), record) << "record " << header.RecordType;
        return objects;
    }

    AgentRecorder Rec;
    ConfigAgent Agent;
};

} // namespace cttest
