/*
 * Builds a table from the products it is given and paints its own bordered box, meant to sit
 * inside a DosOverlay. The rows are made once in the constructor, so later stock changes do not
 * reach an open list. The blocking and the non-blocking entry points build the same overlay, and
 * both table handlers end in finish, which closes it.
 */
#include "screens/reports/reorder_list_dialog.h"

#include <QPainter>
#include <QVBoxLayout>

#include "components/dos_label.h"
#include "components/dos_overlay.h"
#include "components/dos_table.h"
#include "theme/dos_theme.h"

namespace {
constexpr int kBorder = 2;
constexpr int kPadding = 16;
}

ReorderListDialog::ReorderListDialog(const QList<Product>& products, QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(480, 320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kBorder + kPadding, kBorder + kPadding, kBorder + kPadding, kBorder + kPadding);
    column->setSpacing(0);
    column->addWidget(new DosLabel(QStringLiteral("SUGGESTIONS RÉAPPRO"), DosTheme::title(18)));
    column->addSpacing(6);
    column->addWidget(
        new DosLabel(QStringLiteral("%1 produits sous le seuil min.").arg(products.size()), DosTheme::dim()));
    column->addSpacing(10);

    table_ = new DosTable({ QStringLiteral("CODE"), QStringLiteral("PRODUIT"), QStringLiteral("STOCK"),
        QStringLiteral("MIN"), QStringLiteral("À COMMANDER") });
    QList<QStringList> rows;
    rows.reserve(products.size());
    for (const Product& p : products) {
        rows << QStringList { p.code, p.name, QString::number(p.quantity), QString::number(p.minStock),
            QString::number(toOrder(p)) };
    }
    table_->setRows(rows);
    table_->setOnActivate([this](int) { finish(); });
    table_->setOnEscape([this] { finish(); });
    column->addWidget(table_, 1);
    column->addSpacing(8);
    column->addWidget(
        new DosLabel(QStringLiteral("↑↓ PgUp/PgDn : défiler | ENTREE / ECHAP : fermer"), DosTheme::dim()));
    setFocusProxy(table_);
}

void ReorderListDialog::show(QWidget* context, const QList<Product>& products)
{
    auto* overlay = new DosOverlay(context);
    overlay->setContent(new ReorderListDialog(products));
    overlay->exec();
}

DosOverlay* ReorderListDialog::open(QWidget* context, const QList<Product>& products, std::function<void()> done)
{
    auto* overlay = new DosOverlay(context);
    overlay->setContent(new ReorderListDialog(products));
    // Calling an empty std::function would throw, so the handler is set only when there is one,
    // and before the overlay opens.
    if (done)
        overlay->setOnClosed([done](const QVariant&) { done(); });
    overlay->open();
    return overlay;
}

void ReorderListDialog::finish()
{
    // The cast gives null when the parent is not an overlay, for example when the widget is built
    // on its own; nothing is closed then.
    if (auto* overlay = qobject_cast<DosOverlay*>(parentWidget()))
        overlay->close();
}

void ReorderListDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DosTheme::background);
    p.setPen(QPen(DosTheme::foreground, kBorder));
    // A pen is centred on its line, so the rectangle moves in by half the width (2 / 2 = 1) to
    // keep the whole border inside the widget.
    p.drawRect(rect().adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2));
}
