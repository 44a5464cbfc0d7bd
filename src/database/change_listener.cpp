/*
 * Runs one libpq connection as a state machine driven by a socket notifier: start() begins the
 * handshake, advanceConnect() polls it and sends LISTEN, and readInput() takes that statement's
 * result, then hands on the notifications. Failures end in fail(), which closes the connection
 * before lost() goes out. A receiver may call stop() from a signal, so readInput() checks conn_
 * again after each one it emits.
 */
#include "database/change_listener.h"

#include <QSocketNotifier>
#include <libpq-fe.h>

#include "database/database_helper.h"
#include "database/pg_db.h"

ChangeListener::ChangeListener(const QString& conninfo, std::function<int()> skipSender, QObject* parent)
    : QObject(parent)
    , conninfo_(conninfo)
    , skipSender_(std::move(skipSender))
{
}

ChangeListener::~ChangeListener()
{
    stop();
}

int ChangeListener::mainConnectionPid()
{
    DatabaseHelper& helper = DatabaseHelper::instance();
    // Tested before database(), which would otherwise open a connection just to answer this
    // question.
    if (!helper.usesServer() || !helper.isOpen())
        return 0;
    const auto* pg = dynamic_cast<const PgDb*>(&helper.database());
    return pg ? pg->backendPid() : 0;
}

void ChangeListener::dropNotifier()
{
    // Often called from the notifier's own signal: deleted once it returns.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
}

void ChangeListener::stop()
{
    // The notifier goes first, because PQfinish closes the socket it watches.
    dropNotifier();
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
    state_ = State::Closed;
}

void ChangeListener::start()
{
    stop();
    const QByteArray info = conninfo_.toUtf8();
    // As every connection of the program: the caller's text, then ours.
    const char* keys[] = { "dbname", "connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
        "keepalives_count", "client_encoding", "application_name", nullptr };
    // With these keepalives a silent peer is given up after about 20 + 3 × 5 = 35 seconds.
    const char* values[] = { info.constData(), "5", "1", "20", "5", "3", "UTF8", "TAVLO", nullptr };
    // The final 1 makes libpq expand the dbname value as a whole connection string; the entries
    // after it override the same settings there.
    conn_ = PQconnectStartParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) {
        fail();
        return;
    }
    state_ = State::Connecting;
    // libpq wants a new attempt treated as if the last poll had asked for writing.
    watch(true);
}

void ChangeListener::watch(bool forWrite)
{
    // The socket may change while connecting (another address tried).
    dropNotifier();
    const int socket = PQsocket(conn_);
    if (socket < 0) {
        fail();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(socket, forWrite ? QSocketNotifier::Write : QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (state_ == State::Connecting)
            advanceConnect();
        else
            readInput();
    });
}

void ChangeListener::advanceConnect()
{
    switch (PQconnectPoll(conn_)) {
    case PGRES_POLLING_READING:
        watch(false);
        return;
    case PGRES_POLLING_WRITING:
        watch(true);
        return;
    case PGRES_POLLING_OK: {
        QByteArray sql = "LISTEN ";
        sql += PgDb::changeChannel;
        if (PQsetnonblocking(conn_, 1) != 0 || !PQsendQuery(conn_, sql.constData())) {
            fail();
            return;
        }
        // A short statement: it leaves at once or on the next flush.
        if (PQflush(conn_) < 0) {
            fail();
            return;
        }
        state_ = State::Subscribing;
        watch(false);
        return;
    }
    default:
        fail();
        return;
    }
}

void ChangeListener::readInput()
{
    if (!conn_)
        return;
    // Sends whatever part of LISTEN the flush in advanceConnect() left behind.
    PQflush(conn_);
    if (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK) {
        fail();
        return;
    }
    // PQgetResult would block while libpq is busy; a null result marks the end of the statement.
    while (!PQisBusy(conn_)) {
        PGresult* result = PQgetResult(conn_);
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (state_ == State::Subscribing) {
            if (status != PGRES_COMMAND_OK) {
                fail();
                return;
            }
            state_ = State::Listening;
            emit listening();
            if (!conn_)
                return; // stopped by a receiver
        }
    }
    // Asked once for the batch read below; 0 lets every notification through.
    const int skipped = skipSender_ ? skipSender_() : 0;
    while (PGnotify* note = PQnotifies(conn_)) {
        // Copied out because the text is freed together with the note.
        const QString payload = QString::fromUtf8(note->extra);
        const bool own = skipped != 0 && note->be_pid == skipped;
        PQfreemem(note);
        if (!own)
            emit notified(payload);
        if (!conn_)
            return;
    }
}

void ChangeListener::fail()
{
    // Closed before the signal, so a receiver may call start() straight from lost().
    stop();
    emit lost();
}
