#pragma once

#include <QByteArray>

// Bytes from the operating system's cryptographically secure source.
class SecureRandom {
public:
    // `count` bytes, each uniform over 0..255.
    static QByteArray bytes(int count);
};
