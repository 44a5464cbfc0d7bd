#include "database/backup_check.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <sqlite3.h>

#include "database/database_helper.h"
#include "database/sqlite_db.h"

namespace {

const QByteArray kSqliteHeader("SQLite format 3\0", 16);

// The tables each schema version has; a version has those of the versions
// before it.
const QStringList kTablesSince[] = {
    /* 1 */ { "categories", "suppliers", "products", "stock_movements" },
    /* 2 */ { "users" },
    /* 3 */ { "company_settings" },
    /* 4 */
    { "customers", "warehouses", "warehouse_stock", "product_batches", "purchase_orders", "purchase_order_lines",
        "sales_orders", "sales_order_lines", "stock_transfers" },
    /* 5 */ { "stock_movement_lots", "company_logo" },
};

// Journal columns added by an upgrade, with the version that added them: an
// older file lacks them, and the upgrade adds them.
const QHash<QString, int> kJournalColumnSince { { "agent_id", 2 }, { "agent_name", 2 }, { "warehouse_id", 4 },
    { "lot_number", 4 } };

// Tables SQLite itself keeps (AUTOINCREMENT counters, ANALYZE figures).
bool isSqliteOwnTable(const QString& name)
{
    return name == QLatin1String("sqlite_sequence") || name.startsWith(QLatin1String("sqlite_stat"));
}

// ---- Definitions compared token by token ------------------------------------

// SQLite folds the case of ASCII letters only in names and keywords.
QString asciiLower(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() >= 0x80;
}

// A quoted name as a bare one when quoting changes nothing; otherwise kept
// in double quotes, so that "a b" never reads as the two words a b.
QString nameToken(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    const QString lowered = asciiLower(name);
    const QByteArray utf8 = lowered.toUtf8();
    if (plain.match(lowered).hasMatch() && sqlite3_keyword_check(utf8.constData(), int(utf8.size())) == 0)
        return lowered;
    QString quoted = lowered;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The tokens of a statement: comments and spacing dropped, names and
// keywords lower-cased, quoted names unquoted where that is the same name,
// string literals kept exactly.
QStringList tokensOf(const QString& sql)
{
    QStringList out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            while (j < n && !(sql.at(j) == QLatin1Char('\'') && (j + 1 >= n || sql.at(j + 1) != QLatin1Char('\''))))
                j += sql.at(j) == QLatin1Char('\'') ? 2 : 1;
            out << sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString name;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (sql.at(j) == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == close) {
                        name += close;
                        ++j;
                        continue;
                    }
                    break;
                }
                name += sql.at(j);
            }
            out << nameToken(name);
            i = j + 1;
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            out << asciiLower(sql.mid(i, j - i));
            i = j;
        } else {
            out << QString(c);
            ++i;
        }
    }
    // SQLite drops IF NOT EXISTS from what it stores; a file written by
    // another tool may not.
    for (qsizetype k = 1; k + 2 < out.size() && k < 5; ++k) {
        if (out.at(k) == QLatin1String("if") && out.at(k + 1) == QLatin1String("not")
            && out.at(k + 2) == QLatin1String("exists")) {
            out.remove(k, 3);
            break;
        }
    }
    return out;
}

QString normalised(const QString& sql)
{
    return tokensOf(sql).join(QLatin1Char(' '));
}

// An ordinary table's definition cut into its parts: columns by name,
// table constraints, and what stands before and after the parentheses.
struct TableShape {
    bool parsed = false;
    QString head; // "create table name"
    QString tail; // WITHOUT ROWID, STRICT
    QHash<QString, QString> columns;
    QStringList constraints;
};

TableShape shapeOf(const QString& sql)
{
    static const QSet<QString> constraintWords { "constraint", "primary", "unique", "check", "foreign" };
    const QStringList tokens = tokensOf(sql);
    TableShape shape;
    const qsizetype open = tokens.indexOf(QStringLiteral("("));
    if (open < 0)
        return shape;
    shape.head = tokens.mid(0, open).join(QLatin1Char(' '));
    QStringList item;
    bool duplicate = false;
    auto flush = [&] {
        if (item.isEmpty())
            return;
        const QString text = item.join(QLatin1Char(' '));
        if (constraintWords.contains(item.first()))
            shape.constraints << text;
        else if (shape.columns.contains(item.first()))
            duplicate = true;
        else
            shape.columns.insert(item.first(), text);
        item.clear();
    };
    int depth = 0;
    for (qsizetype k = open; k < tokens.size(); ++k) {
        const QString& token = tokens.at(k);
        if (token == QLatin1String("(")) {
            if (++depth == 1)
                continue;
        } else if (token == QLatin1String(")")) {
            if (--depth == 0) {
                flush();
                shape.tail = tokens.mid(k + 1).join(QLatin1Char(' '));
                shape.parsed = !duplicate;
                return shape;
            }
        } else if (token == QLatin1String(",") && depth == 1) {
            flush();
            continue;
        }
        item << token;
    }
    return shape; // unbalanced: not parsed
}

// ---- The program's own schema ------------------------------------------------

struct ReferenceObject {
    QString type;
    QString table;
    QString definition; // normalised SQL
    bool isVirtual = false;
    TableShape shape;
};

struct Reference {
    QHash<QString, ReferenceObject> objects; // what a file holds once opened
    QList<QStringList> groups; // objects that come and go together
};

const Reference& reference()
{
    static const Reference ref = [] {
        Reference r;
        SqliteDb db(QStringLiteral(":memory:"));
        const QString listSql = QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                               "WHERE name NOT LIKE 'sqlite_%'");
        DatabaseHelper::createSchema(db);
        // What a file gains when it opens: the long lists' indexes and the
        // catalogue's search index.
        DatabaseHelper::prepareListIndexes(db);
        QStringList virtualTables;
        for (const Row& row : db.query(listSql)) {
            ReferenceObject o;
            o.type = row.value(QStringLiteral("type")).toString();
            o.table = row.value(QStringLiteral("tbl_name")).toString();
            const QString sql = row.value(QStringLiteral("sql")).toString();
            o.definition = normalised(sql);
            o.isVirtual = o.type == QLatin1String("table") && o.definition.startsWith(QLatin1String("create virtual"));
            if (o.type == QLatin1String("table") && !o.isVirtual)
                o.shape = shapeOf(sql);
            const QString name = row.value(QStringLiteral("name")).toString();
            if (o.isVirtual)
                virtualTables << name;
            r.objects.insert(name, o);
        }
        // A virtual table with its shadow tables and the triggers that feed
        // it: one without the others breaks every write to its table.
        for (const QString& table : std::as_const(virtualTables)) {
            QStringList group { table };
            for (auto it = r.objects.cbegin(); it != r.objects.cend(); ++it)
                if (it.key().startsWith(table + QLatin1Char('_')))
                    group << it.key();
            std::sort(group.begin() + 1, group.end());
            r.groups << group;
        }
        return r;
    }();
    return ref;
}

// ---- Checking a file ---------------------------------------------------------

QString notTavlo(const QString& why)
{
    return BackupCheck::notTavloMessage + QStringLiteral("\n(") + why + QLatin1Char(')');
}

QString objectKind(const QString& type)
{
    if (type == QLatin1String("trigger"))
        return QStringLiteral("déclencheur");
    if (type == QLatin1String("view"))
        return QStringLiteral("vue");
    if (type == QLatin1String("index"))
        return QStringLiteral("index");
    return QStringLiteral("table");
}

QString missing(const QString& type, const QString& name)
{
    if (type == QLatin1String("trigger"))
        return notTavlo(QStringLiteral("déclencheur manquant : %1").arg(name));
    return notTavlo(QStringLiteral("table manquante : %1").arg(name));
}

QString modified(const QString& type, const QString& name)
{
    return notTavlo(QStringLiteral("élément modifié : %1 « %2 »").arg(objectKind(type), name));
}

std::optional<QString> tableProblem(const QString& table, const QString& sql, const ReferenceObject& ref, int version)
{
    const TableShape shape = shapeOf(sql);
    if (!shape.parsed || shape.head != ref.shape.head || shape.tail != ref.shape.tail)
        return modified(ref.type, table);
    for (auto it = shape.columns.cbegin(); it != shape.columns.cend(); ++it) {
        if (!ref.shape.columns.contains(it.key()))
            return notTavlo(QStringLiteral("colonne inconnue : %1.%2").arg(table, it.key()));
        if (ref.shape.columns.value(it.key()) != it.value())
            return notTavlo(QStringLiteral("colonne modifiée : %1.%2").arg(table, it.key()));
    }
    for (auto it = ref.shape.columns.cbegin(); it != ref.shape.columns.cend(); ++it) {
        if (shape.columns.contains(it.key()))
            continue;
        if (table == QLatin1String("stock_movements") && kJournalColumnSince.value(it.key()) > version)
            continue;
        // Added (and filled) when a file opens, like the list indexes.
        if (table == QLatin1String("products") && it.key() == QLatin1String("sort_key"))
            continue;
        // The barcode came with version 5; the upgrade adds it.
        if (table == QLatin1String("products") && it.key() == QLatin1String("barcode") && version < 5)
            continue;
        return notTavlo(QStringLiteral("colonne manquante : %1.%2").arg(table, it.key()));
    }
    for (const QString& constraint : shape.constraints)
        if (!ref.shape.constraints.contains(constraint))
            return modified(ref.type, table);
    // A foreign key is not enforced, and a file upgraded from version 1 has
    // its agent columns without one.
    for (const QString& constraint : ref.shape.constraints)
        if (!shape.constraints.contains(constraint) && !constraint.startsWith(QLatin1String("foreign key")))
            return modified(ref.type, table);
    return std::nullopt;
}

std::optional<QString> schemaProblem(SqliteDb& db)
{
    const int stored = db.userVersion();
    if (stored < 1)
        return notTavlo(QStringLiteral("version de schéma absente"));
    const int version = std::min(stored, DatabaseHelper::schemaVersion);
    const Reference& ref = reference();

    QSet<QString> present;
    for (const Row& row : db.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) {
        const QString type = row.value(QStringLiteral("type")).toString();
        const QString name = row.value(QStringLiteral("name")).toString();
        const QString sql = row.value(QStringLiteral("sql")).toString();
        // What SQLite makes for itself: a table's UNIQUE and PRIMARY KEY
        // indexes follow its definition, checked below.
        if ((type == QLatin1String("table") && isSqliteOwnTable(name))
            || (type == QLatin1String("index") && name.startsWith(QLatin1String("sqlite_autoindex_"))
                && ref.objects.contains(row.value(QStringLiteral("tbl_name")).toString())))
            continue;
        const auto it = ref.objects.constFind(name);
        if (it == ref.objects.cend() || it->type != type)
            return notTavlo(QStringLiteral("élément inconnu : %1 « %2 »").arg(objectKind(type), name));
        if (type == QLatin1String("table") && !it->isVirtual) {
            if (const auto problem = tableProblem(name, sql, *it, version))
                return problem;
        } else if (normalised(sql) != it->definition) {
            return modified(type, name);
        }
        present.insert(name);
    }

    for (int v = 1; v <= version; ++v)
        for (const QString& table : kTablesSince[v - 1])
            if (!present.contains(table))
                return missing(QStringLiteral("table"), table);
    for (const QStringList& group : ref.groups) {
        const bool any
            = std::any_of(group.cbegin(), group.cend(), [&](const QString& n) { return present.contains(n); });
        if (!any)
            continue; // made when the file opens
        for (const QString& name : group)
            if (!present.contains(name))
                return missing(ref.objects.value(name).type, name);
    }
    return std::nullopt;
}

}

std::optional<QString> BackupCheck::fileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return missingMessage;
    if (info.size() < 100)
        return invalidMessage;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(16) != kSqliteHeader)
        return invalidMessage;
    return std::nullopt;
}

std::optional<QString> BackupCheck::problem(const QString& path)
{
    if (const auto problem = fileProblem(path))
        return problem;

    std::unique_ptr<SqliteDb> db;
    try {
        // immutable: no lock taken and nothing written beside the file.
        const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QStringLiteral("?immutable=1");
        db = std::make_unique<SqliteDb>(uri, SqliteDb::Mode::ReadOnly);
        db->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    } catch (const DatabaseError& e) {
        // An SQLite file whose first pages are spoilt is damaged; anything
        // else that does not open is no database at all.
        return (e.code() & 0xFF) == SQLITE_CORRUPT ? damagedMessage : invalidMessage;
    }
    try {
        const QList<Row> rows = db->query(QStringLiteral("PRAGMA integrity_check"));
        if (rows.size() != 1 || rows.first().entries().front().second.toString() != QLatin1String("ok"))
            return damagedMessage;
    } catch (const DatabaseError&) {
        return damagedMessage;
    }
    try {
        return schemaProblem(*db);
    } catch (const DatabaseError&) {
        return damagedMessage;
    }
}
