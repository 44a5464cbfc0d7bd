#pragma once

#include <QString>
#include <memory>

class QSettings;

// The per-user key-value preference store: the registry on Windows, a
// configuration file elsewhere (~/.config/TAVLO/TAVLO.conf on Linux). It only
// holds the Google Drive client settings and credentials.
class Preferences {
public:
    Preferences() = delete;

    // The stored text, or "" when the key is absent.
    static QString value(const QString& key);
    static bool contains(const QString& key);
    // Writes and flushes; a store that cannot be written raises a UserError.
    static void setValue(const QString& key, const QString& value);
    static void remove(const QString& key);

    // The file behind the store, or "" where the store is not a file
    // (the Windows registry).
    static QString filePath();
    // Makes the store's file readable and writable by its owner only
    // (created empty when missing), so that a value kept there in clear is
    // not readable by other users. Does nothing where the store is no file.
    static void restrictToOwner();

    // Tests keep their preferences in a file of their own; "" goes back to
    // the user's real store.
    static void setFileOverride(const QString& path);

private:
    static std::unique_ptr<QSettings> open();
};
