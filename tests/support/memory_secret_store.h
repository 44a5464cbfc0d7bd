#pragma once

#include <QHash>
#include <QString>

#include "platform/secret_store.h"

// Secrets kept in memory, never in the user's keyring.
class MemorySecretStore : public SecretStore {
public:
    QString read(const QString& key) override { return values.value(key); }
    void write(const QString& key, const QString& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }
    QHash<QString, QString> values;
};

// The store every TempDataDir installs (emptied when one is made), so that
// no test reaches the real keyring.
MemorySecretStore& testSecrets();
