/*
 * Keeps secrets either encrypted in the preferences or in a keyring with the preferences as
 * fallback. instance() joins a platform backend to a store on first use, unless a replacement is
 * installed. ProtectedPreferenceStore passes values through a DataProtector and stores them as
 * base64 text. KeyringSecretStore asks its Keyring first and turns to Preferences, under the same
 * key, when the answer is not Ok.
 */
#include "platform/secret_store.h"

#include "platform/errors.h"
#include "platform/preferences.h"

#ifdef TAVLO_HAVE_KEYCHAIN
#include <QEventLoop>
#include <qt6keychain/keychain.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#endif

namespace {
SecretStore* installed = nullptr;

#ifdef TAVLO_HAVE_KEYCHAIN
const QString kKeyringService = QStringLiteral("TAVLO");

// Runs a keychain job to its end; the job reports through a signal.
Keyring::Status runJob(QKeychain::Job& job)
{
    // The callers keep their job on the stack, so it must not delete itself once finished.
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    switch (job.error()) {
    case QKeychain::NoError:
        return Keyring::Status::Ok;
    case QKeychain::EntryNotFound:
        return Keyring::Status::NotFound;
    // Other errors, a denied access included, count as Unavailable, which sends a write to the
    // preference file.
    default:
        return Keyring::Status::Unavailable;
    }
}
#endif
}

SecretStore& SecretStore::instance()
{
    if (installed)
        return *installed;
#ifdef Q_OS_WIN
    // The store keeps a reference to the protector. Statics are destroyed in reverse order, so
    // declaring the protector first makes it outlive the store.
    static DpapiProtector protector;
    static ProtectedPreferenceStore store(protector);
#elif defined(TAVLO_HAVE_KEYCHAIN)
    static QtKeychainKeyring keyring;
    static KeyringSecretStore store(keyring);
#else
    static NoKeyring keyring;
    static KeyringSecretStore store(keyring);
#endif
    return store;
}

void SecretStore::setInstance(SecretStore* store)
{
    installed = store;
}

QString ProtectedPreferenceStore::read(const QString& key)
{
    const QString stored = Preferences::value(key);
    if (stored.isEmpty())
        return QString();
    // Strict decoding rejects text with characters outside the base64 alphabet: "ab-cd" fails on
    // the dash and is returned as stored. Plain text that happens to decode must still get through
    // unprotect().
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && !decoded.decoded.isEmpty()) {
        if (const auto plain = protector_.unprotect(decoded.decoded))
            return QString::fromUtf8(*plain);
    }
    // Written before values were protected, or by hand.
    return stored;
}

void ProtectedPreferenceStore::write(const QString& key, const QString& value)
{
    const auto data = protector_.protect(value.toUtf8());
    // Throwing before setValue() leaves the earlier value in place and never stores the new one in
    // clear.
    if (!data)
        throw UserError(QStringLiteral("Impossible de protéger la valeur « %1 ».").arg(key));
    Preferences::setValue(key, QString::fromLatin1(data->toBase64()));
}

void ProtectedPreferenceStore::remove(const QString& key)
{
    Preferences::remove(key);
}

QString KeyringSecretStore::read(const QString& key)
{
    QString value;
    // NotFound falls through just as Unavailable does: a value saved to the file during an outage
    // must still be found once the keyring answers again.
    if (keyring_.read(key, &value) == Keyring::Status::Ok)
        return value;
    // Kept in the preference file while no keyring answered.
    return Preferences::value(key);
}

void KeyringSecretStore::write(const QString& key, const QString& value)
{
    if (keyring_.write(key, value) == Keyring::Status::Ok) {
        // Drops the clear copy left by an earlier fallback, which read() could otherwise return as
        // a stale value whenever the keyring fails.
        if (Preferences::contains(key))
            Preferences::remove(key);
        return;
    }
    // The file is made private before the value goes in.
    Preferences::restrictToOwner();
    Preferences::setValue(key, value);
    // Saving the settings may put a new file in place of the old one, so the permissions are set
    // again.
    Preferences::restrictToOwner();
}

void KeyringSecretStore::remove(const QString& key)
{
    keyring_.remove(key);
    if (Preferences::contains(key))
        Preferences::remove(key);
}

#ifdef TAVLO_HAVE_KEYCHAIN
Keyring::Status QtKeychainKeyring::read(const QString& key, QString* value)
{
    QKeychain::ReadPasswordJob job(kKeyringService);
    job.setKey(key);
    const Status status = runJob(job);
    // The caller's string is left untouched unless the read succeeded.
    if (status == Status::Ok)
        *value = job.textData();
    return status;
}

Keyring::Status QtKeychainKeyring::write(const QString& key, const QString& value)
{
    QKeychain::WritePasswordJob job(kKeyringService);
    job.setKey(key);
    job.setTextData(value);
    return runJob(job);
}

Keyring::Status QtKeychainKeyring::remove(const QString& key)
{
    QKeychain::DeletePasswordJob job(kKeyringService);
    job.setKey(key);
    return runJob(job);
}
#endif

#ifdef Q_OS_WIN
std::optional<QByteArray> DpapiProtector::protect(const QByteArray& plain)
{
    DATA_BLOB in { DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data())) };
    DATA_BLOB out {};
    // With the UI forbidden, the call fails rather than showing a prompt. On success Windows
    // allocates the output, which is copied into the QByteArray before LocalFree() releases it.
    if (!CryptProtectData(&in, L"TAVLO", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    QByteArray result(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return result;
}

std::optional<QByteArray> DpapiProtector::unprotect(const QByteArray& data)
{
    DATA_BLOB in { DWORD(data.size()), reinterpret_cast<BYTE*>(const_cast<char*>(data.data())) };
    DATA_BLOB out {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    QByteArray result(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return result;
}
#endif
