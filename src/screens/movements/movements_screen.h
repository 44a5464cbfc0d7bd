#pragma once

#include <QList>
#include <QWidget>

#include "database/movement_journal.h"

class DosScreen;
class DosTable;
class QKeyEvent;

// The journal of the 200 newest stock movements, newest first, as it was
// when the screen opened; F4 prints it.
class MovementsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int movementLimit = 200;

    explicit MovementsScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosTable* table() const { return table_; }
    const QList<JournalLine>& lines() const { return lines_; }

private:
    void load();
    bool onKey(QKeyEvent* event);
    // F4: the journal as loaded, through the print step.
    void printJournal();

    DosScreen* frame_ = nullptr;
    DosTable* table_ = nullptr;
    // The movements with their product's code and name (absent once the
    // product is deleted), read in one query.
    QList<JournalLine> lines_;
};
