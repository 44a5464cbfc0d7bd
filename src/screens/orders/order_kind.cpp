/*
 * Supplies the French wording that tells purchase screens from sales screens. Callers ask for the
 * whole set by kind, receive it by value, and add the variable parts such as the order number or
 * the typed id themselves.
 */
#include "screens/orders/order_kind.h"

// Purchase has its own set and any other kind gets the sales texts. Designated initialisers must
// follow the order of the fields in the struct, and a field left out would be an empty text
// without an error, so a new field has to be filled in both sets.
OrderTexts OrderTexts::of(OrderKind kind)
{
    // Several texts are the start of a longer one, so their trailing spaces matter: detailTitle
    // followed by number 12 reads "COMMANDE D'ACHAT 12".
    if (kind == OrderKind::Purchase)
        return {
            .title = QStringLiteral("COMMANDES D'ACHAT"),
            .partyColumn = QStringLiteral("FOURNISSEUR"),
            .statusLine = QStringLiteral("F2: Nouvelle | ENTREE/F3: Détail | F8: Annuler la commande | ECHAP: Retour"),
            .alreadyCompleted = QStringLiteral("Commande déjà réceptionnée."),
            .confirmTitle = QStringLiteral("Réception"),
            .confirmPrefix = QStringLiteral("Réceptionner "),
            .confirmSuffix = QStringLiteral(" et entrer le stock ?"),
            .nothingToOrderFrom = QStringLiteral("Créez au moins un fournisseur et un produit."),
            .formTitle = QStringLiteral("NOUVELLE COMMANDE ACHAT"),
            .formSubtitlePrefix = QStringLiteral("Fournisseurs: "),
            .formBoxTitle = QStringLiteral("BON DE COMMANDE"),
            .partyField = QStringLiteral("ID FOURNISSEUR"),
            .created = QStringLiteral("Commande d'achat créée."),
            .unknownParty = QStringLiteral("Fournisseur introuvable: "),
            .pickTitle = QStringLiteral("Fournisseurs"),
            .detailTitle = QStringLiteral("COMMANDE D'ACHAT "),
            .doneColumn = QStringLiteral("REÇU"),
            .settleKey = QStringLiteral("F4: Réceptionner"),
            .settleTitle = QStringLiteral("RÉCEPTION "),
            .settledEvent = QStringLiteral("Réception"),
            .settledUnknown = QStringLiteral("Réceptionnée"),
        };
    // partyField is more than a caption: the order form also uses it as the key of the partner's
    // value. confirmTitle serves as the title of the message shown after a successful receipt or
    // shipment too.
    return {
        .title = QStringLiteral("COMMANDES DE VENTE"),
        .partyColumn = QStringLiteral("CLIENT"),
        .statusLine = QStringLiteral("F2: Nouvelle | ENTREE/F3: Détail | F8: Annuler la commande | ECHAP: Retour"),
        .alreadyCompleted = QStringLiteral("Commande déjà livrée."),
        .confirmTitle = QStringLiteral("Livraison"),
        .confirmPrefix = QStringLiteral("Livrer "),
        .confirmSuffix = QStringLiteral(" et sortir le stock ?"),
        .nothingToOrderFrom = QStringLiteral("Créez au moins un client et un produit."),
        .formTitle = QStringLiteral("NOUVELLE COMMANDE VENTE"),
        .formSubtitlePrefix = QStringLiteral("Clients: "),
        .formBoxTitle = QStringLiteral("BON DE LIVRAISON / VENTE"),
        .partyField = QStringLiteral("ID CLIENT"),
        .created = QStringLiteral("Commande de vente créée."),
        .unknownParty = QStringLiteral("Client introuvable: "),
        .pickTitle = QStringLiteral("Clients"),
        .detailTitle = QStringLiteral("COMMANDE DE VENTE "),
        .doneColumn = QStringLiteral("LIVRÉ"),
        .settleKey = QStringLiteral("F4: Livrer"),
        .settleTitle = QStringLiteral("LIVRAISON "),
        .settledEvent = QStringLiteral("Livraison"),
        .settledUnknown = QStringLiteral("Livrée"),
    };
}
