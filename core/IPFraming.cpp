/*
 * Builds and takes apart messages that carry a length prefix, with an optional digest wrapper
 * inside the payload. Received bytes enter through Feed or through the pair PrepareFeed and
 * CommitFeed, collect in FBuffer, and Continue then runs UnpackRcvMsg, which cuts off one frame
 * after another and calls OnMessage from within the feeding call. FHead marks how far the buffer
 * has been consumed, and FSkip counts the bytes of a dropped frame still to come. Handlers may
 * call back into the reader, so its state is brought up to date before a message is handed on.
 */
#include "core/IPFraming.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// The caller must have checked that four bytes are there. The address may be unaligned, as it is
// behind a digest of odd length, and qFromLittleEndian copes with that.
uint32_t ReadLE32(const char* p) {
    return qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar*>(p));
}

void AppendLE32(QByteArray& out, uint32_t value) {
    char bytes[4];
    qToLittleEndian<uint32_t>(value, reinterpret_cast<uchar*>(bytes));
    out.append(bytes, 4);
}

} // namespace

QString GetMessageFormatTypeName(TMessageFormatType value) {
    switch (value) {
    case mftNone:
        return QStringLiteral("mftNone");
    case mftDWORD:
        return QStringLiteral("mftDWORD");
    case mftCHAR:
        return QStringLiteral("mftCHAR");
    }
    // Reached by a value outside the enumerators: 7 cast to the type comes out as "7".
    return QString::number(value);
}

QString GetConnectionTypeName(TConnectionType value) {
    switch (value) {
    case cctBlocking:
        return QStringLiteral("cctBlocking");
    case cctNonBlocking:
        return QStringLiteral("cctNonBlocking");
    }
    return QString::number(value);
}

QString GetWarningEventName(TWarningEvent value) {
    switch (value) {
    case weGeneral:
        return QStringLiteral("weGeneral");
    case weIntegrityFailure:
        return QStringLiteral("weIntegrityFailure");
    }
    return QString::number(value);
}

QString GetConnectionInfoName(TConnectionInfo value) {
    switch (value) {
    case ciConnected:
        return QStringLiteral("ciConnected");
    case ciDisconnected:
        return QStringLiteral("ciDisconnected");
    case ciConnectionLost:
        return QStringLiteral("ciConnectionLost");
    }
    return QString::number(value);
}

QString GetErrorEventName(TErrorEvent value) {
    switch (value) {
    case eeGeneral:
        return QStringLiteral("eeGeneral");
    case eeSend:
        return QStringLiteral("eeSend");
    case eeReceive:
        return QStringLiteral("eeReceive");
    case eeConnect:
        return QStringLiteral("eeConnect");
    case eeDisconnect:
        return QStringLiteral("eeDisconnect");
    case eeAccept:
        return QStringLiteral("eeAccept");
    case eeLookup:
        return QStringLiteral("eeLookup");
    }
    return QString::number(value);
}

// For the payload "hello", mftDWORD appends 05 00 00 00 and the text, mftCHAR with formatSize 4
// appends "0005hello", and mftNone appends the payload alone. The data must not lie inside packet,
// whose storage may move while it grows.
bool GP_AppendMsgData(QByteArray& packet, TMessageFormatType formatType, uint32_t formatSize,
                      const char* data, uint32_t size) {
    switch (formatType) {
    case mftDWORD: {
        // Sized once and filled in place: two appends cost more than the bytes of a short message.
        const qsizetype at = packet.size();
        packet.reserve(at + 4 + qsizetype(size));
        packet.resize(at + 4 + qsizetype(size));
        char* out = packet.data() + at;
        qToLittleEndian<uint32_t>(size, reinterpret_cast<uchar*>(out));
        // memcpy must not be given a null pointer even for zero bytes, and an empty message may
        // come with one.
        if (size > 0) std::memcpy(out + 4, data, size);
        return true;
    }
    case mftCHAR: {
        const QByteArray digits = QByteArray::number(size);
        // Tested before packet is touched, which is what leaves it unchanged on failure. Size
        // 12345 has five digits and is refused for a width of 4; a width of 0 refuses even size 0,
        // which has one digit.
        if (uint32_t(digits.size()) > formatSize) return false;
        packet.reserve(packet.size() + qsizetype(formatSize) + qsizetype(size));
        // Zeros fill the prefix to its fixed width: size 42 with width 4 gets two of them and
        // becomes "0042".
        packet.append(qsizetype(formatSize - uint32_t(digits.size())), '0');
        packet.append(digits);
        break;
    }
    case mftNone:
        break;
    }
    if (size > 0) packet.append(data, qsizetype(size));
    return true;
}

// The digest covers the data alone, not the two lengths. Ten bytes of data with a digest of 64
// characters make 4 + 64 + 4 + 10 = 82 bytes.
bool GP_BuildChecksumWrapper(const char* data, uint32_t size, const TDigestFunction& digest,
                             QByteArray& wrapper) {
    wrapper.clear();
    QByteArray hex;
    // Calling an empty std::function throws, so it is tested first. A digest function that reports
    // success but gives no text counts as failed.
    if (!digest || !digest(data, size, hex) || hex.isEmpty()) return false;
    wrapper.reserve(8 + hex.size() + qsizetype(size));
    AppendLE32(wrapper, uint32_t(hex.size()));
    wrapper.append(hex);
    AppendLE32(wrapper, size);
    if (size > 0) wrapper.append(data, qsizetype(size));
    return true;
}

// The result starts as ccrMalformed, so each early return reports that, and the two Has flags tell
// how far the reading got. With size 82, D 64 and L 10, the sum 8 + 64 + 10 just fits and the data
// starts at offset 72.
TChecksumCheck GP_CheckChecksumWrapper(const char* payload, uint32_t size, const TDigestFunction& digest) {
    TChecksumCheck check;
    if (size < 4) return check;
    const uint32_t d = ReadLE32(payload);
    check.HasDigestSize = true;
    check.DigestSize = d;
    // The 64-bit constant keeps the sum from wrapping: in 32 bits, 8 + 0xFFFFFFFF would be 7 and
    // pass. Passing this test also means that the second length, at 4 + D, lies inside the
    // payload.
    if (d < GENIP_MIN_DIGEST_LENGTH || 8ull + d > size) return check;
    check.ReceivedDigest = QByteArray(payload + 4, qsizetype(d));
    const uint32_t l = ReadLE32(payload + 4 + d);
    check.HasDataSize = true;
    check.DataSize = l;
    if (8ull + d + l > size) return check;
    check.DataOffset = 8 + d;
    if (!digest || !digest(payload + check.DataOffset, l, check.ComputedDigest) ||
        check.ComputedDigest.isEmpty()) {
        check.Result = ccrDigestFailed;
        return check;
    }
    const qsizetype c = check.ComputedDigest.size();
    // The length test comes first so that memcmp stays inside the received digest. The comparison
    // is by byte, so upper-case and lower-case hex digits differ.
    check.Result = (qsizetype(d) >= c && std::memcmp(check.ReceivedDigest.constData(),
                                                     check.ComputedDigest.constData(), size_t(c)) == 0)
                       ? ccrValid
                       : ccrMismatch;
    return check;
}

// A formatSize of 0 keeps the width set before. The width matters for mftCHAR only, as a DWORD
// prefix is four bytes in any case. Bytes already buffered stay and are read under the new format.
void TFrameReader::SetFormat(TMessageFormatType formatType, uint32_t formatSize) {
    FFormatType = formatType;
    if (formatSize != 0) FFormatSize = formatSize;
}

void TFrameReader::SetMaxMessageSize(uint32_t size) {
    // The limit can be lowered but not raised above the constant. Zero does not mean unlimited: it
    // drops every message that is not empty.
    FMaxMessageSize = std::min(size, GENIP_MAX_PACKET_SIZE);
}

// The flag is cleared before unpacking because the loop in UnpackRcvMsg stops while it is set. A
// handler may pause again during the call, and the rest then stays buffered.
void TFrameReader::Resume() {
    if (!FPaused) return;
    FPaused = false;
    if (FFormatType != mftNone && !FIntegrityFailure && HasBuffer()) UnpackRcvMsg();
}

// The format, the pause and the integrity-failure state survive. Room handed out by PrepareFeed is
// withdrawn too, so its pointer must not be written to afterwards.
void TFrameReader::Reset() {
    FBuffer = QByteArray();
    FHead = 0;
    FPrepared = 0;
    FPartial = false;
    FMessageLength = 0;
    FPrefixLength = 0;
    FSkip = 0;
}

// Leaves Check null; CheckPayload builds the notes that carry a check itself.
void TFrameReader::Note(TFrameNoteKind kind, uint64_t a, uint64_t b, uint64_t c, QByteArray bytes) {
    if (!OnNote) return;
    TFrameNote note{kind, a, b, c, std::move(bytes), nullptr};
    OnNote(note);
}

bool TFrameReader::Feed(const char* data, qsizetype size) {
    return FeedImpl(nullptr, data, size);
}

// Passes the array itself along with its bytes, so that FeedImpl can take over the storage when
// nothing is buffered.
bool TFrameReader::Feed(QByteArray&& data) {
    return FeedImpl(&data, data.constData(), data.size());
}

bool TFrameReader::FeedImpl(QByteArray* owned, const char* data, qsizetype size) {
    // Room from PrepareFeed that was not committed sits at the end of FBuffer. It has to go before
    // anything is appended, or its unset bytes would become part of the stream.
    if (FPrepared > 0) {
        FBuffer.resize(FBuffer.size() - FPrepared);
        FPrepared = 0;
    }
    if (size <= 0) return true;
    if (FFormatType == mftNone) {
        if (OnMessage) OnMessage(data, uint32_t(size));
        return true;
    }
    if (FIntegrityFailure) {
        Note(fnkDiscarded, uint64_t(size));
        Reset();
        return false;
    }
    // With FSkip at 100, a read of 130 bytes loses its first 100 and the other 30 go on as a new
    // frame; a read of 60 is dropped whole and leaves 40 to skip.
    if (FSkip > 0) {
        const qsizetype n = qsizetype(std::min<uint64_t>(FSkip, uint64_t(size)));
        FSkip -= uint64_t(n);
        data += n;
        size -= n;
        // The data now starts inside the array, so taking over the whole array would bring the
        // skipped bytes back.
        owned = nullptr;
        if (size == 0) return true;
    }
    // Has to be worked out before the new bytes are appended, since HasBuffer is true afterwards
    // in any case.
    const bool continued = FPartial || HasBuffer();
    if (!HasBuffer() && owned) {
        // A read at a message boundary: the bytes become the receive buffer without a copy.
        FBuffer = std::move(*owned);
        FHead = 0;
    } else {
        std::memcpy(Grow(size), data, size_t(size));
    }
    Continue(continued, size);
    return true;
}

// A buffer larger than this is not kept once it has been read out: a rare huge frame does not pin its
// memory for the rest of the connection.
constexpr qsizetype kKeptBufferCapacity = 4 * 1024 * 1024;

// Expects FPrepared to be 0, because all bytes behind FHead are taken as received and kept. The
// bytes of the returned room are not set.
char* TFrameReader::Grow(qsizetype size) {
    const qsizetype kept = FBuffer.size() - FHead;
    if (kept == 0 && FBuffer.capacity() > kKeptBufferCapacity) {
        FBuffer = QByteArray();
        FHead = 0;
    }
    // Room behind the bytes, in a buffer of our own (a handler may still hold the one it was given).
    const auto roomAtEnd = [this] {
        // The capacity covers the whole allocation, so the free space in front and the stored
        // bytes come off: 1000 allocated with 100 free in front and 600 stored leaves 300. Shared
        // storage counts as having no room, which makes the steps below replace it instead of
        // writing to it.
        return FBuffer.isDetached()
                   ? FBuffer.capacity() - FBuffer.data_ptr().freeSpaceAtBegin() - FBuffer.size()
                   : qsizetype(0);
    };
    if (FHead > 0 && (kept == 0 || roomAtEnd() < size)) {
        // The consumed head goes only when the room behind runs out, so the rest of a message is moved
        // at most once per read.
        if (FBuffer.isDetached()) {
            // The two ranges overlap when more bytes are kept than were consumed, so memcpy would
            // not do.
            if (kept > 0) std::memmove(FBuffer.data(), FBuffer.constData() + FHead, size_t(kept));
            FBuffer.resize(kept);
        } else {
            FBuffer = FBuffer.mid(FHead);
        }
        FHead = 0;
    }
    if (roomAtEnd() < size) {
        const qsizetype need = FBuffer.size() + size;
        // Growing by at least half keeps many small reads from copying the buffer each time:
        // capacity 1000 with a need of 1100 reserves 1500, while a need of 4000 reserves 4000.
        FBuffer.reserve(std::max(need, FBuffer.capacity() + FBuffer.capacity() / 2));
    }
    FBuffer.resize(FBuffer.size() + size);
    return FBuffer.data() + FBuffer.size() - size;
}

// The room becomes part of FBuffer at once, and FPrepared keeps BufferedBytes from counting it as
// received. A second call withdraws the room of the first.
char* TFrameReader::PrepareFeed(qsizetype size) {
    if (FPrepared > 0) {
        FBuffer.resize(FBuffer.size() - FPrepared);
        FPrepared = 0;
    }
    if (size <= 0) return nullptr;
    char* room = Grow(size);
    FPrepared = size;
    return room;
}

// With 50 bytes buffered, 4096 prepared and 300 used, start is 50 and the buffer is cut back to
// 350. A count above the prepared room is limited to it.
bool TFrameReader::CommitFeed(qsizetype used) {
    const qsizetype start = FBuffer.size() - FPrepared;
    used = std::clamp<qsizetype>(used, 0, FPrepared);
    FBuffer.resize(start + used);
    FPrepared = 0;
    if (used == 0) return true;
    if (FFormatType == mftNone || FIntegrityFailure) {
        // Handed on or discarded as Feed does; the bytes buffered before stay as they were.
        const QByteArray hold = FBuffer;
        // Shrinking the shared buffer detaches it, so the committed bytes live on in hold while
        // FeedImpl reads them.
        FBuffer.resize(start);
        return FeedImpl(nullptr, hold.constData() + start, used);
    }
    qsizetype size = used;
    if (FSkip > 0) {
        const qsizetype n = qsizetype(std::min<uint64_t>(FSkip, uint64_t(size)));
        FSkip -= uint64_t(n);
        // With nothing waiting in front, moving the head drops the bytes without a copy; otherwise
        // they are cut out from behind the waiting ones.
        if (start == FHead)
            FHead += n;
        else
            FBuffer.remove(start, n);
        size -= n;
        if (size == 0) return true;
    }
    // What remains after taking off the new bytes is compared with FHead, which tells whether
    // older bytes were waiting in front of them.
    Continue(FPartial || FBuffer.size() - size > FHead, size);
    return true;
}

// The prefix is read here only to report the length of the message being continued. UnpackRcvMsg
// reads it again from the same place, as FHead has not moved.
void TFrameReader::Continue(bool continued, qsizetype size) {
    // Kept as they came; Resume takes them up.
    if (FPaused) return;
    if (continued) {
        if (!ExtractRcvMsgSz()) {
            FPartial = true;
            return;
        }
        Note(fnkContinued, FMessageLength, uint64_t(BufferedBytes()), uint64_t(size));
    }
    UnpackRcvMsg();
}

// Reads the prefix at FHead without consuming it, so it can be repeated on the same bytes. When it
// returns false, FMessageLength and FPrefixLength still hold older values and must not be used.
bool TFrameReader::ExtractRcvMsgSz() {
    const qsizetype have = BufferedBytes();
    const char* p = FBuffer.constData() + FHead;
    if (FFormatType == mftCHAR) {
        if (uint64_t(have) < FFormatSize) {
            Note(fnkPrefixTooShort, uint64_t(have));
            return false;
        }
        FPrefixLength = FFormatSize;
        uint64_t value = 0;
        bool ok = FFormatSize > 0;
        for (uint32_t i = 0; ok && i < FFormatSize; ++i) {
            if (p[i] < '0' || p[i] > '9')
                ok = false;
            else
                value = value * 10 + uint64_t(p[i] - '0');
            // Checked after each digit, so value is at most 0xFFFFFFFF before the next
            // multiplication and cannot overflow 64 bits, however wide the prefix is.
            if (value > 0xFFFFFFFFull) ok = false;
        }
        if (ok) {
            FMessageLength = uint32_t(value);
        } else {
            Note(fnkPrefixNotNumber, 0, 0, 0, QByteArray(p, qsizetype(FFormatSize)));
            FMessageLength = uint32_t(std::min<uint64_t>(uint64_t(have), 0xFFFFFFFFull));
        }
        return true;
    }
    if (have < 4) {
        Note(fnkPrefixTooShort, uint64_t(have));
        return false;
    }
    FPrefixLength = 4;
    // The bytes 2C 01 00 00 give 300, which counts the payload without the prefix.
    FMessageLength = ReadLE32(p);
    return true;
}

// Payload and size change only on success with the checksum on. The bytes belong to the caller,
// which must hold them through the callbacks.
bool TFrameReader::CheckPayload(const char*& payload, uint32_t& size, bool single, uint64_t bufferBytes) {
    if (!FChecksumOn) return true;
    const TChecksumCheck check = GP_CheckChecksumWrapper(payload, size, Digest);
    if (check.Result == ccrValid) {
        if (OnNote) {
            // The note points to the local check, so a handler that wants it later has to copy it.
            TFrameNote note{fnkChecksum, 0, bufferBytes, 0, {}, &check};
            OnNote(note);
        }
        payload += check.DataOffset;
        size = check.DataSize;
        return true;
    }
    // Set before the callbacks, so that a handler calling ClearIntegrityFailure has the last word.
    FIntegrityFailure = true;
    FPartial = false;
    if (OnNote) {
        TFrameNote note{fnkChecksum, 0, bufferBytes, 0, {}, &check};
        OnNote(note);
        note.Kind = fnkIntegrityFailed;
        note.A = single ? 1 : 0;
        OnNote(note);
    }
    if (OnIntegrityFailure) OnIntegrityFailure(check, single);
    // The failed message and everything behind it go.
    FBuffer = QByteArray();
    FHead = 0;
    FSkip = 0;
    return false;
}

// With a DWORD prefix, the ten bytes 02 00 00 00 68 69 03 00 00 00 give a first frame of 4 + 2 = 6
// bytes. It is delivered and FHead moves on by 6; the next prefix announces 3 bytes with none
// available, so FPartial is set and the loop ends.
void TFrameReader::UnpackRcvMsg() {
    // Both conditions are tested anew for each message, because a handler may have paused or reset
    // the reader, or used up the rest through a nested feed.
    while (HasBuffer() && !FPaused) {
        if (!ExtractRcvMsgSz()) {
            FPartial = true;
            break;
        }
        const uint64_t available = uint64_t(BufferedBytes()) - FPrefixLength;
        const uint64_t frame = uint64_t(FPrefixLength) + FMessageLength;
        // The limit comes before the test for completeness, so an oversized frame is never waited
        // for. One that has arrived whole is stepped over and the loop goes on behind it.
        if (FMessageLength > FMaxMessageSize) {
            FPartial = false;
            if (available < FMessageLength) Note(fnkIncomplete, FMessageLength);
            Note(fnkExceededMax, FMessageLength);
            if (available >= FMessageLength) {
                FHead += qsizetype(frame);
                continue;
            }
            // A declared length of 20000000 with 1000 bytes here leaves 19999000 to skip in later
            // reads.
            FSkip = FMessageLength - available;
            FBuffer = QByteArray();
            FHead = 0;
            break;
        }
        if (available < FMessageLength) {
            Note(fnkIncomplete, FMessageLength);
            FPartial = true;
            break;
        }
        FPartial = false;
        if (available == FMessageLength) {
            // A lone message is handed on in the receive buffer itself, all of it consumed first; the
            // shared copy keeps its bytes valid if a handler feeds or resets the framer meanwhile, and
            // the buffer keeps its room for the next read.
            const uint64_t bufferBytes = uint64_t(BufferedBytes());
            const QByteArray hold = FBuffer;
            const char* payload = hold.constData() + FHead + FPrefixLength;
            uint32_t size = FMessageLength;
            // The payload address above is taken from the old FHead, so it must be worked out
            // before this. A nested feed then finds an empty buffer and starts at a message
            // boundary.
            FHead = FBuffer.size();
            if (!CheckPayload(payload, size, true, bufferBytes)) return;
            Note(fnkSingle);
            if (OnMessage) OnMessage(payload, size);
            return;
        }
        // More bytes follow: hand the message on from the buffer; the shared copy keeps its bytes
        // valid if a handler feeds or resets the framer meanwhile.
        const QByteArray hold = FBuffer;
        const char* payload = hold.constData() + FHead + FPrefixLength;
        uint32_t size = FMessageLength;
        const uint64_t before = uint64_t(BufferedBytes());
        if (!CheckPayload(payload, size, false, before)) return;
        // Moved before the message is handed on, so that a nested feed starts at the next frame
        // and does not deliver this one twice.
        FHead += qsizetype(frame);
        Note(fnkOffline, uint64_t(BufferedBytes()), frame, before);
        if (OnMessage) OnMessage(payload, size);
    }
    // The consumed head stays until the next read needs the room (see Grow).
}
