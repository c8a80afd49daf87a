#pragma once
// One console per user: the first instance listens on a local socket of its own user, reachable by that
// user only; a later one hands its first command-line parameter (a "tel:" or "callto:" link) to it and
// ends. The socket lives in the user's runtime folder and its name carries the user's id, so another
// user's console is never found, and a socket that another user could reach is not spoken to.

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

class TSingleInstance : public QObject {
public:
    // key names the program ("Tesmara"); tests give their own so that runs do not meet.
    explicit TSingleInstance(QString key, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // The local socket's full path for this user.
    QString ServerName() const { return FServerName; }

    // Whether a running instance of this user answers on the socket.
    bool OtherInstanceRunning() const;
    // Hands text to the running instance (nothing is sent for an empty text, the running instance is only
    // asked to come to the front); false when none answered or the text was not delivered.
    bool HandOver(const QString& text) const;
    // Starts listening, replacing a socket file no running instance answers on; false when another
    // instance answers or the socket cannot be made.
    bool Listen();

    // Called on the listening instance for each hand-over: the text (empty when the other instance had no
    // parameter).
    std::function<void(const QString& text)> OnHandOver;

private:
    void ReadConnection();

    QString FServerName;
    QLocalServer* FServer = nullptr;
};
