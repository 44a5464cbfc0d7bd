/*
 * Maps the enumerations to their stored names and display labels, and stored names back to values.
 * The way back has no table of its own: it compares the text with toName of each listed value, so
 * the two directions cannot disagree. Labels are for display and are never parsed here.
 */
#include "models/enums.h"

QString toName(UserRole value)
{
    // These spellings are data: changing one makes rows already stored under the old name
    // unreadable, as AppUser::fromMap throws on an unknown role.
    switch (value) {
    case UserRole::admin:
        return QStringLiteral("admin");
    case UserRole::agent:
        return QStringLiteral("agent");
    }
    // Reached only by a number cast to the type that matches no enumerator.
    return {};
}

QString toName(MovementType value)
{
    switch (value) {
    case MovementType::entry:
        return QStringLiteral("entry");
    case MovementType::exit:
        return QStringLiteral("exit");
    case MovementType::adjustment:
        return QStringLiteral("adjustment");
    case MovementType::transfer:
        return QStringLiteral("transfer");
    case MovementType::returnIn:
        return QStringLiteral("returnIn");
    case MovementType::returnOut:
        return QStringLiteral("returnOut");
    }
    return {};
}

QString toName(OrderStatus value)
{
    switch (value) {
    case OrderStatus::draft:
        return QStringLiteral("draft");
    case OrderStatus::confirmed:
        return QStringLiteral("confirmed");
    case OrderStatus::partial:
        return QStringLiteral("partial");
    case OrderStatus::completed:
        return QStringLiteral("completed");
    case OrderStatus::cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

QString toLabel(UserRole value)
{
    // A two-way choice: any value other than admin is labelled as an agent, so a third role would
    // need its own case.
    return value == UserRole::admin ? QStringLiteral("ADMINISTRATEUR") : QStringLiteral("AGENT");
}

QString toLabel(MovementType value)
{
    switch (value) {
    case MovementType::entry:
        return QStringLiteral("ENTREE");
    case MovementType::exit:
        return QStringLiteral("SORTIE");
    case MovementType::adjustment:
        return QStringLiteral("AJUSTEMENT");
    case MovementType::transfer:
        return QStringLiteral("TRANSFERT");
    case MovementType::returnIn:
        return QStringLiteral("RETOUR CLIENT");
    case MovementType::returnOut:
        return QStringLiteral("RETOUR FOURN.");
    }
    return {};
}

QString toLabel(OrderStatus value)
{
    switch (value) {
    case OrderStatus::draft:
        return QStringLiteral("BROUILLON");
    case OrderStatus::confirmed:
        return QStringLiteral("CONFIRMÉE");
    case OrderStatus::partial:
        return QStringLiteral("PARTIELLE");
    case OrderStatus::completed:
        return QStringLiteral("TERMINÉE");
    case OrderStatus::cancelled:
        return QStringLiteral("ANNULÉE");
    }
    // Reached only for a value outside the enumerators, for which toName is empty too, so the
    // label is empty.
    return toName(value).toUpper();
}

namespace {
// Tries the values in array order and returns the first whose name is equal, case included:
// "returnIn" gives MovementType::returnIn, "returnin" gives nothing. The type E picks the toName
// overload. An empty name matches nothing, since every listed value has a name.
template<class E, size_t N> std::optional<E> lookup(const std::array<E, N>& values, const QString& name)
{
    for (E v : values)
        if (toName(v) == name)
            return v;
    return std::nullopt;
}
}

// Each specialization supplies the array for its type. An enumerator left out of that array could
// be written by toName but not read back.
template<> std::optional<UserRole> fromName<UserRole>(const QString& name)
{
    return lookup(userRoleValues, name);
}

template<> std::optional<MovementType> fromName<MovementType>(const QString& name)
{
    return lookup(movementTypeValues, name);
}

template<> std::optional<OrderStatus> fromName<OrderStatus>(const QString& name)
{
    return lookup(orderStatusValues, name);
}
