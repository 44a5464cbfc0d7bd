#include <gtest/gtest.h>
#include <sqlite3.h>

#include "database/sqlite_db.h"
#include "components/dos_label.h"
#include "screens/stock/stock_entry_screen.h"
#include "screens/stock/stock_exit_screen.h"
#include "support/screen_host.h"

namespace {

// Every statement SQLite starts on the connection while it is alive, as
// SQLITE_TRACE_STMT reports them: BEGIN, COMMIT and SAVEPOINT included, one
// entry per statement of a multi-statement exec. The programs of triggers
// are reported apart ("-- TRIGGER name") and are not statements of ours.
class StatementTrace {
public:
    explicit StatementTrace(sqlite3* handle)
        : handle_(handle)
    {
        sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementTrace::onStatement, this);
    }
    ~StatementTrace() { sqlite3_trace_v2(handle_, 0, nullptr, nullptr); }
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    QStringList statements;
    QStringList triggers;

private:
    static int onStatement(unsigned, void* self, void* stmt, void* text)
    {
        auto* trace = static_cast<StatementTrace*>(self);
        const QString sql = QString::fromUtf8(static_cast<const char*>(text)).trimmed();
        if (sql.startsWith(QLatin1String("--")))
            trace->triggers << sql;
        else
            trace->statements << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
        return 0;
    }

    sqlite3* handle_;
};

int countStarting(const QStringList& statements, const char* head)
{
    int n = 0;
    for (const QString& s : statements)
        n += s.trimmed().startsWith(QLatin1String(head), Qt::CaseInsensitive) ? 1 : 0;
    return n;
}

// One validated exit (or entry) from the screen, F10 to the refreshed
// product line, is one transaction of a few statements: the product, its
// warehouse and its stock read once, the quantity columns written (the
// product search index is left alone), and the screen shows the movement it
// is handed instead of reading the product back.
TEST(StockMovementStatements, OneValidationIsOneShortTransaction)
{
    for (const bool exit : { true, false }) {
        SCOPED_TRACE(exit ? "exit" : "entry");
        ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
        StockMovementScreen* screen = exit ? static_cast<StockMovementScreen*>(host.open(new StockExitScreen))
                                           : static_cast<StockMovementScreen*>(host.open(new StockEntryScreen));
        screen->table()->focusTable();
        host.press(Qt::Key_Return); // CAHIER, 50
        host.retypeField(screen->form(), QStringLiteral("QUANTITE"), QStringLiteral("8"));

        QStringList statements;
        QStringList triggers;
        {
            StatementTrace trace(static_cast<SqliteDb&>(host.fx->db.database()).handle());
            host.press(Qt::Key_F10);
            statements = trace.statements;
            triggers = trace.triggers;
        }
        ASSERT_EQ(host.spy.last().kind, DosDialog::Kind::Success);
        SCOPED_TRACE(statements.join(QLatin1Char('\n')).toStdString());
        // 9: the signed-in agent's account is read again in the
        // transaction (an agent deactivated on another seat writes nothing);
        // an exit also reads the product's lots in its warehouse, to draw on
        // them.
        EXPECT_LE(statements.size(), exit ? 10 : 9);
        EXPECT_EQ(countStarting(statements, "BEGIN"), 1);
        EXPECT_EQ(countStarting(statements, "COMMIT"), 1);
        EXPECT_EQ(countStarting(statements, "SAVEPOINT"), 0);
        EXPECT_TRUE(triggers.filter(QStringLiteral("product_search")).isEmpty()) << triggers.join(' ').toStdString();

        // The same result as ever: the table row, the product line, the stock.
        const QString after = exit ? QStringLiteral("42") : QStringLiteral("58");
        EXPECT_EQ(screen->table()->rowCells(0), QStringList({ "P001", "CAHIER", after + " UN" }));
        EXPECT_TRUE(screen->productLine()->text().contains(after)) << screen->productLine()->text().toStdString();
        EXPECT_EQ(host.fx->product(QStringLiteral("P001")).quantity, after.toLongLong());
    }
}

} // namespace
