#include "components/dos_status_bar.h"
#include "components/dos_label.h"
#include <QVBoxLayout>
QString DosStatusBar::frameLine() { return QStringLiteral("╚") + QString(72, QChar(0x2550)) + QStringLiteral("╝"); }
DosStatusBar::DosStatusBar(const QStringList& lines, QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)), frame_(new DosLabel(frameLine(), DosTheme::dim(11), this)) { layout_->addWidget(frame_); setLines(lines); }
void DosStatusBar::setLines(const QStringList& lines) { lines_ = lines; }
void DosStatusBar::paintEvent(QPaintEvent*) {}
