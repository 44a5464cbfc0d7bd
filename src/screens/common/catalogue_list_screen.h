#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class DosScreen;
class DosSearchableTable;
class QKeyEvent;

// What the searchable list screens of the catalogue and the partners have in
// common: the frame with the shown/total count in its subtitle, a box holding
// the searchable table, and the keys F2 (add), F3 (delete), Enter on a row
// (activate) and Escape (close). Each list says what these do.
class CatalogueListScreen : public QWidget {
    Q_OBJECT
public:
    struct Layout {
        QString title;
        QString countSuffix; // after "shown/total"
        QString actionLine; // the second status line
        QString boxTitle;
        QString searchHint;
        QStringList columns;
    };

    DosScreen* frame() const { return frame_; }
    DosSearchableTable* table() const { return table_; }

protected:
    explicit CatalogueListScreen(const Layout& layout, QWidget* parent = nullptr);

    virtual void addRecord() = 0;
    virtual void deleteRecord() = 0;
    virtual void activateRecord() = 0;
    // F4; lists that print nothing leave the key alone (false).
    virtual bool printRecord() { return false; }

    // Every record's cells and searched fields (the cells when empty); the
    // current search is applied again.
    void showRecords(QList<QStringList> rows, const QList<QStringList>& searchFields = {});
    // The list is filled by a model of its own (large lists): the screen is
    // told each query and shows `total` as the number of records.
    virtual void queryChanged(const QString& query);
    void setTotal(qint64 total);
    void refreshCount() { updateSubtitle(); }
    // Index in the full list of the selected shown row; -1 when none is shown.
    int currentIndex() const;
    // Opens a screen over this one and runs `then` with its result once it
    // has closed, while this screen still exists.
    void openOver(QWidget* screen, std::function<void(const QVariant&)> then);

private:
    bool onKey(QKeyEvent* event);
    void updateSubtitle();

    QString countSuffix_;
    DosScreen* frame_;
    DosSearchableTable* table_;
    qint64 total_ = 0;
};
