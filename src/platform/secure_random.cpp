/*
 * Fills an array byte by byte from the system generator; bounded(256) excludes its bound, giving 0
 * to 255.
 */
#include "platform/secure_random.h"

#include <QRandomGenerator>

QByteArray SecureRandom::bytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    QRandomGenerator* source = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>(source->bounded(256));
    return out;
}
