#pragma once

#include <QString>

// Purchase and sales orders are handled by twin screens; the kind (from the
// order records) picks the texts and the service operations.
#include "models/order.h"

// The texts that differ between the two kinds of order screens.
struct OrderTexts {
    QString title;
    QString partyColumn;
    QString statusLine;
    QString alreadyCompleted;
    QString confirmTitle;
    QString confirmPrefix;
    QString confirmSuffix;
    QString nothingToOrderFrom;
    QString formTitle;
    QString formSubtitlePrefix;
    QString formBoxTitle;
    QString partyField;
    QString created;
    QString unknownParty; // followed by the id typed
    QString pickTitle;
    QString detailTitle; // followed by the order number
    QString doneColumn; // quantity received or shipped
    QString settleKey; // the detail's status line entry
    QString settleTitle; // the receipt (shipment) form's title, before the number
    QString settledEvent; // history: one line received (shipped)
    QString settledUnknown; // history: settled before the history was kept

    static OrderTexts of(OrderKind kind);
};
