#include "fuzz/ServerReceiveFuzz.h"

#include "core/GenericIPServer.h"
#include "core/IPFraming.h"
#include "core/ServerConnection.h"

#include <QCoreApplication>
#include <QObject>
#include <QtEndian>

#include <memory>
#include <vector>

namespace {

// Messages of the stream as an independent reading gives them. Exact is false from a CHAR prefix
// that is no number on (its length then depends on how the stream was read).
struct TReference {
    std::vector<QByteArray> Messages;
    bool Exact = true;
};

TReference ReadStream(const QByteArray& stream, TMessageFormatType type, uint32_t formatSize) {
    TReference ref;
    uint64_t at = 0;
    const uint64_t length = uint64_t(stream.size());
    const uint32_t prefix = type == mftCHAR ? formatSize : 4;
    while (at + prefix <= length) {
        uint64_t declared = 0;
        const char* p = stream.constData() + at;
        if (type == mftCHAR) {
            for (uint32_t i = 0; i < prefix; ++i) {
                if (p[i] < '0' || p[i] > '9') {
                    ref.Exact = false;
                    return ref;
                }
                declared = declared * 10 + uint64_t(p[i] - '0');
            }
        } else {
            declared = qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar*>(p));
        }
        if (declared > GENIP_MAX_PACKET_SIZE) {
            at += prefix + declared; // dropped whole, however it arrives
            continue;
        }
        if (at + prefix + declared > length) break;
        ref.Messages.emplace_back(p + prefix, qsizetype(declared));
        at += prefix + declared;
    }
    return ref;
}

bool StartsWith(const std::vector<QByteArray>& all, const std::vector<QByteArray>& head) {
    if (head.size() > all.size()) return false;
    for (size_t i = 0; i < head.size(); ++i)
        if (all[i] != head[i]) return false;
    return true;
}

void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "fuzz_server_receive";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace

// Reaches into the server and its connection the way the listener thread's accept does.
struct TServerReceiveProbe {
    static bool Run(const uint8_t* data, size_t size);
};

bool TServerReceiveProbe::Run(const uint8_t* data, size_t size) {
    if (size < 2) return true;
    EnsureApplication();
    const uint8_t mode = data[0];
    TMessageFormatType type = mftDWORD;
    uint32_t formatSize = 4;
    if ((mode & 3) == 1) {
        type = mftCHAR;
        formatSize = 1 + (mode >> 4) % 8;
    } else if ((mode & 3) == 2) {
        type = mftNone;
    }
    const bool closeEarly = (mode & 4) != 0;
    const bool serverCloses = (mode & 0x80) != 0;
    const bool echo = (mode & 8) != 0;
    uint32_t seed = data[1];
    const QByteArray stream(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    QObject readWindow; // stands in for the read thread's window; outlives the server
    std::vector<QByteArray> delivered;
    std::vector<QByteArray> echoed;
    int lines = 0;
    auto server = std::make_unique<TGenericIPServer>();
    server->SetReadMessageFormatType(type);
    server->SetReadMessageFormatSize(formatSize);
    server->SetWriteMessageFormatType(type);
    server->SetWriteMessageFormatSize(formatSize);
    // With byte 1's top bit every diagnostic line is built too. Building them costs most of a run, and
    // the lines depend little on the stream, so half of the runs go without.
    if (data[1] & 0x80) server->SetDebugHandler([&lines](const QString&) { ++lines; });
    server->FReadTarget = &readWindow;

    auto* node = new TConnectionNode(&server->FActiveList, nullptr);
    node->FConnected = true;
    node->FReadMessageFormatType = type;
    node->FReadMessageFormatSize = formatSize;
    node->FWriteMessageFormatType = type;
    node->FWriteMessageFormatSize = formatSize;
    node->FReader.SetFormat(type, formatSize);
    server->FActiveList.Insert(nullptr, node, 1);

    bool ok = true;
    server->OnReceiveEvent = [&](TGenericIPServer*, TConnectionNode* from, const void* bytes,
                                 uint32_t length) {
        if (from != node) ok = false;
        delivered.emplace_back(static_cast<const char*>(bytes), qsizetype(length));
        if (echo) {
            // A reply to a client that has closed is refused.
            QByteArray frame;
            const bool sent =
                GP_AppendMsgData(frame, type, formatSize, static_cast<const char*>(bytes), length) &&
                from->Connected();
            if (from->SendM(bytes, int32_t(length)) != (sent ? 1 : 0)) ok = false;
            if (sent) echoed.push_back(frame);
        }
    };

    // The read thread's turn, then the listener thread's (where reading resumes after a full queue).
    QObject* listenerWindow = node->FSocketHolder.FWindow.get();
    const auto runThreads = [&] {
        QCoreApplication::sendPostedEvents(&readWindow);
        QCoreApplication::sendPostedEvents(listenerWindow);
    };
    // The stream in reads of 1 to 64 bytes; the threads run in between at random, or with byte 1's bit
    // 0x40 only once the queue is full. A connection whose queue is full is not read.
    const bool flood = (data[1] & 0x40) != 0;
    for (qsizetype at = 0; at < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        if (!node->FReadPaused) {
            const qsizetype n = std::min<qsizetype>(stream.size() - at, 1 + (seed >> 16) % 64);
            node->ReceiveBytes(stream.mid(at, n));
            at += n;
        }
        if (node->FReadQueue.Count() > GENIPS_READ_QUEUE_LIMIT) ok = false;
        if ((!flood && ((seed >> 8) & 1)) || node->FReadPaused) runThreads();
    }
    if (closeEarly) {
        // The client's close leaves what it sent to be delivered; a close from our side drops it.
        node->FConnected = false;
        if (serverCloses) node->FDropReads = true;
    }
    for (int round = 0; round < 100000 && (node->FReadQueue.Count() != 0 || node->FReadPaused); ++round)
        runThreads();
    if (node->FReadQueue.Count() != 0) ok = false;

    const bool dropped = closeEarly && serverCloses;
    if (type == mftNone) {
        QByteArray joined;
        for (const QByteArray& m : delivered)
            joined += m;
        if (dropped ? !stream.startsWith(joined) : joined != stream) ok = false;
    } else {
        const TReference ref = ReadStream(stream, type, formatSize);
        if (ref.Exact && !dropped) {
            if (delivered != ref.Messages) ok = false;
        } else if (ref.Exact) {
            if (!StartsWith(ref.Messages, delivered)) ok = false;
        } else if (!dropped && !StartsWith(delivered, ref.Messages)) {
            ok = false;
        }
    }

    // Replies are packed into buffers under the send-buffer size unless a buffer holds one frame,
    // and together they are exactly the echoed frames in order.
    size_t next = 0;
    TQueuedElement buffer;
    while (node->FSendQueue.TakeHead(buffer)) {
        qsizetype used = 0;
        size_t frames = 0;
        while (used < buffer.size() && next < echoed.size()) {
            const QByteArray& frame = echoed[next];
            if (buffer.mid(used, frame.size()) != frame) break;
            used += frame.size();
            ++next;
            ++frames;
            // An empty payload without a prefix leaves no trace in a buffer.
            if (frame.isEmpty()) break;
        }
        if (used != buffer.size() || frames == 0) ok = false;
        if (buffer.size() >= GENIPS_SEND_BUFFER_SIZE && frames != 1) ok = false;
    }
    if (next != echoed.size()) ok = false;

    server->FReadTarget = nullptr;
    server.reset();
    // Posting to one receiver only never compacts the thread's list of posted events: a pass over all
    // of them does, so the list does not grow from input to input.
    QCoreApplication::sendPostedEvents();
    return ok;
}

bool FuzzServerReceiveOne(const uint8_t* data, size_t size) {
    return TServerReceiveProbe::Run(data, size);
}
