#pragma once

#include <QStringList>
#include <QWidget>

#include "screens/common/busy_runner.h"
#include "services/store_settings.h"

class DosForm;
class DosLabel;
class DosScreen;
class DosTable;
class QKeyEvent;

// "Base de données": where the data is kept, the local file or the shop's
// PostgreSQL server. Shows the store in use (never a password), then the
// server's fields. F3 tries a connection off the interface thread, F10
// saves (preferences and secret store) and reconnects, then the program goes
// back to its sign-in; F8 goes back to the local file after a question;
// Escape leaves without saving. Below, on the server, the programs connected
// to it now (computer, user signed in, since when); on the file, that it is
// the only one. From the main menu only an administrator
// gets it (it closes at once for anyone else); at start-up, before anyone
// can sign in, it is offered by the first-run screen.
class DatabaseScreen : public QWidget {
    Q_OBJECT
public:
    enum class Origin { Menu, StartUp };

    static inline const QString kHost = QStringLiteral("HÔTE");
    static inline const QString kPort = QStringLiteral("PORT");
    static inline const QString kBase = QStringLiteral("BASE");
    static inline const QString kUser = QStringLiteral("UTILISATEUR");
    static inline const QString kPassword = QStringLiteral("MOT DE PASSE");
    static inline const QString kSslMode = QStringLiteral("MODE SSL");
    static inline const QString statusLine = QStringLiteral(
        "F3: Tester la connexion | F5: Mode SSL | F8: Utiliser le fichier local | F10: Enregistrer | ECHAP: Retour");

    explicit DatabaseScreen(Origin origin = Origin::Menu, QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }
    // "Fichier local : <path>" or "Serveur PostgreSQL : host:port/base ...".
    QString storeInUse() const;
    // The last connection test's outcome (or a refusal of the fields).
    QString result() const;
    bool isBusy() const { return runner_.isBusy(); }
    // The connected programs as listed (hidden on the file), and the line
    // shown in its place on the file.
    DosTable* seatsTable() const { return seats_; }
    QString seatsNote() const;
    // The longest computer name a row shows in full; longer ones are cut.
    static constexpr int kHostShown = 28;

    // The settings as typed; throws UserError for a port that is no number.
    StoreSettings::ServerSettings typedSettings() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    void fill();
    void fillSeats();
    void testConnection();
    void save();
    void useLocalFile();
    // Signs out and hands the window to what follows for the store now
    // chosen (sign-in, first administrator, first run, or its refusal).
    // An empty server may take this computer's local base (asked first).
    void offerLocalBase();
    void restartOnStore();
    void setResult(const QString& text, bool failure);
    void close();

    Origin origin_;
    DosScreen* frame_ = nullptr;
    DosForm* form_ = nullptr;
    DosLabel* storeLine_ = nullptr;
    DosLabel* resultLine_ = nullptr;
    DosLabel* seatsTitle_ = nullptr;
    DosLabel* seatsNote_ = nullptr;
    DosTable* seats_ = nullptr;
    // One connection test or save at a time; a second F10 meanwhile does nothing.
    BusyRunner runner_;
};
