#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <limits>
#include <optional>
#include <vector>
#include <utility>

#include "database/sqlite_db.h"
#include "models/product.h"

// Reads of the product catalogue whose cost does not grow with its size:
// the ordered list of product ids (a compact index, 8 bytes a product), the
// records of the few rows a screen shows, and the search.
//
// The search follows the list screens' rule exactly: the query trimmed and
// lowered, empty matches all, otherwise a product matches when its code,
// name, unit, location or description, lowered, contains the query. It runs
// in steps (ProductSearch) so that a screen can show the first matches at
// once and take the rest a slice at a time.
class ProductCatalogue {
public:
    explicit ProductCatalogue(Connection& db)
        : db_(db)
    {
    }

    // Run when the database opens: the sort key column (sort_key, filled
    // for every product that has none) and its index, which order the
    // catalogue; the index on products(name) the exports walk; and the
    // trigram index of the searched fields (an FTS5 table over products,
    // kept up to date by triggers; on the server, a pg_trgm index on the
    // lowered fields). All are built once; the schema version is not
    // touched. Where the store has no such index the search scans instead.
    static void prepare(Connection& db);

    // The column, added when a file opens, that orders the lists: the name
    // folded for French order ("Écrou" with E, "Œuf" as "oeuf", case
    // ignored). Every write of a product's name stores its key.
    static inline const QString sortKeyColumn = QStringLiteral("sort_key");
    // The key of a name: compatibility decomposition, accents and other
    // combining marks dropped, the ligatures and letters Unicode does not
    // decompose spelt out (œ, æ, ß, ø, đ, ł), then Unicode case folding.
    // Only Unicode's own decomposition and folding data are used, which
    // Unicode keeps stable, never the machine's locale: a key stored in the
    // file is the same whichever computer wrote it. Spaces, punctuation and
    // digits stay as they are and sort before letters.
    static QString sortKey(const QString& name);
    static bool hasSearchIndex(Connection& db);
    // The ids of the products the search index names for a query (lowered),
    // a superset of those whose texts hold it; nothing when the index cannot
    // answer (no index, a query under three characters) or names more than
    // `cap` products. Costs what it finds, whatever the catalogue's size.
    static std::optional<QList<qint64>> indexedCandidates(Connection& db, const QString& lowered, qint64 cap);

    qint64 count();
    // The highest product id (0 without products): a size estimate read from
    // the end of the table, whatever its size.
    qint64 highestId();
    // Every product id, by sort key then id.
    QList<qint64> allIds();
    // The records of these ids, in the order given; ids that no longer exist
    // are left out.
    QList<Product> productsByIds(const QList<qint64>& ids);
    std::optional<Product> productById(qint64 id);
    // The product whose barcode is exactly this text (a scan typed into a
    // search), by the unique index on the column: one lookup, whatever the
    // catalogue's size.
    std::optional<qint64> idByBarcode(const QString& barcode);
    static inline const QString barcodeLookup = QStringLiteral("SELECT id FROM products WHERE barcode = ?");
    // The first product by sort key, if any.
    std::optional<Product> firstByName();

    // The searched fields of a product, as the list screens search them.
    static QStringList searchFields(const Product& product);
    // The rule itself, on fields already known: `lowered` is the query
    // trimmed and lowered, not empty.
    static bool fieldsMatch(const QString& lowered, const QStringList& fields);

private:
    static void prepareSortKey(Connection& db);
    // The server's count of products, kept by triggers (see count()).
    static void prepareServerCount(Connection& db);
    // The server's search index: pg_trgm's trigrams of the searched fields.
    static void prepareServerSearch(Connection& db);
    static inline const QString serverSearchIndex = QStringLiteral("idx_products_search");

    Connection& db_;
};

// One search over the catalogue, run in steps. start() does the cheap part:
// an empty query takes every id; a query of three characters or more asks
// the trigram index, and when that gives a modest number of candidates they
// are read back in name order at once. Otherwise (one or two characters, a
// very common group of letters, or no index) each step() adds the matches of
// one more slice of `sliceRows` products to ids(): first walking the
// catalogue in name order (the first screen of matches at once), then, past
// `nameOrderRows` products, in two plain passes that read the disk in order:
// the table in id order marks the matching ids, then the name index lists
// the marked ones in name order from where the walk stopped. Results are
// always in name order and complete once done() is true.
//
// A query that is exactly a product's barcode (trimmed, as scanned) also
// finds that product through the barcode's unique index, listed first, ahead
// of the text matches (and not again among them): the searched texts and
// their index do not hold the barcode.
class ProductSearch {
public:
    static constexpr int indexedCap = 2000;
    // Up to this many products (by highest id) an empty query takes every
    // id at once from the file; above, and always from the server, the ids
    // come by slices like a walk.
    static constexpr qint64 wholeListLimit = 100000;
    // An empty query's slices read ids only, this many times more per slice.
    static constexpr int idsOnlyFactor = 20;
    // On the server, above this many products (by highest id) a sample of
    // about `sampledRows` products estimates a query's matches first; past
    // `commonFactor` times the cap the catalogue is walked.
    static constexpr qint64 sampledAbove = 20000;
    static constexpr qint64 sampledRows = 1000;
    static constexpr qint64 commonFactor = 4;
    // Products walked in name order before the search turns to the two
    // passes (a walk in name order reads the table out of order).
    static constexpr qint64 defaultNameOrderRows = 5000;

    explicit ProductSearch(Connection& db)
        : db_(db)
    {
    }

    void start(const QString& query);
    // Instead of a query: the products holding stock (a quantity above 0)
    // in this warehouse, in name order, found the same way (the second pass
    // reads the warehouse's lines by product id).
    void startInWarehouse(qint64 warehouseId);
    // One more slice of the walk; true when the search is complete.
    bool step(int sliceRows = 5000);
    // Runs every remaining step (tests, small catalogues).
    void finish();

    bool done() const { return done_; }
    const QList<qint64>& ids() const { return ids_; }
    // Hands over the ids found since the last call (so that a caller adding
    // them to its own list never makes the search copy its list).
    QList<qint64> takeIds() { return std::exchange(ids_, {}); }
    QString query() const { return query_; }
    // Whether the last start() was answered by the trigram index.
    bool usedIndex() const { return usedIndex_; }
    // Tests: where the walk in name order hands over to the two passes.
    void setNameOrderRows(qint64 rows) { nameOrderRows_ = rows; }

private:
    enum class Phase { NameWalk, MarkById, ListMarked };
    enum class Keep { All, Matching, Marked };
    // Rows per slice of the pass in id order, against a walk's slice.
    static constexpr int markFactor = 2;

    bool walk(int sliceRows, Keep keep);
    void reset(const QString& query);
    void beginMarking();
    bool markById(int sliceRows);
    bool isMarked(qint64 id) const;
    // Whether a searched field (its UTF-8 text) holds the query.
    bool fieldMatches(const char* utf8, int size) const;
    // Adds a text match, unless it is the barcode's product, already first.
    void add(qint64 id);

    Connection& db_;
    QString query_;
    QString lowered_;
    QList<qint64> ids_;
    bool done_ = true;
    bool usedIndex_ = false;
    bool idsOnly_ = false;
    // The query's UTF-8 when it is plain ASCII (then an ASCII field is
    // compared byte by byte, case folded).
    std::optional<QByteArray> asciiQuery_;
    std::optional<qint64> warehouse_;
    // The product whose barcode is the query, listed first.
    std::optional<qint64> barcodeHit_;
    // Where the walk in name order stopped: the last (sort key, id) seen.
    std::optional<QByteArray> lastKey_;
    qint64 lastId_ = 0;
    Phase phase_ = Phase::NameWalk;
    qint64 nameOrderRows_ = defaultNameOrderRows;
    qint64 walked_ = 0;
    // The two passes: the last id read in id order, and the matching ids.
    qint64 lastMarkedId_ = std::numeric_limits<qint64>::min();
    std::vector<bool> marked_;
    QSet<qint64> markedBeyond_;
};
