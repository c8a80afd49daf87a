/*
 * Lets a local user steer the running simulator by text commands over a local socket. Start opens
 * the listener, Accept admits connections of the same user, and Read takes complete lines and
 * answers each with the one line Execute returns, beginning with ok or error. Execute splits the
 * line into words and calls the server's exchange, or the settings for refused requests and late
 * confirmations. CtSimJoinCommand is the counterpart of CtSimSplitCommand and builds a line that
 * splits into the same words.
 */
#include "tools/ctsim/CtSimControl.h"

#include "tools/ctsim/CtSimContactRequests.h"
#include "tools/ctsim/CtSimExchange.h"
#include "tools/ctsim/CtSimServer.h"
#include "tools/ctsim/CtSimStoredRecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace ctsim {

// Picks the runtime folder if the variable names an existing directory by absolute path, otherwise
// a folder in the temporary directory with the user id in its name, such as ctsim-1000. The folder
// argument is set only on success, the error only on failure.
bool CtSimControlFolder(QString& folder, QString& error) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString base = !runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime)) &&
                                 QFileInfo(QString::fromLocal8Bit(runtime)).isDir()
                             ? QString::fromLocal8Bit(runtime) + QStringLiteral("/ctsim")
                             : QDir::tempPath() + QStringLiteral("/ctsim-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(base);
    // A folder that already exists is no error here; the test below decides whether it can be
    // used, and it covers a newly made one as well.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("cannot make the control folder %1").arg(base);
        return false;
    }
    // Not a link, the user's own, and closed to everyone else: a socket there is the user's.
    struct stat info {};
    // lstat reports on a link itself rather than its target, so a link fails the directory test.
    // The mask 077 picks out the rights of group and others: mode 0750 leaves 050 and is refused,
    // 0700 leaves 0.
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        error = QStringLiteral("the control folder %1 is not the user's own with mode 0700").arg(base);
        return false;
    }
    folder = base;
    return true;
}

// Reads the line once, with quoted telling whether a blank belongs to the word and inWord whether
// a word has begun. On failure words may already hold the first part of the line, so callers must
// not use it.
bool CtSimSplitCommand(const QString& line, QStringList& words, QString& error) {
    words.clear();
    QString word;
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // Tabs are refused by this too, which leaves the space as the only separator.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            error = QStringLiteral("the command holds a control character");
            return false;
        }
        if (quoted) {
            if (c == QLatin1Char('\\')) {
                // At the end of the line this is the null character, which fails the test below,
                // so a trailing backslash is reported instead of read past.
                const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
                if (next != QLatin1Char('"') && next != QLatin1Char('\\')) {
                    error = QStringLiteral("only \\\" and \\\\ may follow a backslash");
                    return false;
                }
                word += next;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char(' ')) {
            // Several spaces in a row add no empty words, because inWord is false after the first.
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else if (c == QLatin1Char('"')) {
            // Setting inWord here lets a pair of quotes with nothing between them count as an
            // empty word. A quote may also open inside a word: ab"c d" is the single word abc d.
            quoted = inWord = true;
        } else {
            // A backslash outside quotes is an ordinary character.
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        error = QStringLiteral("a quote is not closed");
        return false;
    }
    if (inWord) words << word;
    return true;
}

QString CtSimJoinCommand(const QStringList& words) {
    QStringList parts;
    for (const QString& word : words) {
        // An empty word needs its quotes, or it would vanish and move the words after it one place
        // forward.
        if (!word.isEmpty() && !word.contains(QLatin1Char(' ')) && !word.contains(QLatin1Char('"')) &&
            !word.contains(QLatin1Char('\\'))) {
            parts << word;
            continue;
        }
        QString quoted = word;
        // Backslashes are doubled first. In the other order the backslash put before a quote would
        // itself be doubled, and the quote would then end the word when the line is split.
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""));
        parts << QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(' '));
}

// The server is held by reference and used for every command, so it must outlive this object.
TCtSimControl::TCtSimControl(TCtSimServer& server, QObject* parent) : QObject(parent), FServer(server) {}

TCtSimControl::~TCtSimControl() {
    if (FListener) FListener->close(); // removes the socket file
}

// An empty path selects a socket named after the process id in the control folder, so several
// simulators of one user can run side by side. Any other path is used as given.
bool TCtSimControl::Start(QString& error, const QString& path) {
    QString target = path;
    if (target.isEmpty()) {
        QString folder;
        if (!CtSimControlFolder(folder, error)) return false;
        target = folder + QStringLiteral("/ctsim-%1.sock").arg(QCoreApplication::applicationPid());
    }
    QLocalServer::removeServer(target); // a file left by an earlier process of the same id
    FListener = new QLocalServer(this);
    // Has to be set before listen, which is when the access rights of the socket file are applied.
    FListener->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FListener->listen(target)) {
        error = QStringLiteral("cannot listen on %1: %2").arg(target, FListener->errorString());
        return false;
    }
    FPath = FListener->fullServerName();
    QObject::connect(FListener, &QLocalServer::newConnection, this, [this] { Accept(); });
    return true;
}

void TCtSimControl::Accept() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* socket = FListener->nextPendingConnection()) {
        socket->setParent(this);
        // The peer's user, as the kernel tells it: another user's connection is closed unanswered.
        ucred peer{};
        socklen_t size = sizeof(peer);
        // A failed query counts as a foreign user, so a connection whose peer cannot be determined
        // is closed too.
        if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::getuid()) {
            FServer.Log(QStringLiteral("control: a connection of another user refused"));
            socket->abort();
            // Deleted explicitly, as the connection that does this on disconnect is made only for
            // admitted sockets.
            socket->deleteLater();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TCtSimControl::Read(QLocalSocket* socket) {
    // What arrives at once need not be one command: after "calls", a newline and "hang", the first
    // is run and the rest stays buffered until its newline comes.
    while (socket->canReadLine()) {
        // The two extra bytes leave room for a carriage return and newline after a command of the
        // greatest length.
        const QByteArray raw = socket->readLine(kCtSimMaxCommand + 2);
        if (!raw.endsWith('\n')) break;
        QString line = QString::fromUtf8(raw.chopped(1));
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        socket->write(Execute(line).toUtf8() + '\n');
    }
    if (socket->bytesAvailable() > kCtSimMaxCommand) {
        socket->write(
            QStringLiteral("error the command is longer than %1 bytes\n").arg(kCtSimMaxCommand).toUtf8());
        // The error written above still goes out, since this call closes the socket only after
        // pending data is written.
        socket->disconnectFromServer();
    }
}

// Failures come back as text like any other answer. Each command checks its word count before
// indexing into words, and takes optional words with value(), which gives an empty string past the
// end.
QString TCtSimControl::Execute(const QString& line) {
    QStringList words;
    QString error;
    const auto failed = [](const QString& why) { return QStringLiteral("error ") + why; };
    // Measured in UTF-8 bytes, the unit Read counts in, so an accented letter takes two.
    if (line.toUtf8().size() > kCtSimMaxCommand)
        return failed(QStringLiteral("the command is longer than %1 bytes").arg(kCtSimMaxCommand));
    if (!CtSimSplitCommand(line, words, error)) return failed(error);
    if (words.isEmpty()) return failed(QStringLiteral("no command"));
    // Asked for ahead of every command, so refuse and late also need the exchange although they do
    // not use it.
    TCtSimExchange* exchange = FServer.Exchange();
    if (!exchange) return failed(QStringLiteral("the scenario has no \"exchange\" section"));
    const QString command = words.takeFirst();
    const auto usage = [&](const char* form) {
        return failed(QStringLiteral("usage: %1").arg(QLatin1String(form)));
    };
    // Fills error itself, so that callers can report a bad number and a failed exchange call
    // through the same failed(error). Zero, negative numbers and text that is no number are
    // rejected.
    const auto callID = [&](const QString& text, int32_t& id) {
        bool ok = false;
        id = text.toInt(&ok);
        if (!ok || id <= 0) error = QStringLiteral("\"%1\" is not a call number").arg(text);
        return ok && id > 0;
    };
    if (command == QLatin1String("call")) {
        // A routing tag without a name needs an empty quoted word in the name's place, since words
        // are taken by position.
        if (words.size() < 2 || words.size() > 4) return usage("call <queue> <number> [name] [routing tag]");
        int32_t id = 0;
        if (!exchange->NewCall(words[0], words[1], words.value(2), id, error, words.value(3)))
            return failed(error);
        return QStringLiteral("ok %1").arg(id);
    }
    if (command == QLatin1String("ring")) {
        if (words.size() < 2 || words.size() > 3) return usage("ring <dn> <number> [name]");
        int32_t id = 0;
        if (!exchange->RingPhoneDirect(words[0], words[1], words.value(2), id, error)) return failed(error);
        return QStringLiteral("ok %1").arg(id);
    }
    if (command == QLatin1String("hangup")) {
        int32_t id = 0;
        if (words.size() != 1) return usage("hangup <call>");
        // The exchange is reached only with a valid call number, and error then belongs to
        // whichever of the two steps failed.
        if (!callID(words[0], id) || !exchange->HangUp(id, error)) return failed(error);
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("dataitem")) {
        if (!words.isEmpty()) return usage("dataitem");
        int32_t id = 0;
        if (!exchange->NewDataItem(id, error)) return failed(error);
        return QStringLiteral("ok %1").arg(id);
    }
    if (command == QLatin1String("pagereply")) {
        int32_t id = 0;
        if (words.size() != 3) return usage("pagereply <call> <reply> <dn>");
        if (!callID(words[0], id) || !exchange->PageReply(id, words[1], words[2], error))
            return failed(error);
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("data")) {
        int32_t id = 0;
        if (words.size() != 3) return usage("data <call> <label> <value>");
        if (!callID(words[0], id) || !exchange->PutData(id, words[1], words[2], error)) return failed(error);
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("code")) {
        int32_t id = 0;
        if (words.size() != 2) return usage("code <call> <fac|cmc>");
        if (!callID(words[0], id) || !exchange->CodeWanted(id, words[1], error)) return failed(error);
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("answer")) {
        if (words.size() != 1) return usage("answer <dn>");
        // The condition is evaluated first, so error is filled by the time failed reads it. The
        // commands below that answer in this form rely on the same order.
        return exchange->PhoneAnswers(words[0], error) ? QStringLiteral("ok") : failed(error);
    }
    if (command == QLatin1String("done")) {
        if (words.size() != 1) return usage("done <dn>");
        return exchange->PhoneDone(words[0], error) ? QStringLiteral("ok") : failed(error);
    }
    if (command == QLatin1String("presence")) {
        if (words.size() != 2) return usage("presence <address> <state>");
        return exchange->SetPresence(words[0], words[1], error) ? QStringLiteral("ok") : failed(error);
    }
    if (command == QLatin1String("service")) {
        if (words.size() != 2) return usage("service <name> <active|stopped|unavailable|...>");
        return exchange->SetPresenceService(words[0], words[1], error) ? QStringLiteral("ok") : failed(error);
    }
    if (command == QLatin1String("lamp")) {
        if (words.size() != 2) return usage("lamp <dn> <idle|ringing|busy|held>");
        return exchange->SetLamp(words[0], words[1], error) ? QStringLiteral("ok") : failed(error);
    }
    if (command == QLatin1String("device")) {
        if (words.size() != 2 && words.size() != 3)
            return usage("device <dn> <dnd|nodnd|out|in|whisper|whisperdown|nowhisper|noforward> | "
                         "device <dn> forward <number>");
        // The number after forward is optional here; without it an empty string is passed on.
        return exchange->SetDeviceState(words[0], words[1], error, words.value(2)) ? QStringLiteral("ok")
                                                                                   : failed(error);
    }
    if (command == QLatin1String("refuse")) {
        if (words.isEmpty()) return usage("refuse <record kind>... | refuse none");
        // Only none by itself clears the list. Beside other words it is passed on as a kind and
        // makes the whole command fail as unknown.
        if (words == QStringList{QStringLiteral("none")}) words.clear();
        return SetRefusedContactRequests(FServer, words, error) ? QStringLiteral("ok") : failed(error);
    }
    if (command == QLatin1String("late")) {
        if (words.isEmpty()) return usage("late <record kind>... | late none");
        if (words == QStringList{QStringLiteral("none")}) words.clear();
        return SetLateConfirmations(FServer, words, error) ? QStringLiteral("ok") : failed(error);
    }
    if (command == QLatin1String("calls")) {
        if (!words.isEmpty()) return usage("calls");
        const QStringList calls = exchange->Calls();
        // The calls are joined with semicolons because a client expects one line per command.
        return calls.isEmpty()
                   ? QStringLiteral("ok 0 calls")
                   : QStringLiteral("ok %1 calls: %2").arg(calls.size()).arg(calls.join(QLatin1String("; ")));
    }
    // The names in this message are written out by hand, so a new command has to be added here as
    // well.
    return failed(QStringLiteral("unknown command \"%1\" (call, ring, hangup, pagereply, data, dataitem, "
                                 "code, answer, done, presence, service, lamp, device, "
                                 "refuse, late, calls)")
                      .arg(command));
}

} // namespace ctsim
