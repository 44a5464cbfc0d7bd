#pragma once

#include <QString>

// The store the tests of this process run on: the local file (the default)
// or, when TAVLO_TEST_STORE=postgres, a throw-away PostgreSQL cluster that
// the process starts itself on first use.
//
// The cluster lives in a temporary folder: initdb, then pg_ctl start
// listening on a Unix socket in that folder only (no TCP port). As root it
// runs as the "postgres" user through runuser. It is stopped and removed
// when the process ends, and a small watcher process does it too if the
// test process dies without ending cleanly. It does not wait for the disk
// at each commit (fsync and synchronous_commit off), unless
// TAVLO_TEST_PG_DURABLE=1 asks for a shop server's durable defaults (the
// benchmarks' figures for a real shop).
namespace TestStore {

// True when the tests run on the server.
bool onServer();

// A libpq connection text for a fresh, empty database "tavlo" owned by the
// unprivileged role "tavlo" (everything of the previous test dropped).
QString freshServerDatabase();

// The connection text of the same database without emptying it.
QString serverConnection();

// The connection text for the cluster's superuser (the tests that end a
// backend or make a second database).
QString superuserConnection();

// The socket folder of the cluster (the "host" of a connection text).
QString socketFolder();

} // namespace TestStore

// Skips the test on the server: for what only the file has (its own
// folder, its journal, its restore by file swap).
#define SKIP_ON_SERVER()                                                                                               \
    do {                                                                                                               \
        if (TestStore::onServer())                                                                                     \
            GTEST_SKIP() << "only the local file has this";                                                            \
    } while (0)

// Skips the test on the file: for what only the server has.
#define SKIP_ON_FILE()                                                                                                 \
    do {                                                                                                               \
        if (!TestStore::onServer())                                                                                    \
            GTEST_SKIP() << "only the server has this";                                                                \
    } while (0)
