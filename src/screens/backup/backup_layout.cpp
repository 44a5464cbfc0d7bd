/*
 * Fills the state column first, then sets it beside the caller's menu in one row. The returned
 * parts are the pieces a screen changes later; the body has no parent until the caller places it
 * in a frame.
 */
#include "screens/backup/backup_layout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_label.h"
#include "components/dos_menu.h"
#include "theme/dos_theme.h"

BackupLayout BackupLayout::build(DosMenu* menu, const QString& status, const QString& help, Order order)
{
    BackupLayout parts;

    auto* state = new QWidget;
    auto* column = new QVBoxLayout(state);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    parts.statusLabel = new DosLabel(status, DosTheme::text());
    parts.statusLabel->setWordWrap(true);
    column->addWidget(parts.statusLabel);
    auto* helpBlock = new QWidget;
    auto* helpLayout = new QVBoxLayout(helpBlock);
    helpLayout->setContentsMargins(0, 16, 0, 0);
    auto* helpLabel = new DosLabel(help, DosTheme::dim(12));
    helpLabel->setWordWrap(true);
    helpLayout->addWidget(helpLabel);
    if (order == Order::HelpFirst)
        column->addWidget(helpBlock);
    parts.busyBlock = new QWidget;
    auto* busyLayout = new QVBoxLayout(parts.busyBlock);
    busyLayout->setContentsMargins(0, 12, 0, 0);
    busyLayout->addWidget(new DosLabel(QStringLiteral("Veuillez patienter..."), DosTheme::text().bolded()));
    // Hidden explicitly, so showing the screen does not reveal it; the screens toggle it from
    // their busy callback.
    parts.busyBlock->hide();
    column->addWidget(parts.busyBlock);
    if (order == Order::BusyFirst)
        column->addWidget(helpBlock);
    // The stretch takes the spare height, which keeps the texts at the top of the box.
    column->addStretch(1);

    parts.body = new QWidget;
    auto* boxes = new QHBoxLayout(parts.body);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(0);
    // Stretch 3 against 2: of 1000 pixels the menu gets about 600 and the state box 400.
    boxes->addWidget(new DosBox(QStringLiteral("OPTIONS"), menu, true), 3);
    boxes->addWidget(new DosBox(QStringLiteral("ÉTAT"), state, true), 2);
    return parts;
}
