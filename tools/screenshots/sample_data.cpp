/*
 * Fills an empty database with a small shop's accounts, lists, products and about six weeks of
 * activity, then lets a caller sign in as the agent or the admin. The constant tables are turned
 * into models and inserted first, and the ids that come back are kept for the later steps. Stock
 * then enters through StockService, and the remaining work is collected as dated events, sorted
 * and run. A WalkingClock replaces the global clock throughout and is moved before each step, so
 * the order of the steps decides both the dates and the running quantities.
 */
#include "sample_data.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <algorithm>
#include <functional>

#include "database/database_helper.h"
#include "models/category.h"
#include "models/customer.h"
#include "models/product.h"
#include "models/supplier.h"
#include "models/warehouse.h"
#include "platform/clock.h"
#include "services/auth_service.h"
#include "services/order_service.h"
#include "services/stock_service.h"

namespace {

// While the sample is written, "now" walks forward from a few weeks ago so
// the journal and the orders carry believable dates; the real clock comes
// back afterwards.
class WalkingClock : public Clock {
public:
    explicit WalkingClock(QDateTime start)
        : now_(std::move(start))
    {
    }
    QDateTime now() const override { return now_; }
    // The caller must set this before each dated step, as the time never moves by itself.
    void setDaysAgo(int days, int hour, int minute)
    {
        // Counts from the system date, not from the installed clock. Otherwise each call would
        // start from the date set by the last one and drift further into the past.
        const QDate day = QDate::currentDate().addDays(-days);
        now_ = QDateTime(day, QTime(hour, minute, 0));
    }

private:
    QDateTime now_;
};

// One row of the product table. The text stays as plain UTF-8 literals and becomes QString only
// when the row is used.
struct ProductSpec {
    const char* code;
    const char* name;
    // Must match a name in kCategories letter for letter, because the id is looked up by that
    // name; an unknown one would give 0.
    const char* category;
    int supplier; // index into the supplier list
    const char* unit;
    double purchase;
    double sale;
    // Zero means that no entry is booked at all, so the product starts out of stock, as MARQ-TB-4
    // and CAB-HDMI-2 do.
    int initial; // first entry
    // Some rows start below this level, such as ENV-C5-500 with 6 against 8, so the filled
    // database also has products that are short of stock.
    int minStock;
    const char* location;
};

// Codes, names and prices of a small office and cleaning supplies business.
const ProductSpec kProducts[] = {
    { "PAP-A4-80", "RAMETTE PAPIER A4 80G", "PAPETERIE", 0, "PAQ", 3.20, 5.90, 120, 40, "A-01" },
    { "PAP-A3-80", "RAMETTE PAPIER A3 80G", "PAPETERIE", 0, "PAQ", 6.80, 11.50, 18, 10, "A-02" },
    { "CAH-24-SEY", "CAHIER 24X32 SEYES 96P", "PAPETERIE", 0, "UN", 1.10, 2.40, 200, 50, "A-03" },
    { "ENV-C5-500", "ENVELOPPES C5 BOITE 500", "PAPETERIE", 0, "BTE", 14.50, 24.90, 6, 8, "A-04" },
    { "POST-76", "BLOC NOTES REPOSITIONNABLES 76X76", "PAPETERIE", 1, "UN", 0.95, 2.10, 150, 30, "A-05" },
    { "STY-BL-50", "STYLO BILLE BLEU BOITE 50", "ECRITURE", 1, "BTE", 7.90, 14.90, 25, 10, "B-01" },
    { "STY-RG-50", "STYLO BILLE ROUGE BOITE 50", "ECRITURE", 1, "BTE", 7.90, 14.90, 4, 5, "B-01" },
    { "SURL-JN-4", "SURLIGNEUR JAUNE LOT 4", "ECRITURE", 1, "LOT", 2.30, 4.80, 60, 15, "B-02" },
    { "MARQ-TB-4", "MARQUEUR TABLEAU BLANC LOT 4", "ECRITURE", 1, "LOT", 3.60, 7.50, 0, 6, "B-03" },
    { "CRAY-HB-12", "CRAYON GRAPHITE HB BOITE 12", "ECRITURE", 0, "BTE", 1.80, 3.90, 45, 10, "B-04" },
    { "CLAS-LEV-8", "CLASSEUR LEVIER DOS 80MM", "CLASSEMENT", 2, "UN", 2.40, 4.95, 80, 20, "C-01" },
    { "POCH-PERF", "POCHETTES PERFOREES PAQ 100", "CLASSEMENT", 2, "PAQ", 3.10, 6.20, 35, 10, "C-02" },
    { "CHEM-CART", "CHEMISES CARTONNEES PAQ 50", "CLASSEMENT", 2, "PAQ", 5.40, 9.90, 9, 12, "C-03" },
    { "BOITE-ARCH", "BOITE ARCHIVES DOS 100MM", "CLASSEMENT", 2, "UN", 1.20, 2.80, 140, 25, "C-04" },
    { "TONER-HP-85", "TONER LASER NOIR 85A", "INFORMATIQUE", 3, "UN", 38.00, 69.00, 12, 4, "D-01" },
    { "CART-EP-603", "CARTOUCHE JET ENCRE 603 COULEUR", "INFORMATIQUE", 3, "UN", 17.50, 32.90, 3, 6, "D-02" },
    { "CLE-USB-32", "CLE USB 32 GO", "INFORMATIQUE", 3, "UN", 4.20, 9.90, 40, 10, "D-03" },
    { "SOUR-SF", "SOURIS SANS FIL", "INFORMATIQUE", 3, "UN", 6.50, 14.90, 22, 5, "D-04" },
    { "CAB-HDMI-2", "CABLE HDMI 2M", "INFORMATIQUE", 3, "UN", 2.90, 8.50, 0, 5, "D-05" },
    { "NET-SOL-5L", "NETTOYANT SOLS 5L", "ENTRETIEN", 4, "BID", 6.20, 11.90, 30, 8, "E-01" },
    { "GEL-HA-1L", "GEL HYDROALCOOLIQUE 1L", "ENTRETIEN", 4, "FL", 3.40, 7.20, 55, 20, "E-02" },
    { "ESS-MAIN-6", "ESSUIE-MAINS ROULEAUX LOT 6", "ENTRETIEN", 4, "LOT", 9.80, 17.50, 14, 15, "E-03" },
    { "SAC-100L", "SACS POUBELLE 100L ROULEAU 25", "ENTRETIEN", 4, "RLX", 2.10, 4.50, 70, 20, "E-04" },
    { "GANT-NIT-M", "GANTS NITRILE TAILLE M BOITE 100", "ENTRETIEN", 4, "BTE", 5.60, 10.90, 2, 10, "E-05" },
    { "CAFE-GR-1K", "CAFE EN GRAINS 1KG", "ALIMENTAIRE", 5, "SAC", 11.90, 19.90, 24, 6, "F-01" },
    { "THE-VERT-100", "THE VERT SACHETS BOITE 100", "ALIMENTAIRE", 5, "BTE", 4.30, 8.90, 16, 5, "F-02" },
    { "SUCRE-1K", "SUCRE EN MORCEAUX 1KG", "ALIMENTAIRE", 5, "PAQ", 1.40, 2.90, 36, 10, "F-03" },
    { "EAU-50CL-24", "EAU MINERALE 50CL PACK 24", "ALIMENTAIRE", 5, "PACK", 3.90, 7.50, 48, 12, "F-04" },
    { "LAIT-UHT-6", "LAIT DEMI-ECREME UHT PACK 6", "ALIMENTAIRE", 5, "PACK", 4.80, 8.40, 8, 10, "F-05" },
    { "BISC-ASS", "BISCUITS ASSORTIS BOITE 1KG", "ALIMENTAIRE", 5, "BTE", 6.90, 12.50, 20, 5, "F-06" },
};

// Pairs of name and description. The name is also the key by which products find their category.
const char* kCategories[][2] = {
    { "PAPETERIE", "Papier, cahiers, enveloppes" },
    { "ECRITURE", "Stylos, crayons, marqueurs" },
    { "CLASSEMENT", "Classeurs, chemises, archives" },
    { "INFORMATIQUE", "Consommables et accessoires" },
    { "ENTRETIEN", "Hygiène et nettoyage" },
    { "ALIMENTAIRE", "Pause café et cuisine" },
};

struct SupplierSpec {
    const char* name;
    const char* contact;
    const char* phone;
    const char* email;
    const char* address;
};

// The position matters: products and purchase orders refer to suppliers by index, from 0 to 5. Add
// new rows at the end, or the existing references move to another supplier.
const SupplierSpec kSuppliers[] = {
    { "PAPETERIES DU RHONE", "Marc Dubois", "04 72 10 20 30", "commandes@papeteries-rhone.fr",
        "12 quai Perrache, 69002 Lyon" },
    { "BUREAU PLUS DISTRIBUTION", "Sophie Laurent", "01 45 67 89 10", "pro@bureauplus.fr",
        "8 rue des Entrepreneurs, 75015 Paris" },
    { "ARCHIVAGE & CO", "Julien Petit", "03 20 44 55 66", "contact@archivage-co.fr",
        "3 avenue de la Liberté, 59000 Lille" },
    { "INFOTECH CONSOMMABLES", "Nadia Benali", "05 56 78 90 12", "ventes@infotech-conso.fr",
        "ZI Bersol, 33600 Pessac" },
    { "HYGIENE SERVICES OUEST", "Pierre Le Gall", "02 99 31 42 53", "hso@hygiene-ouest.fr",
        "15 rue de Brest, 35000 Rennes" },
    { "SAVEURS DE BUREAU", "Emma Rousseau", "04 91 22 33 44", "pro@saveurs-bureau.fr",
        "40 boulevard Baille, 13006 Marseille" },
};

struct CustomerSpec {
    const char* name;
    const char* contact;
    const char* phone;
    const char* email;
    const char* address;
    const char* city;
    double credit;
};

// Sales orders pick customers by their position here, so the same care is needed when rows are
// added or moved.
const CustomerSpec kCustomers[] = {
    { "CABINET LEROY AVOCATS", "Me Anne Leroy", "04 78 12 34 56", "accueil@leroy-avocats.fr", "5 place Bellecour",
        "LYON", 3000 },
    { "MAIRIE DE VILLEURBANNE", "Service achats", "04 78 03 67 67", "achats@villeurbanne.fr", "Place Lazare Goujon",
        "VILLEURBANNE", 15000 },
    { "GARAGE MOREAU", "Thomas Moreau", "04 72 45 67 89", "garage.moreau@orange.fr", "22 route de Vienne", "LYON",
        1500 },
    { "ECOLE SAINTE-MARIE", "Intendance", "04 78 60 11 22", "intendance@stemarie.fr", "4 montée Saint-Barthélemy",
        "LYON", 5000 },
    { "CLINIQUE DU PARC", "Mme Girard", "04 72 80 90 00", "logistique@clinique-parc.fr", "155 boulevard de Stalingrad",
        "LYON", 8000 },
    { "AGENCE IMMO CONFLUENCE", "Karim Haddad", "04 26 00 11 22", "contact@immo-confluence.fr", "30 cours Charlemagne",
        "LYON", 2000 },
    { "BOULANGERIE FAURE", "Julie Faure", "04 78 28 19 37", "bfaure@free.fr", "9 rue Paul Bert", "LYON", 500 },
};

// Builds the model without storing it. Both ids must come from rows already inserted.
Product makeProduct(const ProductSpec& spec, qint64 categoryId, qint64 supplierId)
{
    Product p;
    p.code = QString::fromUtf8(spec.code);
    p.name = QString::fromUtf8(spec.name);
    p.categoryId = categoryId;
    p.supplierId = supplierId;
    p.unit = QString::fromUtf8(spec.unit);
    p.purchasePrice = spec.purchase;
    p.salePrice = spec.sale;
    // Stock starts at zero whatever the table says; the first entry is booked later through
    // StockService, so that the quantity has a movement behind it.
    p.quantity = 0;
    p.minStock = spec.minStock;
    p.location = QString::fromUtf8(spec.location);
    // A boxed product from a supplier carries its EAN-13.
    if (p.code == QLatin1String("BISC-ASS"))
        p.barcode = QStringLiteral("3017620422003");
    // Read from the installed clock, which still stands at its starting point when products are
    // made, so they are all dated 42 days ago at 08:30.
    p.createdAt = Clock::currentDateTime();
    p.updatedAt = p.createdAt;
    return p;
}

// Changes the current user with no logout in between; the agent's events use it to switch to the
// agent and back.
void signIn(const QString& username, const QString& password)
{
    AuthService::instance().login(username, password);
}

} // namespace

namespace SampleData {

// Expects a data folder with no earlier sample in it, since accounts and rows are inserted without
// looking for existing ones. An exception reaches the caller once the clock has been put back.
void fillSampleData()
{
    auto& db = DatabaseHelper::instance();
    auto& auth = AuthService::instance();
    auto& stock = StockService::instance();
    auto& orders = OrderService::instance();

    // Ends any session and closes the open database before the new accounts are made, so nobody
    // stays signed in from before.
    auth.logout();
    db.closeDatabase();

    // Starts 42 days back, ahead of the first stock entry on day 40, so accounts, lists and
    // products are older than any movement.
    WalkingClock clock(QDateTime(QDate::currentDate().addDays(-42), QTime(8, 30)));
    // Taken before the swap, as afterwards instance() would return the walking clock. That clock
    // is a local object, so the global pointer must be set back before this function ends, on the
    // normal path and on an exception alike.
    Clock* previous = &Clock::instance();
    Clock::setInstance(&clock);

    try {
        // Called only for its effect: it opens the database again after the close above, now with
        // the walking clock in place.
        db.database();
        auth.createAdmin(adminFullName, adminPassword, adminUsername);
        auth.createAgent(agentFullName, agentPassword, agentUsername);
        auth.createAgent(QStringLiteral("INES GARNIER"), QStringLiteral("magasin26"), QStringLiteral("ines"));
        // Looks the third account up for its id and turns it inactive, so the data has both active
        // and inactive users. If no account or id is found, the step is skipped.
        if (auto ines = db.getUserByUsername(QStringLiteral("ines")); ines && ines->id)
            db.setUserActive(*ines->id, false);

        // Reference lists.
        QMap<QString, qint64> categories;
        for (const auto& c : kCategories) {
            Category cat;
            cat.name = QString::fromUtf8(c[0]);
            cat.description = QString::fromUtf8(c[1]);
            categories.insert(cat.name, db.insertCategory(cat));
        }
        QList<qint64> suppliers;
        for (const auto& s : kSuppliers) {
            Supplier sup;
            sup.name = QString::fromUtf8(s.name);
            sup.contact = QString::fromUtf8(s.contact);
            sup.phone = QString::fromUtf8(s.phone);
            sup.email = QString::fromUtf8(s.email);
            sup.address = QString::fromUtf8(s.address);
            // Appended in table order, so the index in this list equals the row in kSuppliers.
            suppliers << db.insertSupplier(sup);
        }
        QList<qint64> customers;
        for (const auto& c : kCustomers) {
            Customer cus;
            // Asked for again on each turn, after the previous customer has been stored, so that
            // the next code can follow from it.
            cus.code = db.nextCustomerCode();
            cus.name = QString::fromUtf8(c.name);
            cus.contact = QString::fromUtf8(c.contact);
            cus.phone = QString::fromUtf8(c.phone);
            cus.email = QString::fromUtf8(c.email);
            cus.address = QString::fromUtf8(c.address);
            cus.city = QString::fromUtf8(c.city);
            cus.creditLimit = c.credit;
            customers << db.insertCustomer(cus);
        }
        // This warehouse is looked up, not inserted here. All three transfers below take their
        // goods from it.
        const qint64 mainWarehouse = db.getDefaultWarehouse()->id.value_or(0);
        Warehouse annex;
        annex.code = QStringLiteral("ANNEXE");
        annex.name = QStringLiteral("DÉPÔT ANNEXE VÉNISSIEUX");
        annex.address = QStringLiteral("17 rue Marcel Paul, 69200 Vénissieux");
        const qint64 annexWarehouse = db.insertWarehouse(annex);
        Warehouse shop;
        shop.code = QStringLiteral("BOUTIQUE");
        shop.name = QStringLiteral("RÉSERVE BOUTIQUE");
        shop.address = QStringLiteral("48 rue de la République, 69002 Lyon");
        const qint64 shopWarehouse = db.insertWarehouse(shop);
        Warehouse old;
        old.code = QStringLiteral("ANCIEN");
        old.name = QStringLiteral("ANCIEN DÉPÔT GERLAND");
        // An inactive warehouse with no stock; its id is dropped because nothing below refers to
        // it.
        old.active = false;
        db.insertWarehouse(old);

        // Products and their first entries, some with lots.
        QMap<QString, qint64> ids;
        for (const auto& spec : kProducts) {
            // All products are stored before any stock moves, and the ids are kept by product
            // code, which is how every later step names them.
            const qint64 id = db.insertProduct(
                makeProduct(spec, categories.value(QString::fromUtf8(spec.category)), suppliers.value(spec.supplier)));
            ids.insert(QString::fromUtf8(spec.code), id);
        }
        const QDate today = QDate::currentDate();
        auto at = [&](int daysAgo, int hour, int minute) { clock.setDaysAgo(daysAgo, hour, minute); };
        // Counts from the real date, not from the walking clock, so a lot with offset 9 still has
        // nine days left when the sample is viewed.
        auto expiry = [&](int daysFromToday) { return QDateTime(today.addDays(daysFromToday), QTime(0, 0)); };

        int day = 40;
        for (const auto& spec : kProducts) {
            if (spec.initial <= 0)
                continue;
            // The clock must be set before the entry is booked, or the movement would get the
            // previous product's date.
            at(day, 9, 15);
            const QString code = QString::fromUtf8(spec.code);
            // The reference follows the day: day 40 gives BL-2440 and day 30 gives BL-2430.
            // Products entered on the same day share it.
            const QString ref = QStringLiteral("BL-%1").arg(2400 + day);
            if (QString::fromUtf8(spec.category) == QStringLiteral("ALIMENTAIRE") || code == QStringLiteral("GEL-HA-1L")
                || code == QStringLiteral("GANT-NIT-M")) {
                // Perishables arrive in lots with a use-by date.
                const int half = spec.initial / 2;
                // The first three offsets are past or near, the last three far off. As the second
                // lot sits three places further on, each product gets one of both kinds: k = 0
                // gives -12 and 120, k = 4 gives 240 and 9.
                const int offsets[] = { -12, 9, 25, 120, 240, 400 };
                const int k = int(ids.value(code) % 6);
                // The first lot takes the larger part of an odd quantity: 55 splits into 28 and
                // 27. Lot numbers step by 7 per product id, so the pair never meets another
                // product's: id 5 gives 135 and 136, id 6 starts at 142.
                stock.addEntry(ids.value(code), spec.initial - half, QStringLiteral("Stock initial"), ref,
                    QStringLiteral("L%1-%2").arg(today.year() % 100).arg(ids.value(code) * 7 + 100),
                    expiry(offsets[k]));
                // A quantity of 1 has no second half, so this keeps an entry of zero from being
                // booked.
                if (half > 0)
                    stock.addEntry(ids.value(code), half, QStringLiteral("Stock initial"), ref,
                        QStringLiteral("L%1-%2").arg(today.year() % 100).arg(ids.value(code) * 7 + 101),
                        expiry(offsets[(k + 3) % 6]));
            } else {
                stock.addEntry(ids.value(code), spec.initial, QStringLiteral("Stock initial"), ref);
            }
            // One product a day from day 40 down to day 30, where all the rest arrive together.
            // Day 30 is the floor because the first exit is on day 28. Products without stock
            // leave the loop earlier and use up no day.
            if (day > 30)
                --day;
        }

        // Daily life, run in time order so that the journal's before and
        // after quantities follow each other.
        struct Event {
            int daysAgo;
            int hour;
            int minute;
            std::function<void()> run;
        };
        QList<Event> events;
        // Only stores the work; nothing runs until the loop at the end. The calls can therefore be
        // grouped by subject, in any order of date. The stored lambdas refer to locals of this
        // block, so they must also run inside it.
        auto add = [&](int daysAgo, int hour, int minute, std::function<void()> run) {
            events.append(Event { daysAgo, hour, minute, std::move(run) });
        };
        // Takes plain literals to keep the list below short. A null note or reference becomes an
        // empty optional, not an empty string. The code must be one from kProducts, as an unknown
        // one would give id 0.
        auto exit = [&](const char* code, int qty, const char* notes, const char* ref) {
            stock.addExit(ids.value(QString::fromUtf8(code)), qty,
                notes ? std::optional<QString>(QString::fromUtf8(notes)) : std::nullopt,
                ref ? std::optional<QString>(QString::fromUtf8(ref)) : std::nullopt);
        };
        // Quantities must fit what is in stock at that date. PAP-A4-80 enters with 120, so 90
        // remain after this exit.
        add(28, 14, 5, [&] { exit("PAP-A4-80", 30, "Vente comptoir", "BL-C-1021"); });
        add(27, 10, 20, [&] { exit("CAH-24-SEY", 60, "Commande école", "ECOLE-STM"); });
        add(25, 16, 0, [&] { exit("STY-BL-50", 6, "Vente comptoir", "BL-C-1024"); });
        add(24, 11, 45, [&] { exit("TONER-HP-85", 3, "Livraison cabinet", "CAB-LEROY"); });
        add(22, 9, 30, [&] { exit("GEL-HA-1L", 12, "Livraison clinique", "CLINIQUE"); });
        add(20, 15, 10, [&] { exit("POST-76", 40, nullptr, nullptr); });
        add(18, 17, 0, [&] { exit("CAFE-GR-1K", 8, "Consommation interne", nullptr); });
        add(15, 10, 5, [&] { exit("CLAS-LEV-8", 25, "Livraison mairie", "MAIRIE-VLB"); });
        add(12, 14, 30, [&] { exit("PAP-A4-80", 45, "Livraison mairie", "MAIRIE-VLB"); });
        add(9, 11, 0, [&] { exit("EAU-50CL-24", 20, nullptr, nullptr); });
        add(6, 15, 40, [&] { exit("SOUR-SF", 7, "Vente comptoir", "IMMO-CONF"); });
        add(4, 10, 15, [&] { exit("SAC-100L", 30, nullptr, nullptr); });
        add(2, 14, 5, [&] { exit("CLE-USB-32", 12, "Vente comptoir", "GARAGE-MOR"); });
        add(1, 16, 35, [&] { exit("BOITE-ARCH", 40, "Livraison mairie", "MAIRIE-VLB"); });
        add(21, 10, 40, [&] {
            // Comes after the exit of 6 on day 25: 25 - 6 + 2 leaves 21.
            stock.addReturnIn(ids.value(QStringLiteral("STY-BL-50")), 2, QStringLiteral("Retour client: boîte abîmée"),
                QStringLiteral("AV-0012"));
        });
        add(11, 16, 20, [&] {
            stock.addReturnIn(ids.value(QStringLiteral("CLE-USB-32")), 1, std::nullopt, QStringLiteral("AV-0015"));
        });
        add(17, 11, 0, [&] {
            // Takes one of the 3 cartridges that came in, which leaves 2 against a minimum of 6.
            stock.addReturnOut(ids.value(QStringLiteral("CART-EP-603")), 1, QStringLiteral("Cartouche défectueuse"),
                QStringLiteral("RF-0007"));
        });
        add(8, 9, 45, [&] {
            stock.addReturnOut(ids.value(QStringLiteral("ENV-C5-500")), 1, std::nullopt, QStringLiteral("RF-0009"));
        });
        add(14, 18, 10, [&] {
            // No other event touches the three adjusted products, so the figures compare directly
            // with their first entries: 57 against 60, 43 against 45 and 12 against 14.
            stock.adjustStock(ids.value(QStringLiteral("SURL-JN-4")), 57, QStringLiteral("Inventaire mensuel"));
        });
        add(14, 18, 25, [&] {
            stock.adjustStock(ids.value(QStringLiteral("CRAY-HB-12")), 43, QStringLiteral("Inventaire mensuel"));
        });
        add(3, 17, 50, [&] { stock.adjustStock(ids.value(QStringLiteral("ESS-MAIN-6")), 12, std::nullopt); });
        add(19, 8, 50, [&] {
            stock.transferStock(mainWarehouse, annexWarehouse, ids.value(QStringLiteral("PAP-A4-80")), 20,
                QStringLiteral("Réassort dépôt annexe"));
        });
        add(13, 9, 5, [&] {
            stock.transferStock(mainWarehouse, shopWarehouse, ids.value(QStringLiteral("CAFE-GR-1K")), 6,
                QStringLiteral("Réserve boutique"));
        });
        add(5, 15, 30, [&] {
            // By now the product has its first 40 plus 1 returned on day 11, so the main warehouse
            // can spare 10.
            stock.transferStock(
                mainWarehouse, shopWarehouse, ids.value(QStringLiteral("CLE-USB-32")), 10, std::nullopt);
        });

        // The agent's share of the work.
        add(7, 10, 10, [&] {
            // The agent must be signed in before the movement is booked, and the admin again at
            // the end. Later events run under whoever is signed in, so leaving out the last step
            // would credit them to the agent.
            signIn(agentUsername, agentPassword);
            exit("GEL-HA-1L", 6, "Livraison clinique", "CLINIQUE");
            signIn(adminUsername, adminPassword);
        });
        add(2, 11, 30, [&] {
            signIn(agentUsername, agentPassword);
            // Runs at 11:30, before the exit of 12 at 14:05 on the same day, although it is added
            // much later in this list.
            stock.addEntry(ids.value(QStringLiteral("CLE-USB-32")), 20, QStringLiteral("Réception fournisseur"),
                QStringLiteral("BL-7781"));
            signIn(adminUsername, adminPassword);
        });
        add(1, 9, 0, [&] {
            signIn(agentUsername, agentPassword);
            exit("THE-VERT-100", 4, nullptr, nullptr);
            signIn(adminUsername, adminPassword);
        });

        // Orders in several states.
        qint64 po1 = 0;
        // These ids are filled when one event runs and read when a later one does. The lambdas
        // hold them by reference; a copy would still be 0 when the order is received or shipped.
        qint64 so1 = 0;
        qint64 so2 = 0;
        add(26, 9, 30, [&] {
            po1 = orders
                      .createPurchaseOrder(suppliers[0], ids.value(QStringLiteral("PAP-A4-80")), 100, 3.10,
                          QStringLiteral("Commande trimestrielle"))
                      .id.value_or(0);
        });
        // Needs the id stored by the event of day 26, so its date must stay later than that one.
        add(23, 14, 0, [&] { orders.receivePurchaseOrder(po1); });
        add(16, 10, 0, [&] {
            // This order and the two that follow are never received, so the data also has purchase
            // orders still waiting.
            orders.createPurchaseOrder(suppliers[3], ids.value(QStringLiteral("CART-EP-603")), 12, 17.00, std::nullopt);
        });
        add(10, 11, 15, [&] {
            // MARQ-TB-4 has no first entry and this order stays open, so the product remains at
            // zero, in line with the note.
            orders.createPurchaseOrder(
                suppliers[1], ids.value(QStringLiteral("MARQ-TB-4")), 24, 3.50, QStringLiteral("Urgent: rupture"));
        });
        add(4, 8, 40, [&] {
            orders.createPurchaseOrder(suppliers[4], ids.value(QStringLiteral("GANT-NIT-M")), 30, 5.40, std::nullopt);
        });
        // A draft and a cancelled order, as an older version of the program
        // left them (the order service only writes confirmed and completed).
        add(35, 9, 0, [&] {
            // Written straight to the database, so the number, agent and dates that are otherwise
            // left to the order service are set by hand. No stock moves, which is why day 35 can
            // run after first entries dated as late as day 30.
            PurchaseOrder draft;
            draft.number = db.nextOrderNumber(QStringLiteral("PO"));
            draft.supplierId = suppliers[5];
            draft.status = OrderStatus::draft;
            draft.notes = QStringLiteral("Brouillon à valider");
            draft.agentId = auth.agentId();
            draft.agentName = auth.agentName();
            draft.orderDate = Clock::currentDateTime();
            draft.createdAt = draft.orderDate;
            PurchaseOrderLine line;
            // The order goes in first, because its line needs the new id.
            line.orderId = db.insertPurchaseOrder(draft);
            line.productId = ids.value(QStringLiteral("BISC-ASS"));
            line.quantityOrdered = 15;
            line.unitPrice = 6.50;
            db.insertPurchaseOrderLine(line);
        });
        add(33, 10, 0, [&] {
            PurchaseOrder cancelled;
            cancelled.number = db.nextOrderNumber(QStringLiteral("PO"));
            cancelled.supplierId = suppliers[3];
            // Apart from the status, built in the same way as the draft: the order, then a single
            // line that points to it.
            cancelled.status = OrderStatus::cancelled;
            cancelled.notes = QStringLiteral("Annulée: prix revu");
            cancelled.agentId = auth.agentId();
            cancelled.agentName = auth.agentName();
            cancelled.orderDate = Clock::currentDateTime();
            cancelled.createdAt = cancelled.orderDate;
            PurchaseOrderLine line;
            line.orderId = db.insertPurchaseOrder(cancelled);
            line.productId = ids.value(QStringLiteral("SOUR-SF"));
            line.quantityOrdered = 10;
            line.unitPrice = 6.20;
            db.insertPurchaseOrderLine(line);
        });
        add(20, 15, 0, [&] {
            // Ordered on day 20 and shipped on day 19, ahead of the exit of 25 on day 15: 80 - 15
            // - 25 leaves 40.
            so1 = orders
                      .createSalesOrder(customers[1], ids.value(QStringLiteral("CLAS-LEV-8")), 15, 4.50,
                          QStringLiteral("Marché annuel"))
                      .id.value_or(0);
        });
        add(19, 9, 0, [&] { orders.shipSalesOrder(so1); });
        add(12, 10, 30, [&] {
            // Shipped a day later. With the exit of 60 on day 27, the 200 notebooks go down to 90.
            so2 = orders
                      .createSalesOrder(
                          customers[3], ids.value(QStringLiteral("CAH-24-SEY")), 50, 2.20, QStringLiteral("Rentrée"))
                      .id.value_or(0);
        });
        add(11, 14, 0, [&] { orders.shipSalesOrder(so2); });
        add(6, 16, 45, [&] {
            // This sales order and the two below are never shipped, so they stay open beside the
            // completed ones.
            orders.createSalesOrder(customers[4], ids.value(QStringLiteral("GEL-HA-1L")), 10, 6.90, std::nullopt);
        });
        add(3, 11, 20, [&] {
            orders.createSalesOrder(
                customers[0], ids.value(QStringLiteral("TONER-HP-85")), 2, 65.00, QStringLiteral("Livraison cabinet"));
        });
        add(1, 15, 10, [&] {
            orders.createSalesOrder(customers[2], ids.value(QStringLiteral("SOUR-SF")), 3, 14.00, std::nullopt);
        });

        // The larger daysAgo is the older event and goes first; within a day the minutes decide,
        // so 11:30 (690) comes before 14:05 (845). Events at the same minute would keep the order
        // in which they were added.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            if (a.daysAgo != b.daysAgo)
                return a.daysAgo > b.daysAgo;
            return a.hour * 60 + a.minute < b.hour * 60 + b.minute;
        });
        for (const Event& e : events) {
            // Sets the date before the work runs, so that everything the event writes through the
            // clock carries its own time.
            at(e.daysAgo, e.hour, e.minute);
            e.run();
        }
    } catch (...) {
        // Restored before the exception leaves, because the walking clock is destroyed as the
        // stack unwinds and the global pointer would be left dangling.
        Clock::setInstance(previous);
        throw;
    }
    Clock::setInstance(previous);
}

// Call it after fillSampleData, which creates the account.
void signInAsAgent()
{
    signIn(agentUsername, agentPassword);
}

// Brings the admin back after signInAsAgent. Straight after fillSampleData it changes nothing, as
// the last event that switches users ends with this same login.
void signInAsAdmin()
{
    signIn(adminUsername, adminPassword);
}

} // namespace SampleData
