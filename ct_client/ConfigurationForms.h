#pragma once
// The forms every configuration record has, and the field helpers their layouts share.
//
// A fixed record is one object at fixed offsets; its class carries the record header and describes itself
// with Layout(io, object), as the other records of the protocol do. The counted forms carry two 32-bit words
// after the header, a size and an entry count in an order of their own, and entries of sequential fields
// from offset 16; the entry class describes one entry with Entry(io, object). The client reads such a record
// entry by entry into its one object and raises each (ReadConfigurationRecord); the simulated server and
// the tests write whole records (TConfigurationList).
//
// Sizes are checked before anything is read: a record must be long enough for the words its form announces
// and lie inside the message. The header-only sizes the protocol defines stay valid: a list A record whose
// length word is 0 takes 8 bytes, a list B record of fewer than 16 bytes takes its stated size; neither
// reads an entry.

#include "core/SecureString.h"
#include "ct_client/RecordIO.h"
#include "ct_client/RecordWalk.h"

#include <QChar>
#include <QString>

#include <bit>
#include <cstdint>
#include <vector>

enum TConfigurationForm : uint8_t {
    cfFixed,
    cfListA,   // offset 8: L, 12: N; size L + 8; entries only when L > 0, L = 0 takes 8 bytes
    cfListB,   // offset 8: N, 12: L; size L + 8; entries only when L > 0; a size below 16 reads nothing
    cfListB2,  // offset 8: N, 12: S; size S (S > 0 to read)
    cfListC,   // offset 8: N, 12: S; size S
    cfListD,   // offset 8: S, 12: N; size S
    cfSingleE, // offset 8: not read, 12: B; one entry; size B + 16
    cfSingleF, // offset 8: B, 12: not read; one entry; size B + 16
};

constexpr uint32_t ICD_CONFIG_LIST_HEAD = 16;

// Where each form keeps its words, and how its size follows from its size word.
struct TConfigurationFormWords {
    uint32_t SizeOffset;
    int64_t SizeAddend;   // size = word + addend
    int32_t CountOffset;  // -1 for the single forms
    uint32_t SpareOffset; // the single forms' word that is not read
};
TConfigurationFormWords FormWords(TConfigurationForm form);
const char* FormName(TConfigurationForm form);

// The size of a counted-form record at data[0, available): by its words, checked against what the form
// announces and the message. Raises ERecordBounds naming the form otherwise.
uint64_t ConfigurationRecordSize(TConfigurationForm form, const uint8_t* data, uint64_t available);
// Whether a counted-form record of that size carries entries.
bool ConfigurationRecordHasEntries(TConfigurationForm form, uint64_t size);

// ---- field helpers for the layouts ----

// A flag: a one-character counted text, normally 'Y' or 'N'. The count is not checked; 2 is written.
template <class TIO> void Flag(TIO& io, QChar& v) {
    uint16_t count = 2;
    io.SeqU16(count);
    uint16_t ch = v.unicode();
    io.SeqU16(ch);
    if constexpr (TIO::Direction == ldRead) v = QChar(ch);
}

// A flag kept as a one-character text (empty for a NUL character).
template <class TIO> void FlagText(TIO& io, QString& v) {
    uint16_t count = 2;
    io.SeqU16(count);
    uint16_t ch = v.isEmpty() ? 0 : v.at(0).unicode();
    io.SeqU16(ch);
    if constexpr (TIO::Direction == ldRead) v = ch ? ct_detail::CharToString(ch) : QString();
}

// One UTF-16 character at a fixed offset, kept as a one-character text (empty for a NUL character).
template <class TIO> void CharText(TIO& io, uint32_t offset, QString& v) {
    uint16_t ch = v.isEmpty() ? 0 : v.at(0).unicode();
    io.U16(offset, ch);
    if constexpr (TIO::Direction == ldRead) v = ch ? ct_detail::CharToString(ch) : QString();
}

// A uint16 on the wire kept in a 32-bit field whose upper half stays 0.
template <class TIO> void Word32(TIO& io, int32_t& v) {
    uint16_t w = uint16_t(v);
    io.SeqU16(w);
    if constexpr (TIO::Direction == ldRead) v = w;
}

// A uint16 on the wire that is one UTF-16 character.
template <class TIO> void WideChar(TIO& io, QChar& v) {
    uint16_t ch = v.unicode();
    io.SeqU16(ch);
    if constexpr (TIO::Direction == ldRead) v = QChar(ch);
}

// Eight bytes holding a date and time in the platform's day-count floating-point form, kept bit for bit.
template <class TIO> void DateTime64(TIO& io, double& v) {
    int64_t bits = std::bit_cast<int64_t>(v);
    io.SeqI64(bits);
    if constexpr (TIO::Direction == ldRead) v = std::bit_cast<double>(bits);
}

// Bytes that are skipped when read and written as zeros.
template <class TIO> void Unread16(TIO& io) {
    uint16_t skipped = 0;
    io.SeqU16(skipped);
}

// A counted text held only as a secure string: the reader wipes its plain copy, the writer retrieves the
// secret for its write and releases it at once.
namespace ct_detail {
class TSecretForWrite {
public:
    explicit TSecretForWrite(const ISecureStringPtr& secret);
    ~TSecretForWrite();
    TSecretForWrite(const TSecretForWrite&) = delete;
    TSecretForWrite& operator=(const TSecretForWrite&) = delete;
    QString& Text() { return FText; }

private:
    ISecureStringPtr FSecret;
    IPlainStringPtr FPlain;
    QString FText;
};
} // namespace ct_detail

template <class TIO, class TCounted> void SecureText(TIO& io, ISecureStringPtr& v, TCounted counted) {
    if constexpr (TIO::Direction == ldRead) {
        QString plain;
        // Its own memory, which the secure string wipes.
        const ct_detail::TOwnTextBuffers own;
        (io.*counted)(plain);
        v = CreateSecureString(plain);
    } else if constexpr (TIO::Direction == ldWrite) {
        ct_detail::TSecretForWrite secret(v);
        (io.*counted)(secret.Text());
    } else {
        QString none;
        (io.*counted)(none);
    }
}

template <class TIO> void Secure16(TIO& io, ISecureStringPtr& v) {
    SecureText(io, v, &TIO::Counted16);
}

template <class TIO> void Secure32(TIO& io, ISecureStringPtr& v) {
    SecureText(io, v, &TIO::Counted32);
}

// The secret's text, for tests and the simulated server; empty for none.
QString SecretText(const ISecureStringPtr& secret);
ISecureStringPtr MakeSecret(QString text);

// ---- whole records, for writing and for checking a description ----

// A counted-form record: the header, the words its form announces and its entries.
template <class T, TConfigurationForm F> struct TConfigurationList {
    static_assert(F != cfFixed);
    TRecordHeader Header;
    std::vector<T> Entries;
};

template <class TIO, class T, TConfigurationForm F> void Layout(TIO& io, TConfigurationList<T, F>& r) {
    static_assert(TIO::Direction != ldRead,
                  "counted records are read entry by entry (ReadConfigurationRecord)");
    const TConfigurationFormWords words = FormWords(F);
    io.FixedPart(ICD_CONFIG_LIST_HEAD);
    io.template SizeField<int32_t>(words.SizeOffset, words.SizeAddend);
    io.Header(r.Header);
    int32_t count = int32_t(r.Entries.size());
    int32_t spare = 0;
    if (words.CountOffset >= 0)
        io.I32(uint32_t(words.CountOffset), count);
    else
        io.I32(words.SpareOffset, spare);
    if constexpr (TIO::Direction == ldCheck) {
        T sample{};
        Entry(io, sample);
    } else {
        if (words.CountOffset < 0 && r.Entries.size() != 1)
            throw ERecordWrite(QStringLiteral("a single-entry record with %1 entries").arg(r.Entries.size()));
        for (T& entry : r.Entries)
            Entry(io, entry);
    }
}

template <class T, TConfigurationForm F>
QByteArray WriteConfigurationList(const TRecordHeader& header, const std::vector<T>& entries) {
    TConfigurationList<T, F> record;
    record.Header = header;
    record.Entries = entries;
    return WriteRecord(record);
}

// ---- reading, entry by entry ----

// Reads a fixed configuration record in the context: its size first (the context's Consumed), then, for
// status 2, the record into the one object followed by onEntry.
template <class T, class TOnEntry>
void ReadFixedConfigurationRecord(TRecordContext& context, T& object, TOnEntry&& onEntry) {
    const uint64_t size = SizeRuleOf<T>().FixedPart;
    if (size > context.Size)
        throw ERecordBounds(QStringLiteral("fixed record of %1 bytes, %2 left").arg(size).arg(context.Size));
    context.Consumed = size;
    if (context.Header.Status != 2) return;
    const ct_detail::TSharedTextBlocks texts;
    TRecordReader reader(context.Data, size);
    Layout(reader, object);
    onEntry();
}

// Reads a counted configuration record in the context with its form: its size first (the context's
// Consumed), then, for status 2, each entry into the one object followed by onEntry. An entry that does not
// fit the record raises ERecordBounds; entries handed on before stay handed on.
template <class T, class TOnEntry>
void ReadCountedConfigurationRecord(TRecordContext& context, TConfigurationForm form, T& object,
                                    TOnEntry&& onEntry) {
    const uint64_t size = ConfigurationRecordSize(form, context.Data, context.Size);
    context.Consumed = size;
    if (context.Header.Status != 2 || !ConfigurationRecordHasEntries(form, size)) return;
    const TConfigurationFormWords words = FormWords(form);
    const ct_detail::TSharedTextBlocks texts;
    TRecordReader reader(context.Data, size);
    reader.FixedPart(ICD_CONFIG_LIST_HEAD);
    int64_t count = 1;
    if (words.CountOffset >= 0) {
        int32_t n = 0;
        reader.I32(uint32_t(words.CountOffset), n);
        if (n < 0) throw ERecordBounds(QStringLiteral("negative entry count %1").arg(n));
        count = n;
    }
    // Every entry takes bytes, so a count larger than the record ends at the record's end.
    for (int64_t i = 0; i < count; ++i) {
        Entry(reader, object);
        onEntry();
    }
}
