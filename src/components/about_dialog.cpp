#include "components/about_dialog.h"
#include "components/dos_overlay.h"
void TavloAboutDialog::show(QWidget*) {}
DosOverlay* TavloAboutDialog::open(QWidget*) { return nullptr; }
QString TavloAboutDialog::developer() { return QStringLiteral("TAVLO"); }
QString TavloAboutDialog::phone() { return QString(); }
QString TavloAboutDialog::website() { return QString(); }
void TavloAboutDialog::setLogoPathForTests(const QString&) {}
AboutBox::AboutBox(QWidget* parent) : QWidget(parent) {}
void AboutBox::keyPressEvent(QKeyEvent*) {}
void AboutBox::paintEvent(QPaintEvent*) {}
void AboutBox::showEvent(QShowEvent*) {}
