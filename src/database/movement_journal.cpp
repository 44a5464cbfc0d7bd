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

QList<StockMovement> MovementJournal::movementsOf(const QList<JournalLine>& lines)
{
    QList<StockMovement> movements;
    movements.reserve(lines.size());
    for (const JournalLine& line : lines)
        movements.append(line.movement);
    return movements;
}

QHash<qint64, Product> MovementJournal::productsOf(const QList<JournalLine>& lines)
{
    QHash<qint64, Product> products;
    for (const JournalLine& line : lines) {
        if (!line.productCode && !line.productName)
            continue;
        Product product;
        product.id = line.movement.productId;
        product.code = line.productCode.value_or(QString());
        product.name = line.productName.value_or(QString());
        products.insert(line.movement.productId, product);
    }
    return products;
}
