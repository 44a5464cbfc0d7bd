#include "services/stock_service.h"

#include <QStringList>
#include <algorithm>
#include <limits>

#include "database/database_helper.h"
#include "models/date_time.h"
#include "platform/errors.h"
#include "models/product_batch.h"
#include "models/record_rules.h"
#include "models/warehouse.h"
#include "platform/clock.h"
#include "services/auth_service.h"

namespace {

constexpr int kRecentMovementsLimit = 500;
// How many following millisecond stamps a transfer may take when its
// number is already used (several transfers within one millisecond).
constexpr int kTransferNumberAttempts = 1000;

[[noreturn]] void refuse(const QString& message)
{
    throw UserError(message);
}

const QString& kTooLarge = RecordRules::quantityTooLargeMessage;

// A quantity moved: at least 1, within the bound of a stock.
void checkQuantity(qint64 quantity)
{
    if (quantity < 1)
        refuse(RecordRules::invalidQuantityMessage);
    RecordRules::checkQuantity(quantity);
}

// a + b, refused when it leaves the range a stock may hold.
qint64 boundedSum(qint64 a, qint64 b)
{
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    constexpr qint64 bottom = std::numeric_limits<qint64>::min();
    if ((b > 0 && a > top - b) || (b < 0 && a < bottom - b))
        refuse(kTooLarge);
    const qint64 sum = a + b;
    if (sum > RecordRules::maxQuantity || sum < -RecordRules::maxQuantity)
        refuse(kTooLarge);
    return sum;
}

std::optional<QString> notesOr(const std::optional<QString>& notes, const char* fallback)
{
    return notes ? notes : std::optional<QString>(QString::fromUtf8(fallback));
}

bool isTransferNumberTaken(const DatabaseError& error)
{
    return error.message().contains(QLatin1String("stock_transfers.number"));
}

}

StockService& StockService::instance()
{
    static StockService service;
    return service;
}

namespace {

using Position = DatabaseHelper::StockPosition;

struct MovementOptions {
    std::optional<QString> reference;
    std::optional<QString> lotNumber;
    std::optional<QDateTime> expiryDate;
    std::optional<qint64> forceNewQuantity;
};

// The product with its warehouse (the one named, else the default one) and
// its stock there, read once: the checks and the writes of one operation
// all start from it. The product's row is locked first and held until the
// transaction ends, so that the position read is the one written over: a
// seat's operation on the same product waits, then reads what this one
// committed.
Position readPosition(qint64 productId, std::optional<qint64> warehouseId = std::nullopt)
{
    AuthService::instance().requireActiveSession();
    DatabaseHelper::instance().lockProduct(productId);
    std::optional<Position> position = DatabaseHelper::instance().getStockPosition(productId, warehouseId);
    if (!position)
        refuse(QStringLiteral("Produit introuvable"));
    return *position;
}

void requireWarehouse(const Position& position, bool named)
{
    if (!position.warehouseId)
        refuse(named ? QStringLiteral("Entrepôt introuvable.") : QStringLiteral("Aucun entrepôt configuré."));
}

void requireSession()
{
    if (!AuthService::instance().currentUser())
        refuse(QStringLiteral("Session expirée. Reconnectez-vous."));
}

// One lot an operation drew on, and how much.
struct Drawn {
    qint64 lotId = 0;
    QString lotNumber;
    qint64 quantity = 0;
};

// Takes `quantity` out of the product's lots in the warehouse, earliest
// expiry first; what the lots do not hold comes out of the unlotted
// remainder. The caller holds the product's lock and has checked that the
// warehouse holds the quantity.
void drawLots(qint64 productId, qint64 warehouseId, qint64 quantity, QList<Drawn>& drawn)
{
    DatabaseHelper& db = DatabaseHelper::instance();
    for (const ProductBatch& lot : db.getLotsToDraw(productId, warehouseId)) {
        if (quantity <= 0)
            break;
        const qint64 taken = std::min(lot.quantity, quantity);
        db.addToBatch(lot.id.value_or(0), -taken);
        drawn.append({ lot.id.value_or(0), lot.lotNumber, taken });
        quantity -= taken;
    }
}

// "L23-014 (4), L23-020 (1)": what the journal's LOT column and the exit's
// message show of the lots drawn.
QString drawnText(const QList<Drawn>& drawn)
{
    QStringList parts;
    for (const Drawn& d : drawn)
        parts << QStringLiteral("%1 (%2)").arg(d.lotNumber).arg(d.quantity);
    return parts.join(QStringLiteral(", "));
}

// Changes a product's warehouse rows by a difference of its total (see
// adjustStock); `held` is what its warehouse holds. A decrease draws on the
// lots of each warehouse it takes from (added to `drawn`).
void shiftWarehouseStock(qint64 warehouseId, qint64 productId, qint64 held, qint64 difference, QList<Drawn>& drawn)
{
    DatabaseHelper& db = DatabaseHelper::instance();
    if (difference >= 0) {
        db.setWarehouseStock(warehouseId, productId, boundedSum(held, difference));
        return;
    }
    // A decrease comes out of the default warehouse first; what it does not
    // hold comes out of the other warehouses, none going below 0.
    qint64 toTake = -difference;
    const qint64 fromDefault = std::clamp<qint64>(held, 0, toTake);
    db.setWarehouseStock(warehouseId, productId, std::max<qint64>(held - fromDefault, 0));
    drawLots(productId, warehouseId, fromDefault, drawn);
    toTake -= fromDefault;
    if (toTake == 0)
        return;
    for (const Warehouse& w : db.getWarehouses(false)) {
        if (toTake == 0)
            break;
        if (!w.id || *w.id == warehouseId)
            continue;
        const qint64 there = db.getWarehouseStock(*w.id, productId);
        if (there <= 0)
            continue;
        const qint64 taken = std::min(there, toTake);
        db.setWarehouseStock(*w.id, productId, there - taken);
        drawLots(productId, *w.id, taken, drawn);
        toTake -= taken;
    }
}

// The lot an entry adds to: the one of that number already in the warehouse
// (refused when its expiry date differs), else a new one. Read before any
// write of the operation.
struct LotEntry {
    QString number;
    std::optional<qint64> existingId;
};

std::optional<LotEntry> lotEntryFor(qint64 productId, qint64 warehouseId, const std::optional<QString>& lotNumber,
    const std::optional<QDateTime>& expiryDate)
{
    if (!lotNumber || lotNumber->trimmed().isEmpty())
        return std::nullopt;
    LotEntry entry { lotNumber->trimmed().toUpper(), std::nullopt };
    const std::optional<ProductBatch> existing
        = DatabaseHelper::instance().findLot(productId, warehouseId, entry.number);
    if (existing) {
        if (existing->expiryDate != expiryDate)
            refuse(QStringLiteral("Le lot %1 existe déjà avec une autre date de péremption.").arg(entry.number));
        entry.existingId = existing->id;
    }
    return entry;
}

// Writes one movement from a position read in the same transaction: the
// warehouse line, the lot, the journal row and the product's total (its
// quantity columns only).
StockMovement applyMovement(const Position& position, bool warehouseNamed, qint64 quantity,
    const std::optional<QString>& notes, MovementType type, const MovementOptions& options)
{
    requireSession();
    requireWarehouse(position, warehouseNamed);
    DatabaseHelper& db = DatabaseHelper::instance();
    const AuthService& auth = AuthService::instance();
    const qint64 productId = position.product.id.value_or(0);
    const qint64 warehouseId = *position.warehouseId;

    const qint64 before = position.product.quantity;
    qint64 after = before;
    switch (type) {
    case MovementType::entry:
    case MovementType::returnIn:
        after = boundedSum(before, quantity);
        break;
    case MovementType::exit:
    case MovementType::returnOut:
        after = boundedSum(before, -quantity);
        break;
    case MovementType::adjustment:
        after = options.forceNewQuantity.value_or(before);
        break;
    case MovementType::transfer:
        break;
    }

    const QDateTime now = Clock::instance().now();
    const bool takesLot = type == MovementType::entry || type == MovementType::returnIn;
    const std::optional<LotEntry> lot
        = takesLot ? lotEntryFor(productId, warehouseId, options.lotNumber, options.expiryDate) : std::nullopt;

    // The warehouse rows follow the total by the same difference, so that
    // their sum and the total stay equal; a decrease draws on the lots.
    QList<Drawn> drawn;
    shiftWarehouseStock(warehouseId, productId, position.inWarehouse, boundedSum(after, -before), drawn);

    // Stock brought in without a lot number joins the unlotted remainder.
    if (lot && lot->existingId) {
        db.addToBatch(*lot->existingId, quantity);
    } else if (lot) {
        ProductBatch batch;
        batch.productId = productId;
        batch.warehouseId = warehouseId;
        batch.lotNumber = lot->number;
        batch.expiryDate = options.expiryDate;
        batch.quantity = quantity;
        batch.createdAt = now;
        db.insertBatch(batch);
    }

    StockMovement movement;
    movement.productId = productId;
    movement.type = type;
    movement.quantity = quantity;
    movement.quantityBefore = before;
    movement.quantityAfter = after;
    movement.reference = options.reference;
    movement.notes = notes;
    movement.agentId = auth.agentId();
    movement.agentName = auth.agentName();
    movement.warehouseId = warehouseId;
    movement.lotNumber = drawn.isEmpty() ? options.lotNumber : std::optional<QString>(drawnText(drawn));
    movement.createdAt = now;
    movement.id = db.insertMovement(movement);
    for (const Drawn& d : std::as_const(drawn))
        db.insertMovementLot(*movement.id, d.lotId, d.quantity);

    db.setProductQuantity(productId, after, now);
    return movement;
}

}

StockMovement StockService::addEntry(qint64 productId, qint64 quantity, const std::optional<QString>& notes,
    const std::optional<QString>& reference, const std::optional<QString>& lotNumber,
    const std::optional<QDateTime>& expiryDate)
{
    checkQuantity(quantity);
    return DatabaseHelper::instance().transaction([&] {
        requireSession();
        return applyMovement(readPosition(productId), false, quantity, notes, MovementType::entry,
            { reference, lotNumber, expiryDate, std::nullopt });
    });
}

StockMovement StockService::addExit(qint64 productId, qint64 quantity, const std::optional<QString>& notes,
    const std::optional<QString>& reference, std::optional<qint64> warehouseId)
{
    checkQuantity(quantity);
    return DatabaseHelper::instance().transaction([&] {
        const Position position = readPosition(productId, warehouseId);
        requireWarehouse(position, warehouseId.has_value());
        if (position.inWarehouse < quantity)
            refuse(QStringLiteral("Stock insuffisant dans l'entrepôt %1 (%2 disponible)")
                       .arg(position.warehouseName)
                       .arg(position.inWarehouse));
        // The warehouse's stock is part of the total: this only refuses a
        // base whose lines and total disagree.
        if (position.product.quantity < quantity)
            refuse(QStringLiteral("Stock insuffisant (%1 disponible)").arg(position.product.quantity));
        return applyMovement(
            position, warehouseId.has_value(), quantity, notes, MovementType::exit, { reference, {}, {}, {} });
    });
}

StockMovement StockService::adjustStock(qint64 productId, qint64 newQuantity, const std::optional<QString>& notes)
{
    // A count is a stock: never negative, never above the bound.
    RecordRules::checkQuantity(newQuantity);
    return DatabaseHelper::instance().transaction([&] {
        const Position position = readPosition(productId);
        if (newQuantity == position.product.quantity)
            refuse(QStringLiteral("Quantité identique au stock actuel"));
        const qint64 change = boundedSum(newQuantity, -boundedSum(position.product.quantity, 0));
        const qint64 difference = change < 0 ? -change : change;
        return applyMovement(position, false, difference, notesOr(notes, "Ajustement inventaire"),
            MovementType::adjustment, { {}, {}, {}, newQuantity });
    });
}

StockMovement StockService::addReturnIn(
    qint64 productId, qint64 quantity, const std::optional<QString>& notes, const std::optional<QString>& reference)
{
    checkQuantity(quantity);
    return DatabaseHelper::instance().transaction([&] {
        requireSession();
        return applyMovement(readPosition(productId), false, quantity, notesOr(notes, "Retour client"),
            MovementType::returnIn, { reference, {}, {}, {} });
    });
}

StockMovement StockService::addReturnOut(
    qint64 productId, qint64 quantity, const std::optional<QString>& notes, const std::optional<QString>& reference)
{
    checkQuantity(quantity);
    return DatabaseHelper::instance().transaction([&] {
        const Position position = readPosition(productId);
        if (position.product.quantity < quantity)
            refuse(QStringLiteral("Stock insuffisant"));
        return applyMovement(position, false, quantity, notesOr(notes, "Retour fournisseur"), MovementType::returnOut,
            { reference, {}, {}, {} });
    });
}

void StockService::transferStock(qint64 fromWarehouseId, qint64 toWarehouseId, qint64 productId, qint64 quantity,
    const std::optional<QString>& notes)
{
    if (fromWarehouseId == toWarehouseId)
        refuse(QStringLiteral("Entrepôts source et destination identiques."));
    checkQuantity(quantity);
    DatabaseHelper& db = DatabaseHelper::instance();
    const AuthService& auth = AuthService::instance();
    db.transaction([&] {
        AuthService::instance().requireActiveSession();
        // The product's row guards its warehouse lines too (see readPosition).
        db.lockProduct(productId);
        const DatabaseHelper::TransferPosition position
            = db.getTransferPosition(fromWarehouseId, toWarehouseId, productId);
        if (!position.warehousesFound)
            refuse(QStringLiteral("Entrepôt introuvable."));
        const qint64 source = position.inSource;
        if (source < quantity)
            refuse(QStringLiteral("Stock insuffisant dans l'entrepôt source (%1).").arg(source));
        const qint64 destination = position.inDestination;

        const qint64 destinationAfter = boundedSum(destination, quantity);
        db.setWarehouseStock(fromWarehouseId, productId, source - quantity);
        db.setWarehouseStock(toWarehouseId, productId, destinationAfter);

        const QDateTime now = Clock::instance().now();
        // The lots drawn go with their dates: into the destination's lot of
        // the same number, else a new lot there. What came out of the
        // unlotted remainder joins the destination's.
        QList<Drawn> drawn;
        drawLots(productId, fromWarehouseId, quantity, drawn);
        for (const Drawn& d : std::as_const(drawn)) {
            if (const auto there = db.findLot(productId, toWarehouseId, d.lotNumber))
                db.mergeTransferredBatch(there->id.value_or(0), d.lotId, d.quantity);
            else
                db.copyBatchTo(d.lotId, toWarehouseId, d.quantity, now);
        }
        Row transfer {
            { QStringLiteral("number"), QString() },
            { QStringLiteral("product_id"), productId },
            { QStringLiteral("from_warehouse_id"), fromWarehouseId },
            { QStringLiteral("to_warehouse_id"), toWarehouseId },
            { QStringLiteral("quantity"), quantity },
            { QStringLiteral("notes"), toStored(notes) },
            { QStringLiteral("agent_id"), toStored(auth.agentId()) },
            { QStringLiteral("agent_name"), auth.agentName() },
            { QStringLiteral("created_at"), DateTimeText::format(now) },
        };
        // Numbers are the millisecond stamp; two transfers within the same
        // millisecond would share one, so the later one takes the next free
        // stamp instead of failing on the unique number.
        QString number;
        for (int attempt = 0;; ++attempt) {
            number = QStringLiteral("TR-%1").arg(now.toMSecsSinceEpoch() + attempt);
            transfer.insert(QStringLiteral("number"), number);
            // A refused insert undoes itself alone (a savepoint of its own:
            // on the server a failed statement would end the whole
            // transaction): the transaction goes on with the next number.
            try {
                db.transaction([&] { db.insertTransfer(transfer); });
                break;
            } catch (const DatabaseError& error) {
                if (!isTransferNumberTaken(error) || attempt + 1 >= kTransferNumberAttempts)
                    throw;
            }
        }

        if (position.total) {
            StockMovement movement;
            movement.productId = productId;
            movement.type = MovementType::transfer;
            movement.quantity = quantity;
            movement.quantityBefore = *position.total;
            movement.quantityAfter = *position.total;
            movement.reference = number;
            movement.notes = notes;
            movement.agentId = auth.agentId();
            movement.agentName = auth.agentName();
            movement.warehouseId = fromWarehouseId;
            if (!drawn.isEmpty())
                movement.lotNumber = drawnText(drawn);
            movement.createdAt = now;
            const qint64 movementId = db.insertMovement(movement);
            for (const Drawn& d : std::as_const(drawn))
                db.insertMovementLot(movementId, d.lotId, d.quantity);
        }
    });
}

QList<Product> StockService::getAllProducts()
{
    return DatabaseHelper::instance().getProducts();
}

QList<Product> StockService::getLowStock()
{
    return DatabaseHelper::instance().getLowStockProducts();
}

bool StockService::hasLowStock()
{
    return DatabaseHelper::instance().hasLowStockProducts();
}

QList<Product> StockService::getReorderSuggestions()
{
    return getLowStock();
}

QList<StockMovement> StockService::getRecentMovements()
{
    return DatabaseHelper::instance().getMovements(kRecentMovementsLimit);
}

Row StockService::getEnterpriseKpis()
{
    return DatabaseHelper::instance().getEnterpriseKpis();
}
