#include "shots.h"
#include <QApplication>
QList<Shot>& shotRegistry() { static QList<Shot> r; return r; }
ShotRegistrar::ShotRegistrar(const char* name, ShotFactory f) { shotRegistry().append(Shot { QString::fromUtf8(name), std::move(f) }); }
void ShotContext::press(int, Qt::KeyboardModifiers, const QString&) {}
void ShotContext::type(const QString&) {}
void ShotContext::settle(int) {}
int main(int argc, char** argv) { QApplication app(argc, argv); return 0; }
