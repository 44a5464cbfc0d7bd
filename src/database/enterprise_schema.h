#pragma once

class Connection;

// The tables of customers, warehouses, per-warehouse stock, lots, orders and
// transfers, added on top of the core schema. Stateless.
class EnterpriseSchema {
public:
    // Creates the nine tables when missing, adds stock_movements.warehouse_id
    // and .lot_number when missing, and inserts the default warehouse
    // "PRINCIPAL" when there is no warehouse at all. Safe to run again: a
    // second run changes nothing.
    static void createTables(Connection& db);
};
