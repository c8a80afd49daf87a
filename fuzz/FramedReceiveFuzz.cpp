/*
 * Gives one stream to three readers set up alike, whole, in small copied reads and in reads
 * written straight into the reader's buffer, then compares what they delivered. Configure ties
 * each reader to a TRun, whose counters and message list are the only things compared. Last, the
 * stream is treated as a payload, framed as a sender would and read back by a fourth reader.
 */
#include "fuzz/FramedReceiveFuzz.h"

#include "core/IPFraming.h"

#include <QCryptographicHash>

#include <cstring>
#include <vector>

namespace {

// Both the wrapper's builder and the readers use this function, so the round trip compares digests
// in the same form, lower-case hex text. It always reports success.
bool Sha256Hex(const char* data, uint32_t size, QByteArray& digest) {
    digest =
        QCryptographicHash::hash(QByteArrayView(data, qsizetype(size)), QCryptographicHash::Sha256).toHex();
    return true;
}

struct TRun {
    std::vector<QByteArray> Messages;
    int IntegrityFailures = 0;
    bool PrefixNotNumber = false;
};

// The callbacks keep a reference to run, so run has to outlive the last feed of the reader.
// Messages are copied out, which leaves the later comparison independent of the reader's buffer.
void Configure(TFrameReader& reader, TRun& run, TMessageFormatType type, uint32_t formatSize, bool checksum) {
    reader.SetFormat(type, formatSize);
    reader.SetChecksumOn(checksum);
    reader.Digest = Sha256Hex;
    reader.OnMessage = [&run](const char* data, uint32_t size) {
        run.Messages.emplace_back(data, qsizetype(size));
    };
    reader.OnIntegrityFailure = [&run](const TChecksumCheck&, bool) { ++run.IntegrityFailures; };
    reader.OnNote = [&run](const TFrameNote& note) {
        if (note.Kind == fnkPrefixNotNumber) run.PrefixNotNumber = true;
    };
}

} // namespace

bool FuzzFramedReceiveOne(const uint8_t* data, size_t size) {
    if (size < 2) return true;
    const bool checksum = (data[0] & 1) != 0;
    const bool charPrefix = (data[0] & 2) != 0;
    const TMessageFormatType type = charPrefix ? mftCHAR : mftDWORD;
    // With byte 0 at 0x0E, bit 0 is clear and bit 1 set, and 0x0E >> 2 is 3, so the prefix has 4
    // digits and there is no checksum.
    const uint32_t formatSize = charPrefix ? 1 + (data[0] >> 2) % 8 : 4;
    uint32_t seed = data[1];
    const char* stream = reinterpret_cast<const char*>(data + 2);
    const qsizetype length = qsizetype(size - 2);

    // The whole stream in one read.
    TRun whole;
    TFrameReader one;
    Configure(one, whole, type, formatSize, checksum);
    one.Feed(QByteArray(stream, length));

    // The same stream in reads of 1 to 64 bytes.
    TRun pieces;
    TFrameReader many;
    Configure(many, pieces, type, formatSize, checksum);
    for (qsizetype at = 0; at < length;) {
        // Unsigned arithmetic wraps by definition, so an input gives the same cuts on each replay.
        // A seed of 0 becomes 12345, whose upper half is 0, and the first read is 1 byte.
        seed = seed * 1103515245u + 12345u;
        const qsizetype n = std::min<qsizetype>(length - at, 1 + (seed >> 16) % 64);
        many.Feed(stream + at, n);
        at += n;
    }

    // The same stream read straight into the framer's buffer, in reads of 1 to 64 bytes, each given more
    // room than it fills, with now and then room given up unfilled before a read fed the ordinary way.
    TRun inPlace;
    TFrameReader direct;
    Configure(direct, inPlace, type, formatSize, checksum);
    for (qsizetype at = 0; at < length;) {
        // The seed runs on from the loop above instead of starting again, so this reader is
        // generally cut at other places.
        seed = seed * 1103515245u + 12345u;
        const qsizetype n = std::min<qsizetype>(length - at, 1 + (seed >> 16) % 64);
        // The room is n bytes plus 0, 4096 or 8192, never less than n, so the copy below fits.
        char* room = direct.PrepareFeed(n + qsizetype(seed % 3) * 4096);
        // About one read in seven leaves the prepared room uncommitted; nothing of it may show up
        // among the messages.
        if ((seed >> 8) % 7 == 0) {
            direct.Feed(stream + at, n);
        } else {
            std::memcpy(room, stream + at, size_t(n));
            direct.CommitFeed(n);
        }
        at += n;
    }

    // The sum over a run is held against the stream, not just each message, so bytes delivered
    // twice can show up here too. The two control bytes are not part of length.
    for (const TRun* run : {&whole, &pieces, &inPlace}) {
        qsizetype total = 0;
        for (const QByteArray& m : run->Messages)
            total += m.size();
        if (total > length) return false;
    }
    // A CHAR prefix that is no number takes the buffer's size as the length, which depends on the reads.
    if (!whole.PrefixNotNumber && !pieces.PrefixNotNumber) {
        if (whole.Messages != pieces.Messages || whole.IntegrityFailures != pieces.IntegrityFailures)
            return false;
    }
    // Compared apart from the pair above, so a bad prefix seen only by the in-pieces reader does
    // not skip this check.
    if (!whole.PrefixNotNumber && !inPlace.PrefixNotNumber) {
        if (whole.Messages != inPlace.Messages || whole.IntegrityFailures != inPlace.IntegrityFailures)
            return false;
    }

    // What the sending side frames comes back whole.
    if (length <= 4096) {
        QByteArray payload(stream, length);
        QByteArray packet;
        bool framed = true;
        // With the checksum on, the length prefix counts the wrapper and not the bare payload, so
        // the wrapper has to be built first.
        if (checksum) {
            QByteArray wrapper;
            framed =
                GP_BuildChecksumWrapper(payload.constData(), uint32_t(payload.size()), Sha256Hex, wrapper) &&
                GP_AppendMsgData(packet, type, formatSize, wrapper.constData(), uint32_t(wrapper.size()));
        } else {
            framed =
                GP_AppendMsgData(packet, type, formatSize, payload.constData(), uint32_t(payload.size()));
        }
        // A payload the framing functions refuse is passed over and not counted as a failure. An
        // empty payload that was framed must still come back as one empty message.
        if (framed) {
            TRun back;
            TFrameReader reader;
            Configure(reader, back, type, formatSize, checksum);
            reader.Feed(packet.constData(), packet.size());
            if (back.Messages.size() != 1 || back.Messages[0] != payload || back.IntegrityFailures != 0)
                return false;
        }
    }
    return true;
}
