/*
 * Converts a product category between its table row and the Category value, both ways under the
 * same column names.
 */
#include "models/category.h"

#include "models/date_time.h"

using namespace RowRead;

Category Category::fromMap(const Row& row)
{
    return Category {
        .id = optionalInt(row, QStringLiteral("id")),
        .name = requiredText(row, QStringLiteral("name")),
        .description = optionalText(row, QStringLiteral("description")),
        .createdAt = requiredDateTime(row, QStringLiteral("created_at")),
    };
}

Row Category::toMap() const
{
    // Only id and description may be absent, so only they go through toStored; name is written
    // even when empty.
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("name"), name },
        { QStringLiteral("description"), toStored(description) },
        { QStringLiteral("created_at"), DateTimeText::format(createdAt) },
    };
}
