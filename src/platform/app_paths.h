#pragma once

#include <QString>

// Known folders of the current user.
class AppPaths {
public:
    // Per-user application support folder (created when missing).
    static QString supportDir();
    // The user's Documents folder.
    static QString documentsDir();
    // The temporary folder.
    static QString tempDir();
    // Tests point the support folder at a temporary one; an empty text
    // restores the real location.
    static void setSupportDirOverride(const QString& path);
    // Tests point the temporary folder at one of their own; "" restores it.
    static void setTempDirOverride(const QString& path);
};
