#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "components/dos_table.h"
#include "utils/record_window.h"

class QWidget;

// Reloads a screen when another seat changed one of the tables it shows
// (StoreWatch::changed). The reload runs at once when the screen is the one
// on top and idle; a screen under another, or whose window is busy (a
// dialog open over it, keys held for a screen that opens), reloads when it
// is shown again or once idle. The reload itself keeps what the user is
// doing (position, selection, what is typed): each screen passes the one
// that does.
class ChangeFollower : public QObject {
    Q_OBJECT
public:
    ChangeFollower(QWidget* screen, QSet<QString> tables, std::function<void()> reload);

    // Whether a change is waiting for the screen to be shown or idle.
    bool pending() const { return pending_; }
    // The screen has just read everything again by itself (after its own
    // action): the changes waiting are in what it read.
    void forget() { pending_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed(const QSet<QString>& tables);
    void reloadWhenIdle();

    QPointer<QWidget> screen_;
    QSet<QString> tables_;
    std::function<void()> reload_;
    bool pending_ = false;
    QTimer idle_;
};

// Runs `reload` (which reads the rows of `table` again) and selects again
// the record that was selected, wherever it now is, when it is still listed:
// rows another seat added before it do not move the selection off it.
template<class Record>
void reloadKeepingSelected(DosTable* table, const RecordWindow<Record>& rows, const std::function<void()>& reload)
{
    const std::optional<qint64> id = rows.idAt(table->selectedIndex());
    reload();
    if (!id)
        return;
    const std::optional<int> now = rows.indexOfId(*id);
    if (now && *now != table->selectedIndex())
        table->selectRow(*now);
}
