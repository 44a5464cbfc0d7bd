#pragma once

#include <QString>
#include <utility>

#include "platform/errors.h"

// The message of the UserError `action` throws, or "<no refusal>" when it
// runs through, so that an expected refusal compares as one text and a
// missing one shows in the failure. Other exceptions pass on.
template<class Action> QString refusal(Action&& action)
{
    try {
        std::forward<Action>(action)();
    } catch (const UserError& e) {
        return e.message();
    }
    return QStringLiteral("<no refusal>");
}
