/*
 * Lists the lots from a list of ids, with the records fetched through lots_ as the table asks for
 * rows. load() is the single way to refresh: the constructor, the F3 filter, the return from the
 * entry form and changes to the followed tables all go through it. It throws on a database error,
 * and each caller decides whether to show a dialog or keep quiet. alertsOnly_ selects both the
 * query and the subtitle.
 */
#include "screens/batches/batches_screen.h"

#include <QKeyEvent>
#include <QPointer>

#include "screens/common/change_follower.h"
#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_screen.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "database/lot_list.h"
#include "database/product_catalogue.h"
#include "screens/batches/batch_entry_screen.h"
#include "screens/common/catalogue_support.h"
#include "screens/common/stock_support.h"

using namespace CatalogueSupport;

BatchesScreen::BatchesScreen(QWidget* parent)
    : QWidget(parent)
    , lots_([](const QList<qint64>& ids) { return LotList(DatabaseHelper::instance().database()).byIds(ids); })
{
    table_ = new DosTable({ QStringLiteral("LOT"), QStringLiteral("CODE"), QStringLiteral("PRODUIT"),
        QStringLiteral("QTÉ"), QStringLiteral("PÉREMPTION"), QStringLiteral("ALERTE") });
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    table_->setAutofocus(true);
    table_->setOnEscape([this] { closeScreen(this); });

    DosScreen::Params params;
    params.title = QStringLiteral("LOTS / PÉREMPTION");
    params.statusLines = { QStringLiteral("F2: Entrée avec lot | F3: Filtrer alertes | ECHAP: Retour") };
    params.body = new DosBox(QStringLiteral("LOTS"), table_, true);
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return onKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    try {
        load();
    } catch (const std::exception&) {
        updateSubtitle(); // an empty list until the next successful load
    }
    // Every operation taking stock out draws on the lots: another seat's
    // exit, transfer or count changes the quantities shown.
    new ChangeFollower(this,
        { QStringLiteral("product_batches"), QStringLiteral("products"), QStringLiteral("stock_movement_lots"),
            QStringLiteral("stock_movements"), QStringLiteral("warehouse_stock") },
        [this] {
            // The error is caught inside the callback, so none reaches the helper and a refresh
            // the user did not ask for opens no dialog.
            reloadKeepingSelected(table_, lots_, [this] {
                try {
                    load();
                } catch (const std::exception&) {
                    // the previous list stays on screen
                }
            });
        });
}

QStringList BatchesScreen::rowFor(const ProductBatch& batch)
{
    // Expired is tested first, so it wins should both tests hold; a lot with neither gets an empty
    // cell.
    QString alert;
    if (batch.isExpired())
        alert = QStringLiteral("EXPIRÉ");
    else if (batch.isExpiringSoon())
        alert = QStringLiteral("BIENTÔT");
    return {
        batch.lotNumber,
        batch.productCode.value_or(QString()),
        batch.productName.value_or(QString()),
        QString::number(batch.quantity),
        batch.expiryDate ? batch.expiryDate->toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("-"),
        alert,
    };
}

void BatchesScreen::load()
{
    // The query runs before anything is changed. If it throws, the old ids, row source and
    // subtitle all stay, which is what the callers' catch blocks rely on.
    lots_.ids() = LotList(DatabaseHelper::instance().database()).ids(alertsOnly_);
    lots_.clear();
    QPointer<BatchesScreen> self(this);
    // The table keeps this function after load() returns, hence the guarded pointer. A lot that
    // can no longer be read gives an empty row, not an error.
    table_->setRowSource(lots_.count(), [self](int index) {
        if (!self)
            return QStringList();
        const std::optional<ProductBatch> lot = self->lots_.at(index);
        return lot ? rowFor(*lot) : QStringList();
    });
    updateSubtitle();
}

void BatchesScreen::updateSubtitle()
{
    // With the filter on, the subtitle states the criterion and not the number of lots.
    frame_->setSubtitle(alertsOnly_ ? QStringLiteral("Lots expirés ou < 30 jours")
                                    : QString::number(lots_.count()) + QStringLiteral(" lot(s)"));
}

bool BatchesScreen::onKey(QKeyEvent* event)
{
    // Events that are not presses are left alone; acting on a key's release as well would flip the
    // F3 filter straight back.
    if (!DosKeys::isPress(event))
        return false;
    switch (event->key()) {
    case Qt::Key_F2:
        openEntryForm();
        return true;
    case Qt::Key_F3:
        // The flag is flipped before load(), which passes it to the query.
        alertsOnly_ = !alertsOnly_;
        try {
            load();
        } catch (const std::exception& error) {
            updateSubtitle();
            DosDialog::error(this, QStringLiteral("Erreur"), errorText(error));
        }
        focusTableIfIdle();
        return true;
    case Qt::Key_Escape:
        closeScreen(this);
        return true;
    default:
        return false;
    }
}

void BatchesScreen::openEntryForm()
{
    QPointer<BatchesScreen> self(this);
    std::optional<Product> firstProduct;
    try {
        firstProduct = ProductCatalogue(DatabaseHelper::instance().database()).firstByName();
    } catch (const std::exception& error) {
        DosDialog::error(this, QStringLiteral("Erreur"), errorText(error));
        return;
    }
    if (!self)
        return;
    // A lot needs a product, so with an empty catalogue the form is not opened at all.
    if (!firstProduct) {
        DosDialog::error(this, QStringLiteral("Erreur"), QStringLiteral("Aucun produit."));
        return;
    }
    // Without a navigator nothing is created, so no entry form is left without an owner.
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        return;
    // Whether the lot was saved or the form cancelled, the list is read again.
    navigator->push(new BatchEntryScreen(std::move(firstProduct)), [self](const QVariant&) {
        if (!self)
            return;
        try {
            self->load();
        } catch (const std::exception&) {
            // the previous list stays on screen
        }
        self->focusTableIfIdle();
    });
}

void BatchesScreen::focusTableIfIdle()
{
    StockSupport::focusTableIfIdle(table_, this, frame_);
}
