#pragma once

#include <QList>
#include <QWidget>

#include "models/category.h"

class DosScreen;
class DosSearchableTable;
class QKeyEvent;

// The product categories: a searchable list (id, name, description), F2 adds
// a category in a sub-screen, F3 or Enter deletes the selected one after
// confirmation. Categories are never edited.
class CategoriesScreen : public QWidget {
    Q_OBJECT
public:
    explicit CategoriesScreen(QWidget* parent = nullptr);

    const QList<Category>& categories() const { return all_; }
    const Category* selectedCategory() const;
    DosScreen* frame() const { return frame_; }
    DosSearchableTable* table() const { return table_; }

private:
    void load();
    void updateSubtitle();
    void addCategory();
    void deleteCategory();
    bool onKey(QKeyEvent* event);

    DosScreen* frame_;
    DosSearchableTable* table_;
    QList<Category> all_;
};
