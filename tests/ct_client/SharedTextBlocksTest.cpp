// The texts of configuration records share blocks of memory: each one must stay its own value whatever
// happens to the message it came from, to its neighbours in the block and to the blocks the thread moves
// on to, and a secret's plain text must still take memory of its own that can be wiped.

#include "ConfigTestSupport.h"

#include "core/SecureString.h"
#include "ct_client/DirectoryRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace cttest;

namespace {

QString NumberRef(int n) {
    return QStringLiteral("{N%1-4F2A-4C1B-9E3D-5E6F00001234}").arg(n, 7, 10, QLatin1Char('0'));
}
QString ContactRef(int n) {
    return QStringLiteral("CON%1").arg(n, 6, 10, QLatin1Char('0'));
}
QString Number(int n) {
    return QStringLiteral("07700 %1").arg(n, 6, 10, QLatin1Char('0'));
}

// A contact numbers record (77, list A) of that many entries, each with its own texts; every fourth has a
// technical number.
QByteArray NumbersRecord(int count) {
    QByteArray entries;
    for (int n = 0; n < count; ++n)
        entries += EntryBytes()
                       .T16(NumberRef(n))
                       .T16(ContactRef(n))
                       .U16(uint16_t(1 + n % 4))
                       .T16(Number(n))
                       .T16(QString())
                       .T16(QString())
                       .T16(n % 4 == 0 ? QStringLiteral("SEP%1").arg(n) : QString())
                       .Data();
    return CountedBytes(cfListA, 77, count, entries);
}

// The entries of the record, each taken over from the one object it is read into, as the download's
// holders take them.
std::vector<std::unique_ptr<TICDContactNumber>> ReadNumbers(const QByteArray& record) {
    std::vector<std::unique_ptr<TICDContactNumber>> entries;
    TRecordContext context;
    context.Data = reinterpret_cast<const uint8_t*>(record.constData());
    context.Size = uint64_t(record.size());
    context.Header = {77, 2, 0};
    TICDContactNumber entry;
    ReadCountedConfigurationRecord(context, cfListA, entry, [&] {
        entries.push_back(std::make_unique<TICDContactNumber>(std::move(entry)));
    });
    EXPECT_EQ(context.Consumed, uint64_t(record.size()));
    return entries;
}

// The text's characters, read here: a sanitizer build checks every read of this code, where a comparison
// made inside Qt would read a block already freed without a word.
std::u16string Chars(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.constData()), size_t(text.size())};
}

void ExpectEntry(const TICDContactNumber& entry, int n) {
    EXPECT_EQ(Chars(entry.NumberRef), Chars(NumberRef(n)));
    EXPECT_EQ(Chars(entry.ContactRef), Chars(ContactRef(n)));
    EXPECT_EQ(entry.NumberType, 1 + n % 4);
    EXPECT_EQ(Chars(entry.Number), Chars(Number(n)));
    EXPECT_EQ(Chars(entry.Field7), Chars(n % 4 == 0 ? QStringLiteral("SEP%1").arg(n) : QString()));
}

} // namespace

TEST(SharedTextBlocks, TextsOutliveTheirMessageAndEveryBlockTheThreadMovesOn) {
    // Enough texts for many blocks, read in two messages.
    constexpr int kCount = 1500;
    QByteArray first = NumbersRecord(kCount);
    auto entries = ReadNumbers(first);
    QByteArray second = NumbersRecord(3);
    auto more = ReadNumbers(second);
    ASSERT_EQ(entries.size(), size_t(kCount));
    ASSERT_EQ(more.size(), 3u);
    // The messages' bytes go: the texts are copies.
    first.fill('\xee');
    second.fill('\xee');
    first.clear();
    second.clear();
    for (int n = 0; n < kCount; ++n) {
        SCOPED_TRACE(n);
        ExpectEntry(*entries[size_t(n)], n);
    }
    // Most entries go, in no particular order: the rest keep their values.
    for (int n = 0; n < kCount; ++n)
        if (n % 7 != 3) entries[size_t(n)].reset();
    for (int n = 3; n < kCount; n += 7)
        ExpectEntry(*entries[size_t(n)], n);
    for (int n = 0; n < 3; ++n)
        ExpectEntry(*more[size_t(n)], n);
}

// A download's records are read on the thread of its connection and applied, kept and let go on others,
// often after that thread has ended: its blocks stay as long as any text in them does, and go with the
// last of them wherever that is.
TEST(SharedTextBlocks, TextsOutliveTheThreadThatReadThem) {
    constexpr int kCount = 1500;
    std::vector<std::unique_ptr<TICDContactNumber>> entries;
    std::thread reader([&entries] { entries = ReadNumbers(NumbersRecord(kCount)); });
    reader.join();
    ASSERT_EQ(entries.size(), size_t(kCount));
    // The thread has ended, and its share of the block it read into last with it.
    for (int n = 0; n < kCount; ++n) {
        SCOPED_TRACE(n);
        ExpectEntry(*entries[size_t(n)], n);
    }
    // Copies taken here and the originals let go: the copies hold the blocks.
    std::vector<QString> numbers;
    for (const auto& entry : entries)
        numbers.push_back(entry->Number);
    entries.clear();
    for (int n = 0; n < kCount; ++n)
        EXPECT_EQ(Chars(numbers[size_t(n)]), Chars(Number(n)));
}

TEST(SharedTextBlocks, ChangingATextLeavesItsNeighboursAsTheyWere) {
    auto entries = ReadNumbers(NumbersRecord(40));
    ASSERT_EQ(entries.size(), 40u);
    // Grown, written into, cut short and cleared: each in its own place, next to texts that stay.
    entries[10]->Number.append(QStringLiteral(" extension 12345678901234567890"));
    entries[11]->NumberRef[1] = QLatin1Char('X');
    entries[12]->ContactRef.chop(2);
    entries[13]->Number.clear();
    entries[14]->NumberRef.prepend(QStringLiteral("prefix-"));
    EXPECT_EQ(entries[10]->Number, Number(10) + QStringLiteral(" extension 12345678901234567890"));
    EXPECT_EQ(entries[11]->NumberRef, QString(NumberRef(11)).replace(1, 1, QLatin1Char('X')));
    EXPECT_EQ(entries[12]->ContactRef, ContactRef(12).chopped(2));
    EXPECT_TRUE(entries[13]->Number.isEmpty());
    EXPECT_EQ(entries[14]->NumberRef, QStringLiteral("prefix-") + NumberRef(14));
    for (int n : {9, 15, 39}) {
        SCOPED_TRACE(n);
        ExpectEntry(*entries[size_t(n)], n);
    }
    EXPECT_EQ(entries[10]->NumberRef, NumberRef(10));
    EXPECT_EQ(entries[11]->Number, Number(11));
    EXPECT_EQ(entries[13]->ContactRef, ContactRef(13));
    // A text left alone in its block changes in place without touching what the others left there.
    for (int n = 0; n < 40; ++n)
        if (n != 20) entries[size_t(n)].reset();
    entries[20]->ContactRef.append(QStringLiteral("-and-a-rather-longer-tail"));
    EXPECT_EQ(entries[20]->ContactRef, ContactRef(20) + QStringLiteral("-and-a-rather-longer-tail"));
    EXPECT_EQ(entries[20]->Number, Number(20));
    EXPECT_EQ(entries[20]->NumberRef, NumberRef(20));
}

TEST(SharedTextBlocks, OnlyTextsReadOutsideTheirOwnBuffersShareAndASecretsCanBeWiped) {
    const QByteArray text = EntryBytes().T16(QStringLiteral("Secret-1")).Data();
    const auto read = [&text] {
        TRecordReader reader(reinterpret_cast<const uint8_t*>(text.constData()), uint64_t(text.size()));
        QString value;
        reader.Counted16(value);
        return value;
    };
    // Outside a configuration record every text has its own memory, as before.
    QString plain = read();
    EXPECT_TRUE(plain.isDetached());
    {
        const ct_detail::TSharedTextBlocks blocks;
        QString shared = read();
        EXPECT_EQ(shared, QStringLiteral("Secret-1"));
        EXPECT_FALSE(shared.isDetached());
        {
            const ct_detail::TOwnTextBuffers own;
            QString secret = read();
            ASSERT_TRUE(secret.isDetached());
            // The secure string's wipe reaches the plain text's own memory.
            const QChar* chars = secret.constData();
            EXPECT_TRUE(ZeroStringChars(secret));
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(chars[i], QChar(0));
        }
        // And the blocks serve again after it.
        EXPECT_FALSE(read().isDetached());
    }
    // A secure field of a configuration entry is read under its own buffer: the kept secret is whole.
    TExtSourceProperty property;
    const QByteArray entry = EntryBytes()
                                 .T16(QStringLiteral("SRC1"))
                                 .T16(QStringLiteral("PASSWORD"))
                                 .T16(QStringLiteral("x"))
                                 .T16(QStringLiteral("Secret-2"))
                                 .Data();
    {
        const ct_detail::TSharedTextBlocks blocks;
        TRecordReader reader(reinterpret_cast<const uint8_t*>(entry.constData()), uint64_t(entry.size()));
        Entry(reader, property);
    }
    EXPECT_EQ(property.Field2, QStringLiteral("PASSWORD"));
    EXPECT_EQ(SecretText(property.Field4), QStringLiteral("Secret-2"));
}

TEST(SharedTextBlocks, FlagsAreOneCharacterTexts) {
    for (const char16_t c : {u'Y', u'n', u'\x7f', u'\x80', u'\x00e9', u'\x4e2d'}) {
        SCOPED_TRACE(int(c));
        const QString text = ct_detail::CharToString(c);
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text.at(0), QChar(c));
    }
    QString y = ct_detail::CharToString(u'Y');
    y[0] = QLatin1Char('N');
    EXPECT_EQ(ct_detail::CharToString(u'Y'), QStringLiteral("Y"));
}
