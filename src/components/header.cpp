#include "components/header.h"
#include "components/dos_label.h"
#include "components/dos_menu_bar.h"
#include <QVBoxLayout>
QString Header::frameLine() { return QStringLiteral("╔══ TAVLO ") + QString(62, QChar(0x2550)) + QStringLiteral("╗"); }
Header::Header(const QString& title, const QString& subtitle, DosMenuBar* menuBar, QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)), frame_(new DosLabel(frameLine(), DosTheme::dim(12), this)), title_(new DosLabel(title.toUpper(), DosTheme::title(22), this)), subtitle_(new DosLabel(subtitle, DosTheme::dim(14), this)), menuBar_(menuBar), titleGap_(new QWidget(this)) { layout_->addWidget(frame_); layout_->addWidget(titleGap_); layout_->addWidget(title_); layout_->addWidget(subtitle_); }
QString Header::title() const { return title_->text(); }
QString Header::subtitle() const { return subtitle_->text(); }
void Header::setTitle(const QString& t) { title_->setText(t.toUpper()); }
void Header::setSubtitle(const QString& s) { subtitle_->setText(s); }
void Header::setMenuBar(DosMenuBar* bar) { menuBar_ = bar; }
void Header::paintEvent(QPaintEvent*) {}
void Header::updateTitleGap() {}
