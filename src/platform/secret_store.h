#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Where the Google Drive client secret and credentials are kept, under the
// same key names as the other preferences.
//
// - Windows: in the preference store, encrypted for the current user with
//   the system's data protection (DPAPI); a stored value that is not in that
//   form is read as plain text.
// - Elsewhere: in the user's keyring (Secret Service, KWallet... through
//   QtKeychain). Where no keyring service answers, the value goes to the
//   preference file, which is then made readable by its owner only.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The value, or "" when there is none or it cannot be read.
    virtual QString read(const QString& key) = 0;
    // Raises a UserError when the value cannot be kept.
    virtual void write(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;

    // The store in use. Tests install their own (not owned); nullptr goes
    // back to the platform's.
    static SecretStore& instance();
    static void setInstance(SecretStore* store);
};

// Encrypts and decrypts bytes for the current user.
class DataProtector {
public:
    virtual ~DataProtector() = default;
    virtual std::optional<QByteArray> protect(const QByteArray& plain) = 0;
    // None when the bytes are not protected data of this user.
    virtual std::optional<QByteArray> unprotect(const QByteArray& data) = 0;
};

#ifdef Q_OS_WIN
// CryptProtectData / CryptUnprotectData for the current user.
class DpapiProtector : public DataProtector {
public:
    std::optional<QByteArray> protect(const QByteArray& plain) override;
    std::optional<QByteArray> unprotect(const QByteArray& data) override;
};
#endif

// Values in the preference store as the base64 text of the protected bytes.
class ProtectedPreferenceStore : public SecretStore {
public:
    explicit ProtectedPreferenceStore(DataProtector& protector)
        : protector_(protector)
    {
    }
    QString read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

private:
    DataProtector& protector_;
};

// The user's keyring, one entry per key.
class Keyring {
public:
    enum class Status { Ok, NotFound, Unavailable };
    virtual ~Keyring() = default;
    virtual Status read(const QString& key, QString* value) = 0;
    virtual Status write(const QString& key, const QString& value) = 0;
    virtual Status remove(const QString& key) = 0;
};

#ifdef TAVLO_HAVE_KEYCHAIN
// The desktop keyring through QtKeychain, under the service name "TAVLO".
class QtKeychainKeyring : public Keyring {
public:
    Status read(const QString& key, QString* value) override;
    Status write(const QString& key, const QString& value) override;
    Status remove(const QString& key) override;
};
#endif

// A keyring with no service behind it.
class NoKeyring : public Keyring {
public:
    Status read(const QString&, QString*) override { return Status::Unavailable; }
    Status write(const QString&, const QString&) override { return Status::Unavailable; }
    Status remove(const QString&) override { return Status::Unavailable; }
};

// The keyring first; the owner-only preference file when it is unavailable.
class KeyringSecretStore : public SecretStore {
public:
    explicit KeyringSecretStore(Keyring& keyring)
        : keyring_(keyring)
    {
    }
    QString read(const QString& key) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

private:
    Keyring& keyring_;
};
