#pragma once
// For the request records: an agent that keeps what it would send instead of sending it, in the state a
// test gives it, and a writer of fixed-size record images by offset (the layout tables' form).

#include "CtTestSupport.h"

#include "ct_client/ICDAgent.h"
#include "ct_client/Permissions.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace cttest {

// Bytes of a record written field by field at the offsets of its table; everything else stays zero.
class Image {
public:
    explicit Image(int size) : FData(size, '\0') {}
    Image& U8(int at, uint8_t v) { return Put(at, v); }
    Image& U16(int at, uint16_t v) { return Put(at, v); }
    Image& U32(int at, uint32_t v) { return Put(at, v); }
    Image& I32(int at, int32_t v) { return Put(at, v); }
    Image& I64(int at, int64_t v) { return Put(at, v); }
    Image& F64(int at, double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof v);
        return Put(at, bits);
    }
    Image& Header(uint16_t type, uint16_t status, uint32_t invokeId) {
        return U16(0, type).U16(2, status).U32(4, invokeId);
    }
    // UTF-16LE characters from the offset; the terminator is the zero already there.
    Image& Text(int at, const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i)
            U16(at + int(2 * i), text.at(i).unicode());
        return *this;
    }
    QByteArray Data() const { return FData; }
    operator QByteArray() const { return FData; }

private:
    template <class T> Image& Put(int at, T v) {
        if (at < 0 || at + int(sizeof(T)) > FData.size()) {
            ADD_FAILURE() << "field at " << at << " outside the image of " << FData.size();
            return *this;
        }
        qToLittleEndian<T>(v, reinterpret_cast<uchar*>(FData.data()) + at);
        return *this;
    }
    QByteArray FData;
};

// An agent whose records go to Sent; Refuse makes the framed client refuse them.
class CapturingAgent : public TICDAgent {
public:
    explicit CapturingAgent(TDebugEvent debug = {}, TICDAgentEvent events = {})
        : TICDAgent(nullptr, false, false, std::move(events), std::move(debug)) {}

    void SetConnected(bool connected) { FConnected = connected; }
    void SetLoggedIn(bool loggedIn) {
        FConnected = FConnected || loggedIn;
        FLoggedIn = loggedIn;
    }
    using TICDAgent::SetPermissions;
    void SetOperator(const QString& clientReference, const QString& ddid) {
        FClientReference = clientReference;
        FDDID = ddid;
    }
    // The last record sent; empty when none was.
    QByteArray Last() const { return Sent.empty() ? QByteArray() : Sent.back(); }

    std::vector<QByteArray> Sent;
    bool Refuse = false;

protected:
    bool SendRecordBytes(const QByteArray& bytes) override {
        if (Refuse) return false;
        Sent.push_back(bytes);
        return true;
    }
};

// A permission model of community "COM1" that grants read on each (element, instance) listed and nothing
// else.
inline std::unique_ptr<TPermissions>
PermissionsReading(const std::vector<std::pair<QString, QString>>& readable) {
    auto permissions = std::make_unique<TPermissions>();
    permissions->SetCommunityRef(QStringLiteral("COM1"));
    int n = 0;
    for (const auto& [element, instance] : readable) {
        TCommunityItem item;
        item.ItemRef = QStringLiteral("ITEM%1").arg(++n);
        item.CommunityRef = QStringLiteral("COM1");
        item.ElementRef = element;
        item.Read = QLatin1Char('Y');
        item.Write = QLatin1Char('N');
        item.InstanceRef = instance;
        permissions->ApplyCommunityItem(item);
    }
    return permissions;
}

// The bytes of a sent record against the image of its table, with the fields a test cannot know (random,
// cipher) blanked in both first.
inline void ExpectSameBytes(const QByteArray& actual, const QByteArray& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "first difference at offset " << i << ": " << int(uint8_t(actual[i]))
                          << " instead of " << int(uint8_t(expected[i]));
            return;
        }
}

// UTF-16 text of a fixed array read by hand: the characters up to the first NUL.
inline QString WideAt(const QByteArray& bytes, int at, int maxChars) {
    QString text;
    for (int i = 0; i < maxChars && at + 2 * i + 1 < bytes.size(); ++i) {
        const char16_t c = qFromLittleEndian<char16_t>(bytes.constData() + at + 2 * i);
        if (c == 0) break;
        text += QChar(c);
    }
    return text;
}

} // namespace cttest
