#include "database/product_catalogue.h"

#include <QHash>
#include <sqlite3.h>

namespace {

// A statement of our own, stepped by hand: the long reads here (a million
// ids) would spend more time building row maps than in SQLite.
class Statement {
public:
    Statement(SqliteDb& db, const char* sql)
        : db_(db)
    {
        const int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK)
            db.fail(rc);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, qint64 value) { check(sqlite3_bind_int64(stmt_, index, value)); }
    void bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    bool next()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            db_.fail(rc);
        return false;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    QString text(int column) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return data ? QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column)) : QString();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            db_.fail(rc);
    }

    SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A phrase of the FTS5 query language holding the text as it is.
QString phrase(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The trigram index answers substrings of three characters or more
// (characters, not UTF-16 units).
bool indexable(const QString& lowered)
{
    return lowered.toUcs4().size() >= 3;
}

} // namespace

// ---- ProductCatalogue ------------------------------------------------------------

void ProductCatalogue::prepare(SqliteDb& db)
{
    // A file from a newer program may not have the table; such a file is
    // left as it is.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'products'"))
            .toInt()
        == 0)
        return;
    try {
        // rowid closes every index entry, so this index also orders by (name, id).
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_products_name ON products(name)"));
    } catch (const DatabaseError&) {
        // Lists still work without it, only slower; the next opening tries again.
        return;
    }
    if (hasSearchIndex(db))
        return;
    // The trigram tokenizer folds case but keeps accents, as the rule does.
    // The index holds no copy of the texts (external content); the triggers
    // run only when a searched field changes, so stock writes never touch it.
    try {
        db.transaction([&] {
            db.exec(QStringLiteral(R"(
CREATE VIRTUAL TABLE product_search USING fts5(
  code, name, unit, location, description,
  content='products', content_rowid='id', tokenize='trigram');
CREATE TRIGGER product_search_insert AFTER INSERT ON products BEGIN
  INSERT INTO product_search(rowid, code, name, unit, location, description)
  VALUES (new.id, new.code, new.name, new.unit, new.location, new.description);
END;
CREATE TRIGGER product_search_delete AFTER DELETE ON products BEGIN
  INSERT INTO product_search(product_search, rowid, code, name, unit, location, description)
  VALUES ('delete', old.id, old.code, old.name, old.unit, old.location, old.description);
END;
CREATE TRIGGER product_search_update AFTER UPDATE OF id, code, name, unit, location, description ON products BEGIN
  INSERT INTO product_search(product_search, rowid, code, name, unit, location, description)
  VALUES ('delete', old.id, old.code, old.name, old.unit, old.location, old.description);
  INSERT INTO product_search(rowid, code, name, unit, location, description)
  VALUES (new.id, new.code, new.name, new.unit, new.location, new.description);
END;
INSERT INTO product_search(product_search) VALUES ('rebuild');
)"));
        });
    } catch (const DatabaseError&) {
        // SQLite built without FTS5 or its trigram tokenizer: the search
        // walks the catalogue instead.
    }
}

bool ProductCatalogue::hasSearchIndex(SqliteDb& db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                                    "('product_search', 'product_search_insert', 'product_search_delete', "
                                    "'product_search_update')"))
               .toInt()
        == 4;
}

qint64 ProductCatalogue::count()
{
    return db_.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toLongLong();
}

qint64 ProductCatalogue::highestId()
{
    return db_.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM products")).toLongLong();
}

QList<qint64> ProductCatalogue::allIds()
{
    QList<qint64> ids;
    ids.reserve(count());
    Statement s(db_, "SELECT id FROM products ORDER BY name, id");
    while (s.next())
        ids.append(s.integer(0));
    ids.squeeze();
    return ids;
}

QList<Product> ProductCatalogue::productsByIds(const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return {};
    QHash<qint64, Product> found;
    found.reserve(ids.size());
    // Bounded batches keep clear of SQLite's limit on bound parameters.
    constexpr int batch = 500;
    for (qsizetype start = 0; start < ids.size(); start += batch) {
        const qsizetype n = qMin<qsizetype>(batch, ids.size() - start);
        QString sql = QStringLiteral("SELECT * FROM products WHERE id IN (");
        QVariantList params;
        params.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
            params.append(qlonglong(ids[start + i]));
        }
        sql += QLatin1Char(')');
        db_.forEach(sql, params, [&](const Row& row) {
            Product p = Product::fromMap(row);
            found.insert(p.id.value_or(0), std::move(p));
        });
    }
    QList<Product> out;
    out.reserve(ids.size());
    for (qint64 id : ids) {
        auto it = found.constFind(id);
        if (it != found.constEnd())
            out.append(*it);
    }
    return out;
}

std::optional<Product> ProductCatalogue::productById(qint64 id)
{
    const auto row = db_.queryOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), { qlonglong(id) });
    return row ? std::optional<Product>(Product::fromMap(*row)) : std::nullopt;
}

std::optional<Product> ProductCatalogue::firstByName()
{
    const auto row = db_.queryOne(QStringLiteral("SELECT * FROM products ORDER BY name, id LIMIT 1"));
    return row ? std::optional<Product>(Product::fromMap(*row)) : std::nullopt;
}

QStringList ProductCatalogue::searchFields(const Product& p)
{
    return { p.code, p.name, p.unit, p.location.value_or(QString()), p.description.value_or(QString()) };
}

bool ProductCatalogue::fieldsMatch(const QString& lowered, const QStringList& fields)
{
    for (const QString& field : fields)
        if (field.toLower().contains(lowered))
            return true;
    return false;
}

// ---- ProductSearch ---------------------------------------------------------------

void ProductSearch::start(const QString& query)
{
    query_ = query;
    lowered_ = query.trimmed().toLower();
    ids_.clear();
    lastName_.reset();
    lastId_ = 0;
    usedIndex_ = false;
    idsOnly_ = false;
    done_ = false;

    if (lowered_.isEmpty()) {
        ProductCatalogue catalogue(db_);
        if (catalogue.highestId() > wholeListLimit) {
            idsOnly_ = true; // every product, by slices of ids
            return;
        }
        ids_ = catalogue.allIds();
        done_ = true;
        return;
    }
    if (!indexable(lowered_) || !ProductCatalogue::hasSearchIndex(db_))
        return; // walked by step()

    // How many candidates? Stops counting past the cap.
    Statement probe(db_,
        "SELECT COUNT(*) FROM (SELECT rowid FROM product_search WHERE product_search MATCH ? LIMIT ?)");
    probe.bind(1, phrase(lowered_));
    probe.bind(2, qint64(indexedCap) + 1);
    const qint64 candidates = probe.next() ? probe.integer(0) : 0;
    if (candidates > indexedCap)
        return; // so common that walking in name order shows them sooner

    Statement read(db_,
        "SELECT id FROM products WHERE id IN "
        "(SELECT rowid FROM product_search WHERE product_search MATCH ?) ORDER BY name, id");
    read.bind(1, phrase(lowered_));
    while (read.next())
        ids_.append(read.integer(0));
    usedIndex_ = true;
    done_ = true;
}

bool ProductSearch::step(int sliceRows)
{
    if (done_)
        return true;
    if (idsOnly_)
        return walk(sliceRows * idsOnlyFactor, false);
    return walk(sliceRows, true);
}

// One slice of the catalogue in name order, resumed after the last row seen
// (keyset walk over the name index); with match, only the products the
// query is found in are kept.
bool ProductSearch::walk(int sliceRows, bool match)
{
    static const char* const sql[2][2] = {
        { "SELECT id, name FROM products ORDER BY name, id LIMIT ?",
            "SELECT id, name FROM products WHERE (name, id) > (?, ?) ORDER BY name, id LIMIT ?" },
        { "SELECT id, name, code, unit, location, description FROM products ORDER BY name, id LIMIT ?",
            "SELECT id, name, code, unit, location, description FROM products "
            "WHERE (name, id) > (?, ?) ORDER BY name, id LIMIT ?" },
    };
    Statement s(db_, sql[match ? 1 : 0][lastName_ ? 1 : 0]);
    int index = 1;
    if (lastName_) {
        s.bind(index++, *lastName_);
        s.bind(index++, lastId_);
    }
    s.bind(index, qint64(qMax(1, sliceRows)));
    int seen = 0;
    QString name;
    while (s.next()) {
        ++seen;
        lastId_ = s.integer(0);
        name = s.text(1);
        bool keep = !match;
        for (int column = 1; !keep && column <= 5; ++column)
            keep = s.text(column).toLower().contains(lowered_);
        if (keep)
            ids_.append(lastId_);
    }
    if (seen > 0)
        lastName_ = name;
    if (seen < sliceRows)
        done_ = true;
    return done_;
}

void ProductSearch::finish()
{
    while (!step()) {
    }
}
