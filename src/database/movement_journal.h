#pragma once

#include <QHash>

#include "models/product.h"

#include <QList>
#include <QString>
#include <optional>

#include "database/sqlite_db.h"
#include "models/stock_movement.h"

// A movement of the journal with its product's code and name, absent when
// the product no longer exists.
struct JournalLine {
    StockMovement movement;
    std::optional<QString> productCode;
    std::optional<QString> productName;
};

// The journal as the movements screen shows it: the newest movements with
// their product, read in one query whatever the size of the catalogue.
class MovementJournal {
public:
    explicit MovementJournal(SqliteDb& db)
        : db_(db)
    {
    }

    // The newest `limit` movements, newest first (ties by id).
    QList<JournalLine> recent(int limit);

    // The lines as the printed journal takes them: the movements, and the
    // products they name (code and name only), by id.
    static QList<StockMovement> movementsOf(const QList<JournalLine>& lines);
    static QHash<qint64, Product> productsOf(const QList<JournalLine>& lines);

private:
    SqliteDb& db_;
};
