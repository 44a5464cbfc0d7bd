/*
 * Checks the list of connected programs on the database screen, against a real server and on the
 * local file. Seats are registered over separate PgDb connections that stand for other computers;
 * a seat is listed while its connection lives, so these objects must stay open until the list is
 * read. One test runs only on the server and the other only on the file.
 */
#include <QSysInfo>
#include <gtest/gtest.h>
#include <memory>

#include "database/pg_db.h"
#include "database/seat_list.h"
#include "screens/settings/database_screen.h"
#include "support/pg_cluster.h"
#include "support/screen_host.h"

namespace {

// A process id the system never gives (above Linux's largest pid_max).
constexpr qlonglong kGonePid = 2147483000;

const QDateTime kMorning(QDate(2026, 3, 1), QTime(9, 5));

// Finds a row by the host name as displayed, so a name cut for length is not found under its full
// form. Without a match it returns an empty list, which makes the comparison fail instead of the
// lookup.
QStringList seatRow(const DatabaseScreen* screen, const QString& host)
{
    for (const QStringList& row : screen->seatsTable()->rows())
        if (row.value(0) == host)
            return row;
    return {};
}

} // namespace

TEST(DatabaseScreenSeatsTest, OnTheServerListsTheProgramsConnectedNowAndNotThoseGone)
{
    SKIP_ON_FILE();
    ScreenHost host(HostBase::Seeded, QStringLiteral("admin"));
    // Another computer's program on the same database, with a name longer
    // than the list shows, and one that stopped without a word.
    PgDb other(TestStore::serverConnection());
    const QString longName = QStringLiteral("CAISSE-DU-MAGASIN-DE-LA-RUE-DE-LA-REPUBLIQUE-2");
    SeatList(other).registerSeat(longName, QStringLiteral("agent"), kMorning);
    other.execute(QStringLiteral("INSERT INTO tavlo_seats (backend_pid, host, user_name, since) "
                                 "VALUES (?, 'PARTI', 'agent', '2026-03-01T08:00:00.000')"),
        { kGonePid });

    auto* screen = host.open(new DatabaseScreen);
    EXPECT_EQ(screen->seatsNote(), QString());
    const QList<QStringList> rows = screen->seatsTable()->rows();
    ASSERT_EQ(rows.size(), 2) << rows.size();
    // The ellipsis takes the place of the last character allowed, so the cut name is exactly
    // kHostShown long.
    const QString cut = longName.left(DatabaseScreen::kHostShown - 1) + QChar(0x2026);
    // The longest connected first.
    EXPECT_EQ(rows[0], (QStringList { cut, "agent", "01/03/2026 09:05" }));
    QString self = QSysInfo::machineHostName();
    if (self.size() > DatabaseScreen::kHostShown)
        self = self.left(DatabaseScreen::kHostShown - 1) + QChar(0x2026);
    EXPECT_EQ(rows[1].value(0), self);
    EXPECT_EQ(rows[1].value(1), "admin");
    // This seat was registered when the host signed in, so only the format of its time can be
    // checked.
    EXPECT_TRUE(QDateTime::fromString(rows[1].value(2), "dd/MM/yyyy HH:mm").isValid())
        << rows[1].value(2).toStdString();
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), host.home);

    // A busy shop: the list keeps its room under the form and scrolls.
    std::vector<std::unique_ptr<PgDb>> more;
    for (int i = 0; i < 9; ++i) {
        more.push_back(std::make_unique<PgDb>(TestStore::serverConnection()));
        SeatList(*more.back()).registerSeat(QStringLiteral("POSTE-%1").arg(i), QString(), kMorning.addSecs(60 * i));
    }
    screen = host.open(new DatabaseScreen);
    // Nine new seats, the long-named one still connected, and this program's own.
    EXPECT_EQ(screen->seatsTable()->rowCount(), 11);
    // POSTE-8 is 8 minutes after 09:05, hence 09:13. The empty user name is shown as a dash.
    EXPECT_EQ(seatRow(screen, "POSTE-8"), (QStringList { "POSTE-8", "-", "01/03/2026 09:13" }));
    // Table and form are both mapped to the application window, so that their positions can be
    // compared: at least four rows high, inside the window, below the form.
    const QRect table(screen->seatsTable()->mapTo(&host.app, QPoint(0, 0)), screen->seatsTable()->size());
    EXPECT_GE(table.height(), DosTable::rowHeight * 4);
    EXPECT_LE(table.bottom(), host.app.height());
    EXPECT_GT(table.top(), screen->form()->mapTo(&host.app, QPoint(0, screen->form()->height())).y());
}

TEST(DatabaseScreenSeatsTest, OnTheFileSaysItIsTheOnlyOne)
{
    SKIP_ON_SERVER();
    ScreenHost host(HostBase::Seeded, QStringLiteral("admin"));
    auto* screen = host.open(new DatabaseScreen);
    EXPECT_EQ(screen->seatsNote(), "Poste unique (fichier local).");
    EXPECT_TRUE(screen->seatsTable()->isHidden());
}
