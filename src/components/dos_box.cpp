#include "components/dos_box.h"
#include "components/dos_label.h"
#include <QVBoxLayout>
DosBox::DosBox(const QString& title, QWidget* child, bool expand, int, QWidget* parent) : QWidget(parent), inner_(new QVBoxLayout(this)), title_(new DosLabel(title, DosTheme::text(), this)), strip_(nullptr), expand_(expand) { setChild(child); }
QString DosBox::title() const { return title_->text(); }
void DosBox::setTitle(const QString& t) { title_->setText(t); }
void DosBox::setChild(QWidget* c) { child_ = c; if (c) inner_->addWidget(c); }
void DosBox::paintEvent(QPaintEvent*) {}
