#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;
struct pg_conn;

// Listens to the server's change channel (PgDb::changeChannel) on a libpq
// connection of its own, driven by the event loop of the thread that owns
// it: the connection is made without blocking (PQconnectStart / Poll) and
// notifications are read when the socket says so, so the interface never
// waits on the network.
//
// It does not retry by itself: when the connection cannot be made or drops,
// it emits lost() once and stays closed until start() is called again.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    // skipSender, when given, names a backend process whose notifications
    // are not passed on (the program's own connection, whose screens
    // already reloaded after their own action); it is asked at each
    // notification since that process changes when the connection is
    // opened again. 0: skip nothing.
    explicit ChangeListener(const QString& conninfo, std::function<int()> skipSender = {}, QObject* parent = nullptr);
    ~ChangeListener() override;

    // Starts connecting (closing any connection held first); listening()
    // or lost() follows.
    void start();
    void stop();
    bool isListening() const { return state_ == State::Listening; }

    // The backend process of the program's main server connection, or 0
    // when it is not open (or is the file).
    static int mainConnectionPid();

signals:
    // LISTEN is in force: from now on no change is missed.
    void listening();
    // A notification of another connection, its payload as sent.
    void notified(const QString& payload);
    // The connection could not be made or dropped.
    void lost();

private:
    enum class State { Closed, Connecting, Subscribing, Listening };
    void watch(bool forWrite);
    void dropNotifier();
    void advanceConnect();
    void readInput();
    void fail();

    QString conninfo_;
    std::function<int()> skipSender_;
    pg_conn* conn_ = nullptr;
    State state_ = State::Closed;
    std::unique_ptr<QSocketNotifier> notifier_;
};
