#include "ct_client/RecordIO.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ct_detail {

namespace {

using TTextData = QTypedArrayData<char16_t>;

// The thread's shared text blocks: the block texts are carved from now, the room left there, and whether
// texts are carved at all. The thread takes the shares of a block's texts in advance, as many as it could
// ever carve there, so that a text carved takes one without an atomic step of its own (a locked
// instruction waits for the text's characters to be stored first); the shares not handed out go with the
// thread's own when it moves on.
struct TTextBlocks {
    // 4 KB: some hundreds of references and names, and little held by a block kept alive by one of them.
    static constexpr qsizetype kUnits = 2048 - 16;
    // Longer texts take their own memory: a block is not meant to hold a few of them.
    static constexpr qsizetype kLongest = 256;

    TTextData* Block = nullptr;
    char16_t* Next = nullptr;
    qsizetype Left = 0;
    int Unused = 0;    // shares taken in advance and not handed to a text yet
    int Scopes = 0;    // TSharedTextBlocks alive
    int OwnScopes = 0; // TOwnTextBuffers alive

    ~TTextBlocks() { Release(); }
    void Release() {
        // The thread's own share and the unused ones go in one step; the last to go frees the block.
        if (Block && Block->ref_.fetchAndSubOrdered(Unused + 1) == Unused + 1) TTextData::deallocate(Block);
        Block = nullptr;
        Next = nullptr;
        Left = 0;
        Unused = 0;
    }
    bool Carving() const { return Scopes > 0 && OwnScopes == 0; }
    // The text in the block, which takes a share; false when it does not fit one.
    bool Carve(const uint8_t* data, qsizetype units, QString& text) {
        if (units > kLongest) return false;
        if (Left < units + 1) {
            Release();
            auto [header, start] = TTextData::allocate(kUnits);
            if (!header || !start) return false;
            Block = header;
            Next = start;
            Left = header->allocatedCapacity();
            // Each text takes two units at least (a character and its NUL). No text holds the block yet.
            Unused = int(Left / 2);
            header->ref_.storeRelaxed(Unused + 1);
        }
        std::memcpy(Next, data, size_t(units) * 2);
        Next[units] = u'\0';
        --Unused;
        text = QString(QString::DataPointer(Block, Next, units));
        Next += units + 1;
        Left -= units + 1;
        return true;
    }
};

TTextBlocks& TextBlocksOfThread() {
    thread_local TTextBlocks blocks;
    return blocks;
}

} // namespace

TSharedTextBlocks::TSharedTextBlocks() {
    ++TextBlocksOfThread().Scopes;
}

// The block stays the thread's between scopes: records of one message, and the next message's, go on
// filling it. Its texts keep it alive while they live.
TSharedTextBlocks::~TSharedTextBlocks() {
    --TextBlocksOfThread().Scopes;
}

TOwnTextBuffers::TOwnTextBuffers() {
    ++TextBlocksOfThread().OwnScopes;
}

TOwnTextBuffers::~TOwnTextBuffers() {
    --TextBlocksOfThread().OwnScopes;
}

QString CharToString(char16_t ch) {
    static const std::array<QString, 128> ascii = [] {
        std::array<QString, 128> made;
        for (char16_t c = 0; c < 128; ++c)
            made[c] = QString(QChar(c));
        return made;
    }();
    return ch < 128 ? ascii[ch] : QString(QChar(ch));
}

QString WideToString(const uint8_t* data, uint64_t units, bool stopAtNul) {
    if (stopAtNul) {
        for (uint64_t i = 0; i < units; ++i)
            if (data[2 * i] == 0 && data[2 * i + 1] == 0) {
                units = i;
                break;
            }
    }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (units > 0)
        if (TTextBlocks& blocks = TextBlocksOfThread(); blocks.Carving()) {
            QString carved;
            if (blocks.Carve(data, qsizetype(units), carved)) return carved;
        }
#endif
    QString text(qsizetype(units), Qt::Uninitialized);
    // Empty, but not null; writing through data() would give it a buffer of its own.
    if (units == 0) return text;
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (units > 0) std::memcpy(out, data, size_t(units) * 2);
#else
    for (uint64_t i = 0; i < units; ++i)
        out[i] = qFromLittleEndian<char16_t>(data + 2 * i);
#endif
    return text;
}

void PutWide(uint8_t* out, const QString& text, qsizetype units) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    std::memcpy(out, text.utf16(), size_t(units) * 2);
#else
    for (qsizetype i = 0; i < units; ++i)
        qToLittleEndian<char16_t>(text.at(i).unicode(), out + 2 * i);
#endif
}

void AppendWide(QByteArray& out, const QString& text) {
    const qsizetype at = out.size();
    out.resize(at + text.size() * 2);
    PutWide(reinterpret_cast<uint8_t*>(out.data()) + at, text, text.size());
}

} // namespace ct_detail

void TLayoutChecker::Declare(TRecordSizeKind kind, uint32_t size) {
    if (FDeclared) Problem(QStringLiteral("size declared twice"));
    if (!FFields.empty()) Problem(QStringLiteral("fields before the size"));
    if (size < ICD_HEADER_SIZE)
        Problem(QStringLiteral("fixed part of %1 bytes is shorter than the header").arg(size));
    FDeclared = true;
    FRule.Kind = kind;
    FRule.FixedPart = size;
}

void TLayoutChecker::Field(uint64_t offset, uint64_t width) {
    if (!FDeclared) Problem(QStringLiteral("field at %1 before the size").arg(offset));
    if (offset + width > FRule.FixedPart)
        Problem(QStringLiteral("field at %1 of %2 bytes outside the fixed part of %3")
                    .arg(offset)
                    .arg(width)
                    .arg(FRule.FixedPart));
    FFields.push_back({offset, width});
}

void TLayoutChecker::Sequential() {
    if (!FDeclared) Problem(QStringLiteral("variable part before the size"));
    if (FRule.Kind == rskFixed) Problem(QStringLiteral("variable part in a fixed-size record"));
    FSequential = true;
}

QStringList TLayoutChecker::Finish() {
    if (!FDeclared) Problem(QStringLiteral("no size"));
    if (!FHeader) Problem(QStringLiteral("no header"));
    std::vector<TField> fields = FFields;
    std::sort(fields.begin(), fields.end(),
              [](const TField& a, const TField& b) { return a.Offset < b.Offset; });
    for (size_t i = 1; i < fields.size(); ++i)
        if (fields[i].Offset < fields[i - 1].Offset + fields[i - 1].Width)
            Problem(QStringLiteral("field at %1 overlaps the field at %2")
                        .arg(fields[i].Offset)
                        .arg(fields[i - 1].Offset));
    return FProblems;
}
