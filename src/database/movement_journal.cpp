#include "database/movement_journal.h"

QList<JournalLine> MovementJournal::recent(int limit)
{
    QList<JournalLine> lines;
    db_.forEach(QStringLiteral("SELECT m.*, p.code AS product_code, p.name AS product_name "
                               "FROM stock_movements m LEFT JOIN products p ON p.id = m.product_id "
                               "ORDER BY m.created_at DESC, m.id DESC LIMIT ?"),
        { qlonglong(limit) }, [&](const Row& row) {
            JournalLine line { StockMovement::fromMap(row), std::nullopt, std::nullopt };
            const QVariant code = row.value(QStringLiteral("product_code"));
            const QVariant name = row.value(QStringLiteral("product_name"));
            if (!code.isNull())
                line.productCode = code.toString();
            if (!name.isNull())
                line.productName = name.toString();
            lines.append(std::move(line));
        });
    return lines;
}
