#include "components/dos_screen.h"
#include "components/dos_status_bar.h"
#include "components/header.h"
#include <QKeyEvent>
#include <QVBoxLayout>
DosScreen::DosScreen(QWidget* parent) : DosScreen(Params {}, parent) {}
DosScreen::DosScreen(const Params& p, QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)), header_(new Header(p.title, p.subtitle, p.menuBar, this)), statusBar_(new DosStatusBar(p.statusLines, this)), onKey_(p.onKey), captureKeys_(p.captureKeys) { layout_->addWidget(header_); if (p.body) setBody(p.body); layout_->addWidget(statusBar_); }
void DosScreen::setTitle(const QString& t) { header_->setTitle(t); }
void DosScreen::setSubtitle(const QString& s) { header_->setSubtitle(s); }
void DosScreen::setBody(QWidget* body) { body_ = body; if (body) layout_->insertWidget(1, body, 1); }
void DosScreen::setStatusLines(const QStringList& l) { statusBar_->setLines(l); }
void DosScreen::setOnKey(KeyHandler k) { onKey_ = std::move(k); }
void DosScreen::setCaptureKeys(bool c) { captureKeys_ = c; }
void DosScreen::setMenuBar(DosMenuBar* bar) { header_->setMenuBar(bar); }
QString DosScreen::title() const { return header_->title(); }
QString DosScreen::subtitle() const { return header_->subtitle(); }
DosScreen* DosScreen::of(QWidget* w) { for (; w; w = w->parentWidget()) if (auto* s = qobject_cast<DosScreen*>(w)) return s; return nullptr; }
bool DosScreen::routeKey(QKeyEvent* e) { return capturesKeys() && onKey_(e); }
void DosScreen::keyPressEvent(QKeyEvent* e) { if (!routeKey(e)) e->ignore(); }
void DosScreen::showEvent(QShowEvent*) {}
void DosScreen::paintEvent(QPaintEvent*) {}
