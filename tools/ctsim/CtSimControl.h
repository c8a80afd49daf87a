#pragma once
// The control channel of a running ctsim: a local socket of the user's own (never TCP), in a folder only
// the user may enter, one line per command and one line per answer ("ok ..." or "error ..."). Connections
// from another user are refused, and a command longer than kCtSimMaxCommand bytes ends the connection.
//
//   call <queue> <number> [name] [routing tag]   a caller arrives in the queue (its name or reference),
//                                  routed with the tag ("{R+}": a priority call); answers the id
//   ring <dn> <number> [name]      an outside caller dials the colleague's phone; answers the id
//   hangup <call>                  the caller hangs up
//   pagereply <call> <reply> <dn>  the colleague at the phone replies to a page about the call (NOW, ...)
//   data <call> <label> <value>    a data packet on the call (an empty value takes the label off); it
//                                  goes out with the call's later records
//   code <call> <fac|cmc>          the network wants a forced authorisation or client matter code on
//                                  the operator's call
//   dataitem                       a data item (a page back without a call) waits in the service queue,
//                                  recalled to a logged-in operator; answers the id
//   answer <dn>                    the colleague's phone answers the call ringing at it
//   presence <address> <state>     the presence server reports the address in that state
//   lamp <dn> <idle|ringing|busy|held>   the phone's lamp changes
//   device <dn> <dnd|nodnd|out|in>  the phone or operator's line sets or clears do not disturb, or goes out
//                                  of service or back into it (its device snapshot to every operator)
//   device <dn> forward <number> | noforward   the phone or line forwards at once to the number, or not
//   late <record kind>... | none   the confirmations of stored records of those kinds are held back (a
//                                  slow server); none sends those held
//   calls                          the calls: "<id> <state> <where> <number>", separated by "; "
//
// Words are separated by blanks; a word with blanks is written in double quotes, inside which a
// backslash stands before a quote or a backslash that belongs to the word.

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

class QLocalServer;
class QLocalSocket;

namespace ctsim {

class TCtSimServer;

inline constexpr int32_t kCtSimMaxCommand = 1024;

// The folder of the user's control sockets, made (mode 0700) when missing: $XDG_RUNTIME_DIR/ctsim, or
// ctsim-<uid> in the temporary folder. False with a message when it cannot be made, or belongs to another
// user or lets others in.
bool CtSimControlFolder(QString& folder, QString& error);
// The words of a command line; false with a message for an unclosed quote, a control character or a
// backslash before anything but a quote or a backslash.
bool CtSimSplitCommand(const QString& line, QStringList& words, QString& error);
// The command line of the words, quoted where needed (the inverse of CtSimSplitCommand).
QString CtSimJoinCommand(const QStringList& words);

class TCtSimControl : public QObject {
public:
    explicit TCtSimControl(TCtSimServer& server, QObject* parent = nullptr);
    ~TCtSimControl() override;

    // Listens on ctsim-<pid>.sock in the control folder (or on path when given). False with a message.
    bool Start(QString& error, const QString& path = QString());
    QString Path() const { return FPath; }

    // One command; its answer line, without the line end.
    QString Execute(const QString& line);

private:
    void Accept();
    void Read(QLocalSocket* socket);

    TCtSimServer& FServer;
    QLocalServer* FListener = nullptr;
    QString FPath;
};

} // namespace ctsim
