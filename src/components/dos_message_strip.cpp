#include "components/dos_message_strip.h"
#include "components/dos_label.h"
DosMessageStrip* DosMessageStrip::show(QWidget*, const QString&, int) { return nullptr; }
DosMessageStrip* DosMessageStrip::current(QWidget*) { return nullptr; }
QString DosMessageStrip::text() const { return label_->text(); }
void DosMessageStrip::paintEvent(QPaintEvent*) {}
bool DosMessageStrip::eventFilter(QObject* o, QEvent* e) { return QWidget::eventFilter(o, e); }
DosMessageStrip::DosMessageStrip(QWidget* w, const QString& t) : QWidget(w), label_(new DosLabel(t, DosTheme::text(), this)) {}
void DosMessageStrip::place() {}
