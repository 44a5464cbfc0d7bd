#pragma once

#include <QList>

#include "database/seat_list.h"

// Who works on the shop's server at this moment, for the administrator's
// database screen.
class SeatService {
public:
    SeatService() = delete;

    // The programs connected to the server (computer, signed-in user, since
    // when), the longest connected first; empty on the local file.
    // Administrators only (AuthService::adminOnlyMessage).
    static QList<SeatList::Seat> connectedSeats();
};
