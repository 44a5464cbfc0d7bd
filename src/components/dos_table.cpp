#include "components/dos_table.h"
#include <QVariantAnimation>
DosTable::DosTable(const QStringList& columns, QWidget* parent) : QWidget(parent), columns_(columns), animation_(new QVariantAnimation(this)) {}
void DosTable::setColumns(const QStringList& c) { columns_ = c; }
void DosTable::setRows(QList<QStringList> rows) { rows_ = std::move(rows); }
void DosTable::setEmptyText(const QString& t) { emptyText_ = t; }
void DosTable::setInitialIndex(int i) { selected_ = i; }
void DosTable::focusTable() {}
void DosTable::selectRow(int) {}
QString DosTable::footerText() const { return {}; }
QSize DosTable::sizeHint() const { return {}; }
QSize DosTable::minimumSizeHint() const { return {}; }
void DosTable::keyPressEvent(QKeyEvent*) {}
void DosTable::paintEvent(QPaintEvent*) {}
void DosTable::resizeEvent(QResizeEvent*) {}
void DosTable::showEvent(QShowEvent*) {}
void DosTable::wheelEvent(QWheelEvent*) {}
void DosTable::mousePressEvent(QMouseEvent*) {}
void DosTable::mouseDoubleClickEvent(QMouseEvent*) {}
void DosTable::focusInEvent(QFocusEvent*) {}
void DosTable::focusOutEvent(QFocusEvent*) {}
void DosTable::move(int) {}
void DosTable::scrollToSelected() {}
void DosTable::notifySelection() {}
void DosTable::setScroll(int) {}
int DosTable::maxScroll() const { return 0; }
QRect DosTable::rowsRect() const { return {}; }
int DosTable::rowAt(const QPoint&) const { return -1; }
