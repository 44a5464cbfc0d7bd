/*
 * Asks for administrator rights first, then passes on the database's seat list unchanged.
 */
#include "services/seat_service.h"

#include "database/database_helper.h"
#include "services/auth_service.h"

QList<SeatList::Seat> SeatService::connectedSeats()
{
    AuthService::instance().requireAdmin();
    return DatabaseHelper::instance().getConnectedSeats();
}
