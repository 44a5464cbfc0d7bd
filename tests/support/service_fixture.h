#pragma once

#include <QString>

// Helpers for tests that go through the services.

// Signs `username` in through AuthService::login, first giving the stored
// account the password "secret" (the DbFixture's users have no real hash).
// The account must exist and be active. Call AuthService::instance().logout()
// when the test no longer wants anyone signed in.
//   DbFixture fx;
//   signInAs("agent");   // AGENT UN is now the current user
void signInAs(const QString& username);

// Every row of every table of the open database, in key order, as one text:
// equal snapshots mean the database holds exactly the same data.
//   const QString before = databaseSnapshot();
//   EXPECT_THROW(..., UserError);
//   EXPECT_EQ(databaseSnapshot(), before);
QString databaseSnapshot();
