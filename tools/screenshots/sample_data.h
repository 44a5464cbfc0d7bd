#pragma once

#include <QString>

// A convincing sample enterprise for the screenshots of every area.
//
// Call fillSampleData() from a shot factory: the shot's fresh data folder is
// already the support folder, so the database is created there. It adds
// categories, suppliers, customers, a second and a third warehouse, about
// thirty products (some under their minimum, some out of stock), lots with
// expiry dates (expired, expiring soon, later, none), a few dozen movements
// of every type spread over the last weeks, purchase and sales orders in
// several states, the administrator "admin" and the agent "agent", and leaves
// the administrator signed in.
namespace SampleData {

inline const QString adminUsername = QStringLiteral("admin");
inline const QString adminPassword = QStringLiteral("admin2026");
inline const QString adminFullName = QStringLiteral("CLAIRE MARTIN");
inline const QString agentUsername = QStringLiteral("agent");
inline const QString agentPassword = QStringLiteral("agent2026");
inline const QString agentFullName = QStringLiteral("LUCAS BERNARD");

// Fills the current data folder; the administrator stays signed in.
void fillSampleData();

// Signs in as the agent instead (after fillSampleData).
void signInAsAgent();
// Signs in as the administrator again.
void signInAsAdmin();

}
