#pragma once

#include <QString>
#include <array>
#include <optional>

// The three stored enumerations. Each value is stored in its column as its
// name, exactly as spelled here (case included).

// users.role
enum class UserRole { admin, agent };
// stock_movements.type
enum class MovementType { entry, exit, adjustment, transfer, returnIn, returnOut };
// purchase_orders.status, sales_orders.status
enum class OrderStatus { draft, confirmed, partial, completed, cancelled };

// Every value, in declaration order.
inline constexpr std::array<UserRole, 2> userRoleValues { UserRole::admin, UserRole::agent };
inline constexpr std::array<MovementType, 6> movementTypeValues { MovementType::entry, MovementType::exit,
    MovementType::adjustment, MovementType::transfer, MovementType::returnIn, MovementType::returnOut };
inline constexpr std::array<OrderStatus, 5> orderStatusValues { OrderStatus::draft, OrderStatus::confirmed,
    OrderStatus::partial, OrderStatus::completed, OrderStatus::cancelled };

// Stored names: "admin", "returnIn", "confirmed", ...
QString toName(UserRole value);
QString toName(MovementType value);
QString toName(OrderStatus value);

// Display labels:
//   UserRole: "ADMINISTRATEUR", "AGENT";
//   MovementType: "ENTREE", "SORTIE", "AJUSTEMENT", "TRANSFERT",
//                 "RETOUR CLIENT", "RETOUR FOURN.";
//   OrderStatus: "BROUILLON", "CONFIRMÉE", "PARTIELLE", "TERMINÉE",
//                "ANNULÉE" (the stored names stay English).
QString toLabel(UserRole value);
QString toLabel(MovementType value);
QString toLabel(OrderStatus value);

// The value stored under a name (exact, case-sensitive), or nothing.
//   fromName<UserRole>("admin") == UserRole::admin
template<class E> std::optional<E> fromName(const QString& name);

template<> std::optional<UserRole> fromName<UserRole>(const QString& name);
template<> std::optional<MovementType> fromName<MovementType>(const QString& name);
template<> std::optional<OrderStatus> fromName<OrderStatus>(const QString& name);
