#include "database/product_catalogue.h"
#include "database/sqlite_db.h"

#include <limits>
#include <sqlite3.h>

#include "database/by_ids.h"
#include "database/stepped_statement.h"

namespace {

using Statement = SteppedStatement;

// A phrase of the FTS5 query language holding the text as it is.
QString phrase(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Whether ASCII text holds an ASCII query already lowered, letters compared
// lowered: what QString::toLower().contains() gives on ASCII.
bool asciiContainsLowered(const char* text, int size, const QByteArray& query)
{
    const int n = int(query.size());
    for (int start = 0; start + n <= size; ++start) {
        int i = 0;
        while (i < n) {
            char c = text[start + i];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (c != query[i])
                break;
            ++i;
        }
        if (i == n)
            return true;
    }
    return false;
}

bool isAscii(const char* text, int size)
{
    for (int i = 0; i < size; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

// Ids up to this one are marked in a bit array (8 MiB at most); any above,
// in a set.
constexpr qint64 kMarkableIds = 64 * 1024 * 1024;

// The trigram index answers substrings of three characters or more
// (characters, not UTF-16 units).
bool indexable(const QString& lowered)
{
    return lowered.toUcs4().size() >= 3;
}

// Letters Unicode does not decompose into a base letter and a mark, and
// the ligatures, as a French dictionary sorts them.
const char* spelled(char32_t c)
{
    switch (c) {
    case U'œ':
    case U'Œ':
        return "oe";
    case U'æ':
    case U'Æ':
        return "ae";
    case U'ß':
    case U'ẞ':
        return "ss";
    case U'ø':
    case U'Ø':
        return "o";
    case U'đ':
    case U'Đ':
        return "d";
    case U'ł':
    case U'Ł':
        return "l";
    case U'ı':
        return "i";
    default:
        return nullptr;
    }
}

// sort_key(name), for filling the column in one statement at open.
void sortKeyFunction(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const QByteArray key = ProductCatalogue::sortKey(QString::fromUtf8(text, sqlite3_value_bytes(args[0]))).toUtf8();
    sqlite3_result_text(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

// The server's searched text of a product: its five fields, one a line,
// lowered by ICU's root rules (Unicode's full lower-case mapping, as
// QString::toLower has it; the final sigma aside, which is why both sigmas
// are written σ). The trigram index is built on this very expression, so
// that a LIKE on it can use the index.
const QString& serverSearchedText()
{
    static const QString text = QString::fromUtf8(
        "translate(lower((code || E'\\n' || name || E'\\n' || unit || E'\\n' || COALESCE(location, '') || E'\\n' "
        "|| COALESCE(description, '')) COLLATE \"und-x-icu\"), 'ς', 'σ')");
    return text;
}

// A LIKE pattern holding the lowered query anywhere, its wildcards and
// escape character taken literally.
QString containsPattern(const QString& lowered)
{
    QString pattern = QStringLiteral("%");
    pattern.reserve(lowered.size() + 8);
    for (const QChar c : lowered) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c == QChar(0x03C2) ? QChar(0x03C3) : c; // ς as σ, as the searched text has it
    }
    pattern += QLatin1Char('%');
    return pattern;
}

// The products the server's trigram index finds for a query, in list order
// and checked against the rule itself (the index's lowering is the server's,
// the rule's is this program's); nothing when the index names more than
// `cap` of them.
std::optional<QList<qint64>> serverMatches(Connection& db, const QString& lowered, qint64 cap)
{
    SteppedStatement read(db,
        QStringLiteral("SELECT id, code, name, unit, location, description FROM "
                       "(SELECT id, sort_key, code, name, unit, location, description FROM products "
                       "WHERE %1 LIKE ? LIMIT ?) found ORDER BY sort_key, id")
            .arg(serverSearchedText()));
    read.bind(1, containsPattern(lowered));
    read.bind(2, cap + 1);
    QList<qint64> ids;
    qint64 named = 0;
    while (read.next()) {
        if (++named > cap)
            return std::nullopt;
        QStringList fields;
        for (int column = 1; column <= 5; ++column)
            fields << read.text(column);
        if (ProductCatalogue::fieldsMatch(lowered, fields))
            ids.append(read.integer(0));
    }
    return ids;
}

} // namespace

// ---- ProductCatalogue ------------------------------------------------------------

void ProductCatalogue::prepare(Connection& db)
{
    // A file from a newer program may not have the table; such a file is
    // left as it is.
    if (!db.hasTable(QStringLiteral("products")))
        return;
    // Without the key no product can be written: a failure here is the
    // open's failure.
    prepareSortKey(db);
    if (db.isServer())
        prepareServerCount(db);
    try {
        // rowid closes every index entry, so this index also orders by (name,
        // id); the server's indexes carry the id themselves.
        db.exec(db.pick("CREATE INDEX IF NOT EXISTS idx_products_name ON products(name)",
            "CREATE INDEX IF NOT EXISTS idx_products_name ON products(name, id)"));
    } catch (const DatabaseError&) {
        // Exports still work without it, only slower; the next opening tries again.
        return;
    }
    if (hasSearchIndex(db))
        return;
    if (db.isServer()) {
        prepareServerSearch(db);
        return;
    }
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

void ProductCatalogue::prepareServerSearch(Connection& db)
{
    // pg_trgm is a trusted extension: the database's owner may add it. In a
    // savepoint, since a failed statement would otherwise end the caller's
    // transaction.
    try {
        db.transaction([&] {
            db.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
            db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON products USING gin ((%2) gin_trgm_ops)")
                        .arg(serverSearchIndex, serverSearchedText()));
        });
    } catch (const DatabaseError&) {
        // No pg_trgm on this server, or no ICU: the search walks the
        // catalogue instead; the next opening tries again.
    }
}

void ProductCatalogue::prepareServerCount(Connection& db)
{
    // Counting a million rows takes the server a few hundred milliseconds,
    // and the lists show the count at every opening: it is kept beside the
    // table by statement triggers, in the same transaction as the change
    // (a whole COPY or TRUNCATE is one step). Once in place they are left
    // alone: changing them would lock the products of every seat.
    if (db.hasTable(QStringLiteral("tavlo_counts"))
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_trigger WHERE tgrelid = 'products'::regclass "
                                    "AND tgname IN ('tavlo_products_added', 'tavlo_products_removed', "
                                    "'tavlo_products_emptied')"))
                .toLongLong()
            == 3
        && !db.scalar(QStringLiteral("SELECT n FROM tavlo_counts WHERE name = 'products'")).isNull())
        return;
    db.transaction([&] {
        db.exec(QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS tavlo_counts (name TEXT PRIMARY KEY, n BIGINT NOT NULL);
CREATE OR REPLACE FUNCTION tavlo_products_added() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE tavlo_counts SET n = n + (SELECT COUNT(*) FROM added) WHERE name = 'products';
  RETURN NULL;
END $$;
CREATE OR REPLACE FUNCTION tavlo_products_removed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE tavlo_counts SET n = n - (SELECT COUNT(*) FROM removed) WHERE name = 'products';
  RETURN NULL;
END $$;
CREATE OR REPLACE FUNCTION tavlo_products_emptied() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE tavlo_counts SET n = 0 WHERE name = 'products';
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS tavlo_products_added ON products;
DROP TRIGGER IF EXISTS tavlo_products_removed ON products;
DROP TRIGGER IF EXISTS tavlo_products_emptied ON products;
CREATE TRIGGER tavlo_products_added AFTER INSERT ON products REFERENCING NEW TABLE AS added
  FOR EACH STATEMENT EXECUTE FUNCTION tavlo_products_added();
CREATE TRIGGER tavlo_products_removed AFTER DELETE ON products REFERENCING OLD TABLE AS removed
  FOR EACH STATEMENT EXECUTE FUNCTION tavlo_products_removed();
CREATE TRIGGER tavlo_products_emptied AFTER TRUNCATE ON products
  FOR EACH STATEMENT EXECUTE FUNCTION tavlo_products_emptied();
LOCK TABLE products IN SHARE MODE;
INSERT INTO tavlo_counts (name, n) SELECT 'products', COUNT(*) FROM products
  ON CONFLICT (name) DO UPDATE SET n = excluded.n;
)"));
    });
}

void ProductCatalogue::prepareSortKey(Connection& db)
{
    if (!db.columnsOf(QStringLiteral("products")).contains(sortKeyColumn))
        db.exec(db.schemaText(QStringLiteral("ALTER TABLE products ADD COLUMN sort_key TEXT")));
    // rowid closes every entry: the index orders by (sort_key, id), as the
    // server's does with the id written out.
    db.exec(db.pick("CREATE INDEX IF NOT EXISTS idx_products_sort_key ON products(sort_key)",
        "CREATE INDEX IF NOT EXISTS idx_products_sort_key ON products(sort_key, id)"));
    // A key missing: a base from before the key, or a product written by an
    // older program since. The index finds them at once.
    if (!db.queryOne(QStringLiteral("SELECT 1 FROM products WHERE sort_key IS NULL LIMIT 1")))
        return;
    if (db.isServer()) {
        // The key is the program's own folding: each product missing it gets
        // it from here.
        db.transaction([&] {
            for (const Row& row : db.query(QStringLiteral("SELECT id, name FROM products WHERE sort_key IS NULL")))
                db.execute(QStringLiteral("UPDATE products SET sort_key = ? WHERE id = ?"),
                    { sortKey(row.value(QStringLiteral("name")).toString()), row.value(QStringLiteral("id")) });
        });
        return;
    }
    auto& file = static_cast<SqliteDb&>(db);
    const int rc = sqlite3_create_function_v2(file.handle(), "tavlo_sort_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
        nullptr, sortKeyFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        file.fail(rc);
    db.transaction(
        [&] { db.exec(QStringLiteral("UPDATE products SET sort_key = tavlo_sort_key(name) WHERE sort_key IS NULL")); });
}

QString ProductCatalogue::sortKey(const QString& name)
{
    bool ascii = true;
    for (const QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return name.toLower();
    QString key;
    key.reserve(name.size());
    for (const char32_t c : name.normalized(QString::NormalizationForm_KD).toUcs4()) {
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        if (const char* letters = spelled(c)) {
            key += QLatin1String(letters);
            continue;
        }
        const char32_t folded = QChar::toCaseFolded(c);
        key += QString::fromUcs4(&folded, 1);
    }
    return key;
}

std::optional<QList<qint64>> ProductCatalogue::indexedCandidates(Connection& db, const QString& lowered, qint64 cap)
{
    if (!indexable(lowered) || !hasSearchIndex(db))
        return std::nullopt;
    if (db.isServer())
        return serverMatches(db, lowered, cap);
    Statement read(db, "SELECT rowid FROM product_search WHERE product_search MATCH ? LIMIT ?");
    read.bind(1, phrase(lowered));
    read.bind(2, cap + 1);
    QList<qint64> ids;
    while (read.next())
        ids.append(read.integer(0));
    if (ids.size() > cap)
        return std::nullopt;
    return ids;
}

bool ProductCatalogue::hasSearchIndex(Connection& db)
{
    if (db.isServer())
        return db.hasIndex(serverSearchIndex);
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                                    "('product_search', 'product_search_insert', 'product_search_delete', "
                                    "'product_search_update')"))
               .toInt()
        == 4;
}

qint64 ProductCatalogue::count()
{
    if (db_.isServer()) {
        const QVariant kept = db_.scalar(QStringLiteral("SELECT n FROM tavlo_counts WHERE name = 'products'"));
        if (!kept.isNull())
            return kept.toLongLong();
    }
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
    Statement s(db_, "SELECT id FROM products ORDER BY sort_key, id");
    while (s.next())
        ids.append(s.integer(0));
    ids.squeeze();
    return ids;
}

QList<Product> ProductCatalogue::productsByIds(const QList<qint64>& ids)
{
    return readByIds<Product>(db_, QStringLiteral("SELECT * FROM products WHERE id IN ("), ids);
}

std::optional<Product> ProductCatalogue::productById(qint64 id)
{
    const auto row = db_.queryOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), { qlonglong(id) });
    return row ? std::optional<Product>(Product::fromMap(*row)) : std::nullopt;
}

std::optional<qint64> ProductCatalogue::idByBarcode(const QString& barcode)
{
    if (barcode.isEmpty())
        return std::nullopt;
    const auto row = db_.queryOne(barcodeLookup, { barcode });
    return row ? std::optional<qint64>(row->value(QStringLiteral("id")).toLongLong()) : std::nullopt;
}

std::optional<Product> ProductCatalogue::firstByName()
{
    const auto row = db_.queryOne(QStringLiteral("SELECT * FROM products ORDER BY sort_key, id LIMIT 1"));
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

void ProductSearch::startInWarehouse(qint64 warehouseId)
{
    reset(QString());
    warehouse_ = warehouseId;
}

void ProductSearch::reset(const QString& query)
{
    warehouse_.reset();
    barcodeHit_.reset();
    query_ = query;
    lowered_ = query.trimmed().toLower();
    ids_.clear();
    lastKey_.reset();
    lastId_ = 0;
    usedIndex_ = false;
    idsOnly_ = false;
    done_ = false;
    phase_ = Phase::NameWalk;
    walked_ = 0;
    lastMarkedId_ = std::numeric_limits<qint64>::min(); // before any id, 0 and below included
    marked_.clear();
    marked_.shrink_to_fit();
    markedBeyond_.clear();
    bool ascii = true;
    for (const QChar c : lowered_)
        ascii = ascii && c.unicode() < 0x80;
    asciiQuery_ = ascii ? std::optional<QByteArray>(lowered_.toLatin1()) : std::nullopt;
}

void ProductSearch::start(const QString& query)
{
    reset(query);
    if (lowered_.isEmpty()) {
        ProductCatalogue catalogue(db_);
        // The server sends a long list row by row: its first slice is on
        // screen sooner than the whole list.
        if (db_.isServer() || catalogue.highestId() > wholeListLimit) {
            idsOnly_ = true; // every product, by slices of ids
            return;
        }
        ids_ = catalogue.allIds();
        done_ = true;
        return;
    }
    // Barcodes are stored trimmed and compared as scanned: case kept.
    barcodeHit_ = ProductCatalogue(db_).idByBarcode(query.trimmed());
    if (barcodeHit_)
        ids_.append(*barcodeHit_);
    if (!indexable(lowered_) || !ProductCatalogue::hasSearchIndex(db_))
        return; // walked by step()
    if (db_.isServer()) {
        // The server's index cannot stop counting at the cap: it lists every
        // candidate first, which for a common group of letters costs more
        // than a screen's time. A sample of the pages tells such a query
        // beforehand.
        const qint64 highest = ProductCatalogue(db_).highestId();
        if (highest > sampledAbove) {
            SteppedStatement sample(db_,
                QStringLiteral("SELECT COUNT(*), COUNT(*) FILTER (WHERE %1 LIKE ?) FROM products "
                               "TABLESAMPLE SYSTEM (CAST(? AS DOUBLE PRECISION) / 1000000) REPEATABLE (0)")
                    .arg(serverSearchedText()));
            sample.bind(1, containsPattern(lowered_));
            sample.bind(2, qMax<qint64>(1, sampledRows * 100 * 1000000 / highest));
            if (sample.next() && sample.integer(0) > 0
                && sample.integer(1) * highest / sample.integer(0) > commonFactor * qint64(indexedCap))
                return;
        }
        std::optional<QList<qint64>> found = serverMatches(db_, lowered_, indexedCap);
        if (!found)
            return; // so common that walking in name order shows them sooner
        for (const qint64 id : std::as_const(*found))
            add(id);
        usedIndex_ = true;
        done_ = true;
        return;
    }

    // How many candidates? Stops counting past the cap.
    Statement probe(
        db_, "SELECT COUNT(*) FROM (SELECT rowid FROM product_search WHERE product_search MATCH ? LIMIT ?)");
    probe.bind(1, phrase(lowered_));
    probe.bind(2, qint64(indexedCap) + 1);
    const qint64 candidates = probe.next() ? probe.integer(0) : 0;
    if (candidates > indexedCap)
        return; // so common that walking in name order shows them sooner

    Statement read(db_,
        "SELECT id FROM products WHERE id IN "
        "(SELECT rowid FROM product_search WHERE product_search MATCH ?) ORDER BY sort_key, id");
    read.bind(1, phrase(lowered_));
    while (read.next())
        add(read.integer(0));
    usedIndex_ = true;
    done_ = true;
}

bool ProductSearch::step(int sliceRows)
{
    if (done_)
        return true;
    if (idsOnly_)
        return walk(sliceRows * idsOnlyFactor, Keep::All);
    switch (phase_) {
    case Phase::NameWalk: {
        const qint64 left = nameOrderRows_ - walked_;
        if (left > 0)
            return walk(int(qMin<qint64>(sliceRows, left)), Keep::Matching);
        beginMarking();
        return false;
    }
    case Phase::MarkById:
        if (markById(sliceRows * markFactor))
            phase_ = Phase::ListMarked;
        return false;
    case Phase::ListMarked:
        return walk(sliceRows * idsOnlyFactor, Keep::Marked);
    }
    return done_;
}

// One slice of the catalogue in name order, resumed after the last row seen
// (keyset walk over the name index), keeping every id, the ids whose fields
// hold the query, or the ids the pass in id order marked.
bool ProductSearch::walk(int sliceRows, Keep keep)
{
    // Without and with a starting key: the ids alone, with the searched
    // fields, or with whether the warehouse holds the product.
    static const char* const sql[3][2] = {
        { "SELECT id, sort_key FROM products ORDER BY sort_key, id LIMIT ?",
            "SELECT id, sort_key FROM products WHERE (sort_key, id) > (?, ?) ORDER BY sort_key, id LIMIT ?" },
        { "SELECT id, sort_key, code, name, unit, location, description FROM products "
          "ORDER BY sort_key, id LIMIT ?",
            "SELECT id, sort_key, code, name, unit, location, description FROM products "
            "WHERE (sort_key, id) > (?, ?) ORDER BY sort_key, id LIMIT ?" },
        { "SELECT id, sort_key, EXISTS (SELECT 1 FROM warehouse_stock ws WHERE ws.warehouse_id = ? "
          "AND ws.product_id = products.id AND ws.quantity > 0) FROM products ORDER BY sort_key, id LIMIT ?",
            "SELECT id, sort_key, EXISTS (SELECT 1 FROM warehouse_stock ws WHERE ws.warehouse_id = ? "
            "AND ws.product_id = products.id AND ws.quantity > 0) FROM products "
            "WHERE (sort_key, id) > (?, ?) ORDER BY sort_key, id LIMIT ?" },
    };
    const bool matching = keep == Keep::Matching;
    const bool withFields = matching && !warehouse_;
    const bool withStock = matching && warehouse_;
    Statement s(db_, sql[withStock ? 2 : withFields ? 1 : 0][lastKey_ ? 1 : 0]);
    int index = 1;
    if (withStock)
        s.bind(index++, *warehouse_);
    if (lastKey_) {
        s.bind(index++, *lastKey_);
        s.bind(index++, lastId_);
    }
    s.bind(index, qint64(qMax(1, sliceRows)));
    int seen = 0;
    std::pair<const char*, int> key;
    while (s.next()) {
        ++seen;
        lastId_ = s.integer(0);
        key = s.utf8(1);
        bool kept = keep == Keep::All || (withStock && s.integer(2) != 0);
        if (keep == Keep::Marked)
            kept = isMarked(lastId_);
        for (int column = 2; withFields && !kept && column <= 6; ++column) {
            const auto [text, size] = s.utf8(column);
            kept = fieldMatches(text, size);
        }
        if (kept)
            add(lastId_);
        // The last key seen is kept as the store gave it, to be bound again.
        if (seen == qMax(1, sliceRows))
            lastKey_ = QByteArray(key.first, key.second);
    }
    if (matching)
        walked_ += seen;
    if (seen < qMax(1, sliceRows))
        done_ = true;
    return done_;
}

void ProductSearch::beginMarking()
{
    marked_.assign(size_t(qMin(ProductCatalogue(db_).highestId(), kMarkableIds)) + 1, false);
    phase_ = Phase::MarkById;
}

// One slice of the table in id order (the order it lies on disk): marks the
// products whose fields hold the query. For the stock of a warehouse, one
// slice of its lines by product id: marks the products it holds.
bool ProductSearch::markById(int sliceRows)
{
    Statement s(db_,
        warehouse_ ? "SELECT product_id, quantity FROM warehouse_stock WHERE warehouse_id = ? AND product_id > ? "
                     "ORDER BY product_id LIMIT ?"
                   : "SELECT id, code, name, unit, location, description FROM products WHERE id > ? "
                     "ORDER BY id LIMIT ?");
    int index = 1;
    if (warehouse_)
        s.bind(index++, *warehouse_);
    s.bind(index++, lastMarkedId_);
    s.bind(index, qint64(qMax(1, sliceRows)));
    int seen = 0;
    while (s.next()) {
        ++seen;
        lastMarkedId_ = s.integer(0);
        bool kept = warehouse_ && s.integer(1) > 0;
        for (int column = 1; !warehouse_ && !kept && column <= 5; ++column) {
            const auto [text, size] = s.utf8(column);
            kept = fieldMatches(text, size);
        }
        if (!kept)
            continue;
        if (lastMarkedId_ >= 0 && lastMarkedId_ < qint64(marked_.size()))
            marked_[size_t(lastMarkedId_)] = true;
        else
            markedBeyond_.insert(lastMarkedId_); // added since the search began
    }
    return seen < qMax(1, sliceRows);
}

bool ProductSearch::isMarked(qint64 id) const
{
    if (id >= 0 && id < qint64(marked_.size()))
        return marked_[size_t(id)];
    return markedBeyond_.contains(id);
}

bool ProductSearch::fieldMatches(const char* utf8, int size) const
{
    if (isAscii(utf8, size))
        return asciiQuery_ && asciiContainsLowered(utf8, size, *asciiQuery_);
    return QString::fromUtf8(utf8, size).toLower().contains(lowered_);
}

void ProductSearch::add(qint64 id)
{
    if (id != barcodeHit_)
        ids_.append(id);
}

void ProductSearch::finish()
{
    while (!step()) { }
}
