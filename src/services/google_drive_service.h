#pragma once

#include <QDateTime>
#include <functional>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

#include "platform/errors.h"

#include <QEventLoop>

// One backup file in the Drive folder.
struct DriveBackupFile {
    QString id;
    QString name;
    std::optional<QDateTime> modifiedTime; // UTC, as Drive reports it

    // name + "  (dd/MM/yyyy HH:mm)" in UTC, "?" for an unknown time.
    QString label() const;
};

// The addresses the service talks to: Google's, unless the environment
// names others (TAVLO_OAUTH_AUTH_URL, TAVLO_OAUTH_TOKEN_URL,
// TAVLO_DRIVE_API_URL), as tests and self-hosted mirrors do.
struct DriveEndpoints {
    QUrl authorization; // the consent page
    QUrl token; // code and refresh-token exchanges
    QUrl api; // base of "/drive/v3/files" and "/upload/drive/v3/files"

    static DriveEndpoints google();
    static DriveEndpoints fromEnvironment();
};

// How long a wait may last. A request is given up after `idleMs` without a
// byte sent or received, so that a long transfer that goes on is never cut;
// the user's consent in the browser has its own, longer limit.
struct DriveTimeouts {
    int idleMs = 30 * 1000;
    int consentMs = 10 * 60 * 1000;
};

// The wait for the browser or the network was cancelled by the user.
class DriveCancelled : public UserError {
public:
    DriveCancelled()
        : UserError(QStringLiteral("Opération annulée."))
    {
    }
};

// Backups of the database file in the "TAVLO_Backups" folder of the user's
// Google Drive, through an OAuth client the user created in Google Cloud.
// The user consents once in the browser; the credentials are kept (in the
// secret store) and refreshed. No state is held between operations: each
// reads the preferences anew and makes its own authorised client.
//
// Each operation waits for the network in a local event loop, so the
// interface stays drawn; cancel() ends the wait with DriveCancelled, and
// every wait has a time limit (DriveTimeouts). An answer that is not what
// Drive sends is an error, never taken for an empty one.
class GoogleDriveService : public QObject {
    Q_OBJECT
public:
    static inline const QString keyClientId = QStringLiteral("tavlo_gdrive_client_id");
    static inline const QString keyClientSecret = QStringLiteral("tavlo_gdrive_client_secret");
    static inline const QString keyCredentials = QStringLiteral("tavlo_gdrive_credentials_json");
    static inline const QString scope = QStringLiteral("https://www.googleapis.com/auth/drive.file");
    static inline const QString folderName = QStringLiteral("TAVLO_Backups");
    static constexpr int refreshMarginSecs = 120;
    static constexpr int pageSize = 50;

    static GoogleDriveService& instance();

    explicit GoogleDriveService(
        DriveEndpoints endpoints = DriveEndpoints::fromEnvironment(), QObject* parent = nullptr);

    const DriveEndpoints& endpoints() const { return endpoints_; }
    void setEndpoints(DriveEndpoints endpoints) { endpoints_ = std::move(endpoints); }
    const DriveTimeouts& timeouts() const { return timeouts_; }
    void setTimeouts(DriveTimeouts timeouts) { timeouts_ = timeouts; }

    bool isConfigured() const;
    // Client id and secret, trimmed; none unless both are set.
    std::optional<std::pair<QString, QString>> getConfiguredCredentials() const;
    void saveOAuthClient(const QString& clientId, const QString& clientSecret);
    // Forgets the user's authorisation; the client id and secret stay.
    void signOut();

    // Sends a copy of the file as "tavlo_backup_<local time>.db" into the
    // folder and returns its name on Drive.
    QString uploadDatabaseBackup(const QString& path);
    // The 50 most recently modified backups of the folder, newest first.
    QList<DriveBackupFile> listBackups();
    // Downloads the file to "tavlo_restore_" + name in the temporary folder
    // and returns that path.
    QString downloadBackupToTemp(const QString& fileId, const QString& name);

    // Ends the wait in progress (if any) with DriveCancelled.
    void cancel();
    bool isWaiting() const { return loop_ != nullptr; }

    // "tavlo_backup_" + local time as yyyy-MM-ddTHH-mm-ss + ".db".
    static QString backupFileName();
    // The path a download of `name` is written to.
    static QString downloadPath(const QString& name);

signals:
    // A message for the user while the operation goes on (the consent page
    // could not be opened: it carries the address to open by hand).
    void notice(const QString& message);

private:
    friend class DriveSession;
    // Runs `loop` until whatever the caller connected ends it, or cancel()
    // does (then raises DriveCancelled).
    void runLoop(QEventLoop& loop);

    DriveEndpoints endpoints_;
    DriveTimeouts timeouts_;
    QPointer<QEventLoop> loop_;
    bool cancelled_ = false;
};
