#include "components/dos_search_bar.h"
#include "components/dos_label.h"
bool dosMatchesQuery(const QString&, const QList<std::optional<QString>>&) { return true; }
bool dosMatchesQuery(const QString&, const QStringList&) { return true; }
DosSearchIndex::DosSearchIndex(const QList<QStringList>& r) { load(r); }
void DosSearchIndex::load(const QList<QStringList>&) {}
QList<int> DosSearchIndex::filter(const QString&) const { return {}; }
DosSearchBar::DosSearchBar(QWidget* parent) : QWidget(parent), field_(new QLineEdit(this)), prompt_(new DosLabel(QStringLiteral("RECH> "), DosTheme::text(), this)), clear_(new DosLabel(QStringLiteral("[X]"), DosTheme::text(), this)), arrow_(new DosLabel(QStringLiteral("  ↓"), DosTheme::text(), this)) {}
void DosSearchBar::setHint(const QString& h) { field_->setPlaceholderText(h); }
QString DosSearchBar::hint() const { return field_->placeholderText(); }
QString DosSearchBar::query() const { return field_->text(); }
void DosSearchBar::setQuery(const QString& t) { field_->setText(t); }
void DosSearchBar::clearQuery() {}
bool DosSearchBar::clearButtonShown() const { return false; }
void DosSearchBar::focusSearch() {}
bool DosSearchBar::isFocused() const { return false; }
QSize DosSearchBar::sizeHint() const { return {}; }
void DosSearchBar::paintEvent(QPaintEvent*) {}
bool DosSearchBar::eventFilter(QObject* o, QEvent* e) { return QWidget::eventFilter(o, e); }
void DosSearchBar::keyPressEvent(QKeyEvent*) {}
void DosSearchBar::mousePressEvent(QMouseEvent*) {}
void DosSearchBar::refresh() {}
