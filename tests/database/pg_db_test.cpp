#include <gtest/gtest.h>

#include "database/pg_db.h"

namespace {

// Statements are written with the file's marks; the server gets them
// numbered the way the file numbers them.
TEST(PgDbText, MarksAreNumberedAsTheFileNumbersThem)
{
    const struct {
        const char* written;
        const char* sent;
    } cases[] = {
        { "SELECT ?, ?", "SELECT $1, $2" },
        { "WHERE a = ?2 AND b = ?1 AND c = ?2", "WHERE a = $2 AND b = $1 AND c = $2" },
        // A bare mark takes the one after the highest named so far.
        { "VALUES (?3, ?, ?1, ?)", "VALUES ($3, $4, $1, $5)" },
        { "LIMIT ?12", "LIMIT $12" },
        // Marks inside texts, quoted names and comments are not parameters.
        { "SELECT '?', \"?\" -- ?\n, ?", "SELECT '?', \"?\" -- ?\n, $1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PgDb::numbered(QString::fromUtf8(c.written)), QString::fromUtf8(c.sent)) << c.written;
}

} // namespace
