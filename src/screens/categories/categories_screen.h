#pragma once

#include <QList>

#include "models/category.h"
#include "screens/common/catalogue_list_screen.h"

// The product categories: a searchable list (id, name, description), F2 adds
// a category in a sub-screen, F3 or Enter deletes the selected one after
// confirmation. Categories are never edited.
class CategoriesScreen : public CatalogueListScreen {
    Q_OBJECT
public:
    explicit CategoriesScreen(QWidget* parent = nullptr);

    const QList<Category>& categories() const { return all_; }
    const Category* selectedCategory() const;

protected:
    void addRecord() override;
    void deleteRecord() override;
    void activateRecord() override { deleteRecord(); }

private:
    void load();

    QList<Category> all_;
};
