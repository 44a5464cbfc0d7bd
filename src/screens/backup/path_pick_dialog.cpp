/*
 * Shows paths as a one-column pick list in an overlay and turns the row number it closes with back
 * into a path. pick() blocks for the answer, while open() returns at once and reports through a
 * callback.
 */
#include "screens/backup/path_pick_dialog.h"

#include "components/dos_overlay.h"
#include "components/dos_table.h"

namespace {

QList<QStringList> rowsOf(const QStringList& paths)
{
    QList<QStringList> rows;
    for (const QString& path : paths)
        rows.append({ path });
    return rows;
}

// An invalid result or a row outside the list gives nullopt. With two paths, 1 returns the second,
// while 2 and -1 return none.
std::optional<QString> answerOf(const QStringList& paths, const QVariant& result)
{
    if (!result.isValid() || result.toInt() < 0 || result.toInt() >= paths.size())
        return std::nullopt;
    return paths.at(result.toInt());
}

}

PathPickDialog::PathPickDialog(const QString& title, const QStringList& paths, QWidget* parent)
    : DosPickList(title, { QString() }, rowsOf(paths), 0, parent)
    , paths_(paths)
{
    setFixedWidth(boxWidth);
    setHint({});
}

int PathPickDialog::selectedIndex() const
{
    return table()->selectedIndex();
}

std::optional<QString> PathPickDialog::pick(QWidget* context, const QString& title, const QStringList& paths)
{
    auto* overlay = new DosOverlay(context);
    overlay->setContent(new PathPickDialog(title, paths));
    return answerOf(paths, overlay->exec());
}

DosOverlay* PathPickDialog::open(
    QWidget* context, const QString& title, const QStringList& paths, std::function<void(std::optional<QString>)> done)
{
    auto* overlay = new DosOverlay(context);
    overlay->setContent(new PathPickDialog(title, paths));
    // The callback holds its own copy of the paths, because the caller's list may be gone when the
    // overlay closes.
    if (done)
        overlay->setOnClosed([done, paths](const QVariant& result) { done(answerOf(paths, result)); });
    overlay->open();
    return overlay;
}
