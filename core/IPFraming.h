#pragma once
// Link types and the length framing shared by the framed TCP client and server: the enumerations both
// report with, packet building, the checksum wrapper, and a receive framer that is fed bytes without a
// socket (so it can be tested and fuzzed on its own).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

enum TMessageFormatType : uint8_t { mftNone, mftDWORD, mftCHAR };
enum TConnectionType : uint8_t { cctBlocking, cctNonBlocking };
enum TWarningEvent : uint8_t { weGeneral, weIntegrityFailure };
enum TConnectionInfo : uint8_t { ciConnected, ciDisconnected, ciConnectionLost };
enum TErrorEvent : uint8_t { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup };

// Address types of the client's Connect.
constexpr int32_t IPCT_NAME = 1;    // a host name to be resolved
constexpr int32_t IPCT_ADDRESS = 2; // a dotted IPv4 address

// Largest payload a peer may announce; larger frames are dropped.
constexpr uint32_t GENIP_MAX_PACKET_SIZE = 0xA00000;
// Length of a SHA-256 digest as hexadecimal text: the shortest digest a checksum wrapper may carry.
constexpr uint32_t GENIP_MIN_DIGEST_LENGTH = 64;

QString GetMessageFormatTypeName(TMessageFormatType value);
QString GetConnectionTypeName(TConnectionType value);
QString GetWarningEventName(TWarningEvent value);
QString GetConnectionInfoName(TConnectionInfo value);
QString GetErrorEventName(TErrorEvent value);

// Computes the digest of data as lower-case hexadecimal text; false when it cannot be computed.
using TDigestFunction = std::function<bool(const char* data, uint32_t size, QByteArray& digest)>;

// Appends one framed message (prefix by format type, then the payload) to packet. False when the
// length cannot be expressed in the format (a CHAR prefix too short for its digits); packet is then
// left unchanged.
bool GP_AppendMsgData(QByteArray& packet, TMessageFormatType formatType, uint32_t formatSize,
                      const char* data, uint32_t size);

// Lays out the checksum wrapper around data: digest length, digest, data length, data (lengths
// unsigned 32-bit little-endian). False, with wrapper left empty, when the digest cannot be computed.
bool GP_BuildChecksumWrapper(const char* data, uint32_t size, const TDigestFunction& digest,
                             QByteArray& wrapper);

enum TChecksumCheckResult : uint8_t {
    ccrValid,
    ccrMalformed,    // the wrapper's lengths do not fit in the message
    ccrDigestFailed, // the local digest could not be computed
    ccrMismatch,     // the digests differ
};

struct TChecksumCheck {
    TChecksumCheckResult Result = ccrMalformed;
    bool HasDigestSize = false; // DigestSize was read
    uint32_t DigestSize = 0;    // D
    bool HasDataSize = false;   // ReceivedDigest and DataSize were read
    QByteArray ReceivedDigest;
    uint32_t DataSize = 0;   // L
    uint32_t DataOffset = 0; // offset of the data inside the payload
    QByteArray ComputedDigest;
};

// Checks a checksum wrapper of size bytes. Every length is checked against size before anything
// behind it is read (digest length at least 64, 8 + D + L <= size); a local digest that cannot be
// made fails the check.
TChecksumCheck GP_CheckChecksumWrapper(const char* payload, uint32_t size, const TDigestFunction& digest);

// What the receive framer reports for the diagnostic trace of its owner.
enum TFrameNoteKind : uint8_t {
    fnkContinued,       // bytes continued buffered data: A message length, B buffer bytes, C bytes fed
    fnkPrefixTooShort,  // the prefix is still incomplete: A buffer bytes
    fnkPrefixNotNumber, // a CHAR prefix is not a number: Bytes the prefix; the buffer size is taken
    fnkSingle,          // the buffer held exactly one message
    fnkOffline,         // a message was cut from the front: A bytes left, B bytes removed, C buffer bytes
    fnkIncomplete,      // a message waits for more bytes: A message length
    fnkExceededMax,     // a frame above the limit is dropped: A its declared length
    fnkChecksum,        // a checksum wrapper was checked: Check, B buffer bytes
    fnkIntegrityFailed, // a message failed its checksum: A 1 when it was alone in the buffer, Check
    fnkDiscarded,       // bytes discarded in the integrity-failure state: A bytes
};

struct TFrameNote {
    TFrameNoteKind Kind;
    uint64_t A = 0;
    uint64_t B = 0;
    uint64_t C = 0;
    QByteArray Bytes;
    const TChecksumCheck* Check = nullptr; // fnkChecksum, fnkIntegrityFailed
};

// Cuts a received byte stream into the messages of the length framing (mftDWORD or mftCHAR) and,
// with the checksum on, checks each message's wrapper before handing its data on. Fed any split of
// the same stream it delivers the same messages:
// - one to three bytes of a prefix at a message boundary wait for the rest of the prefix;
// - a frame announcing more than the maximum message size is dropped and exactly its declared bytes are
//   skipped without being buffered, so the stream stays in sync;
// - after a failed checksum everything is discarded until ClearIntegrityFailure.
// Delivery is re-entrant: a handler may feed or reset the framer.
class TFrameReader {
public:
    // One message; the bytes are valid during the call only.
    std::function<void(const char* data, uint32_t size)> OnMessage;
    // A checksummed message failed its check (called before the buffer is released).
    std::function<void(const TChecksumCheck& check, bool single)> OnIntegrityFailure;
    std::function<void(const TFrameNote& note)> OnNote;
    // Digest used by the checksum check.
    TDigestFunction Digest;

    void SetFormat(TMessageFormatType formatType, uint32_t formatSize);
    void SetChecksumOn(bool on) { FChecksumOn = on; }
    // Frames announcing more than this are dropped unread (their bytes skipped, never buffered); at most
    // GENIP_MAX_PACKET_SIZE, which is also the default.
    void SetMaxMessageSize(uint32_t size);
    uint32_t MaxMessageSize() const { return FMaxMessageSize; }

    // While paused no framed message is handed on: bytes fed are kept (the owner bounds how many it
    // feeds) and delivery stops after the message being handed on. Resume hands on what is kept, until
    // paused again. Without framing (mftNone) every feed is one message and pausing changes nothing.
    void Pause() { FPaused = true; }
    void Resume();
    bool Paused() const { return FPaused; }

    // Feeds bytes as they arrived. Returns false when they were discarded because of an earlier
    // integrity failure.
    bool Feed(const char* data, qsizetype size);
    bool Feed(QByteArray&& data);
    // Feeds bytes read straight into the receive buffer: PrepareFeed gives room for up to size bytes
    // behind those buffered (valid until the next call), CommitFeed feeds the first `used` of them as
    // Feed would. The buffer keeps its room between messages, so a steady stream allocates nothing.
    char* PrepareFeed(qsizetype size);
    bool CommitFeed(qsizetype used);

    // Forgets buffered bytes, the partial prefix and a frame being skipped.
    void Reset();
    bool IntegrityFailure() const { return FIntegrityFailure; }
    void ClearIntegrityFailure() { FIntegrityFailure = false; }
    bool Partial() const { return FPartial; }
    // Received bytes not yet delivered.
    qsizetype BufferedBytes() const { return FBuffer.size() - FHead - FPrepared; }
    bool HasBuffer() const { return BufferedBytes() > 0; }

private:
    bool FeedImpl(QByteArray* owned, const char* data, qsizetype size);
    // Makes room for size bytes at the end of the buffer; returns where they go.
    char* Grow(qsizetype size);
    // Goes on with bytes appended behind `before` buffered ones.
    void Continue(bool continued, qsizetype size);
    bool ExtractRcvMsgSz();
    void UnpackRcvMsg();
    // With the checksum on, checks the wrapper and narrows payload to its data; false after an
    // integrity failure, with the buffer released.
    bool CheckPayload(const char*& payload, uint32_t& size, bool single, uint64_t bufferBytes);
    void Note(TFrameNoteKind kind, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0, QByteArray bytes = {});

    TMessageFormatType FFormatType = mftDWORD;
    uint32_t FFormatSize = 4;
    bool FChecksumOn = false;
    QByteArray FBuffer;
    qsizetype FHead = 0;     // bytes of FBuffer already consumed
    qsizetype FPrepared = 0; // room handed out by PrepareFeed and not yet committed
    bool FPartial = false;
    bool FPaused = false;
    bool FIntegrityFailure = false;
    uint32_t FMaxMessageSize = GENIP_MAX_PACKET_SIZE;
    uint32_t FMessageLength = 0;
    uint32_t FPrefixLength = 0;
    uint64_t FSkip = 0; // bytes of a dropped frame still to discard
};
