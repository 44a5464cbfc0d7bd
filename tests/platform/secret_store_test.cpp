#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <gtest/gtest.h>

#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "support/test_support.h"

namespace {

// A keyring that answers, or has no service behind it, as the test says.
class ScriptedKeyring : public Keyring {
public:
    // Can be flipped in the middle of a test. Each call looks at it first, so a missing service
    // gives Unavailable and is not mistaken for a missing entry, NotFound.
    bool available = true;
    QHash<QString, QString> entries;

    Status read(const QString& key, QString* value) override
    {
        if (!available)
            return Status::Unavailable;
        // `*value` is assigned just before Ok is returned; on the other statuses the caller's
        // string is left untouched.
        if (!entries.contains(key))
            return Status::NotFound;
        *value = entries.value(key);
        return Status::Ok;
    }
    Status write(const QString& key, const QString& value) override
    {
        if (!available)
            return Status::Unavailable;
        entries.insert(key, value);
        return Status::Ok;
    }
    Status remove(const QString& key) override
    {
        if (!available)
            return Status::Unavailable;
        return entries.remove(key) ? Status::Ok : Status::NotFound;
    }
};

// Reversible stand-in for the system's protection: "P" + reversed bytes.
class ReversingProtector : public DataProtector {
public:
    std::optional<QByteArray> protect(const QByteArray& plain) override
    {
        // "abc" becomes "Pcba": different from the input, so a test can tell whether the value was
        // protected, yet easy to undo.
        QByteArray out = plain;
        std::reverse(out.begin(), out.end());
        return "P" + out;
    }
    std::optional<QByteArray> unprotect(const QByteArray& data) override
    {
        // Without the leading 'P' the data did not come from protect(), and nullopt says so.
        if (!data.startsWith('P'))
            return std::nullopt;
        QByteArray out = data.mid(1);
        std::reverse(out.begin(), out.end());
        return out;
    }
};

const QString kKey = QStringLiteral("tavlo_gdrive_client_secret");

TEST(KeyringSecretStore, UsesTheKeyringAndNeverThePreferenceFileWhenItAnswers)
{
    TempDataDir dir;
    ScriptedKeyring keyring;
    KeyringSecretStore store(keyring);
    store.write(kKey, QStringLiteral("s3cret"));
    EXPECT_EQ(keyring.entries.value(kKey), QStringLiteral("s3cret"));
    EXPECT_FALSE(Preferences::contains(kKey));
    EXPECT_EQ(store.read(kKey), QStringLiteral("s3cret"));
    store.remove(kKey);
    // Reading a removed key gives a blank QString, not an exception.
    EXPECT_EQ(store.read(kKey), QString());
}

TEST(KeyringSecretStore, WithoutAKeyringTheValueGoesToAnOwnerOnlyPreferenceFile)
{
    TempDataDir dir;
    ScriptedKeyring keyring;
    keyring.available = false;
    KeyringSecretStore store(keyring);
    store.write(kKey, QStringLiteral("s3cret"));
    EXPECT_EQ(store.read(kKey), QStringLiteral("s3cret"));
    const QString file = Preferences::filePath();
    ASSERT_TRUE(QFileInfo::exists(file));
    // Masks out the owner's bits: what is left must be empty, so neither the group nor others can
    // read or write the file.
    EXPECT_EQ(QFile::permissions(file)
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions());

    // Once a keyring answers, the next write moves the value there.
    keyring.available = true;
    // The old "s3cret" must leave the preferences in the same step, or two different values would
    // exist for one key.
    store.write(kKey, QStringLiteral("n3w"));
    EXPECT_FALSE(Preferences::contains(kKey));
    EXPECT_EQ(store.read(kKey), QStringLiteral("n3w"));
}

TEST(ProtectedPreferenceStore, StoresProtectedValuesAndReadsPlainOnesAsTheyAre)
{
    TempDataDir dir;
    ReversingProtector protector;
    ProtectedPreferenceStore store(protector);
    store.write(kKey, QStringLiteral("s3cret é"));
    EXPECT_NE(Preferences::value(kKey), QStringLiteral("s3cret é"));
    EXPECT_EQ(store.read(kKey), QStringLiteral("s3cret é"));

    for (const QString& plain :
        { QStringLiteral("GOCSPX-plain"), QStringLiteral("{\"accessToken\": {}}"), QStringLiteral("abcd") }) {
        // Written straight to the preferences, bypassing store.write(). None of these values
        // starts with the 'P' that unprotect() asks for, and the store must return them as they
        // are.
        Preferences::setValue(kKey, plain);
        EXPECT_EQ(store.read(kKey), plain);
    }
    store.remove(kKey);
    EXPECT_EQ(store.read(kKey), QString());
}

}
