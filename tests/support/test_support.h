#pragma once

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "platform/clock.h"
#include "platform/secret_store.h"

#include <QHash>

// Secrets kept in memory, never in the user's keyring.
class MemorySecretStore : public SecretStore {
public:
    QString read(const QString& key) override { return values.value(key); }
    void write(const QString& key, const QString& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }
    QHash<QString, QString> values;
};

// Gives a test its own data folder: the database, logos and backups written
// during the test land there, never in the user's real folders. Preferences
// go to a file in it and secrets to memory.
class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    QString path() const { return dir_.path(); }
    MemorySecretStore& secrets() { return secrets_; }

private:
    QTemporaryDir dir_;
    MemorySecretStore secrets_;
};

// A clock the test sets by hand; installed for its lifetime.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime now);
    ~FakeClock() override;
    QDateTime now() const override { return now_; }
    void set(QDateTime now) { now_ = std::move(now); }
    void advanceSecs(qint64 s) { now_ = now_.addSecs(s); }

private:
    QDateTime now_;
    Clock* previous_;
};
