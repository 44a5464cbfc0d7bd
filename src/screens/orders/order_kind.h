#pragma once

#include <QString>

// Purchase and sales orders are handled by twin screens; the kind picks the
// texts and the service operations.
enum class OrderKind { Purchase, Sales };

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

    static OrderTexts of(OrderKind kind);
};
