#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include "database/connection.h"

struct pg_conn;
struct pg_result;

// The server's connection: a thin RAII layer over one libpq connection.
//
// Statements are written with "?" marks as for the file; each is turned
// into its numbered form ($1, $2 ...) once, prepared on the server once and
// kept. Values travel as parameters, never inside the text. Results come
// back as the five stored kinds of Row (integers, doubles, text, bytes,
// NULL) from the column types.
//
// Failures throw DatabaseError with the code the file would give for the
// same fault (a UNIQUE value, a NOT NULL, a full disk, a lock), so that the
// layers above read them alike, or one of the server's own codes
// (DatabaseError::ServerUnreachable, ConnectionLost, ServerTimeout,
// ServerAccessDenied). A lost connection is opened again at the next
// statement outside a transaction. The connection text (with its password)
// never appears in a message.
class PgDb : public Connection {
public:
    // Connects with a libpq connection string or URI. Connect timeout,
    // TCP keepalives, UTF-8 and the statement timeout are set here.
    explicit PgDb(const QString& conninfo, bool readOnly = false);
    ~PgDb() override;

    Dialect dialect() const override { return Dialect::Postgres; }

    void exec(const QString& sql) override;
    void forEach(const QString& sql, const QVariantList& params, const std::function<void(const Row&)>& f) override;
    std::optional<Row> queryOne(const QString& sql, const QVariantList& params = {}) override;
    qint64 execute(const QString& sql, const QVariantList& params = {}) override;
    qint64 insert(const QString& table, const Row& values) override;
    std::unique_ptr<Cursor> cursor(const QString& sql) override;

    int userVersion() override;
    void setUserVersion(int version) override;
    bool isReadOnly() const override { return readOnly_; }
    void setBusyTimeout(int milliseconds) override;
    bool hasTable(const QString& name) override;
    bool hasIndex(const QString& name) override;
    QStringList columnsOf(const QString& table) override;

    // The server's version, as it reports it ("15.18").
    QString serverVersion() const;
    // The "?" statement in its numbered form ("?" and "?NNN" as the file
    // numbers them); marks inside quotes, quoted names and comments are
    // left alone.
    static QString numbered(const QString& sql);

    pg_conn* handle() const { return conn_; }
    // The backend process serving this connection (tests end it; the
    // change listener skips what this program's own connection announced).
    int backendPid() const;

    // Other seats hear of this connection's writes on this channel: after
    // each outermost commit (or autocommitted write) that changed rows, one
    // notification names the tables written, sorted and comma-separated.
    static constexpr const char* changeChannel = "tavlo_changes";
    // The payload announcing that the whole base was replaced.
    static constexpr const char* restorePayload = "*restore*";
    // Sends one notification on the channel now, in a tiny transaction of
    // its own that does not wait for the disk; never throws (a lost
    // notification only delays another seat's reload).
    void announce(const QString& payload);
    // The table a write statement names (INSERT INTO, UPDATE, DELETE FROM,
    // TRUNCATE), lower case; empty for any other statement.
    static QString writtenTable(const QString& sql);

    // Runs one statement with parameters and hands back its raw result
    // (the caller frees it); for the cursor.
    pg_result* run(const QString& sql, const QVariantList& params, bool singleRow);
    // Reads the next result of a statement sent in single-row mode.
    pg_result* nextResult();
    // Throws the failure a result carries, when it carries one.
    void check(pg_result* result) const;
    // A cursor streaming rows; the connection asks it to read the rest into
    // memory before it runs anything else.
    class PgCursor;
    void setStreaming(PgCursor* cursor) { streaming_ = cursor; }
    void settleStreaming();

protected:
    void begin() override;
    void commit() override;
    void rollback() override;

private:
    void connect();
    void ensureConnected();
    [[noreturn]] void failConnection() const;
    struct Prepared {
        QString name;
        QString table; // the table it writes, empty for a read
    };
    const Prepared& prepare(const QString& sql, const QVariantList& params);
    void noteWrite(const QString& table);
    void announceWrites();
    Row readRow(pg_result* result, int row) const;

    QString conninfo_;
    bool readOnly_;
    int timeoutMs_ = 30000;
    pg_conn* conn_ = nullptr;
    QHash<QString, Prepared> prepared_;
    QSet<QString> written_; // tables written by the open transaction
    QHash<QString, bool> hasId_;
    PgCursor* streaming_ = nullptr;
};
