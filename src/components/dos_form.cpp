#include "components/dos_form.h"
#include "components/dos_label.h"
#include <QLineEdit>
DosForm::DosForm(QList<DosFormField> fields, const QString& submitLabel, QWidget* parent) : QWidget(parent), fields_(std::move(fields)), submitLabel_(new DosLabel(submitLabel, DosTheme::dim(), this)) { for (const auto& f : fields_) editors_.append(new QLineEdit(f.initialValue, this)); }
QLineEdit* DosForm::editor(int i) const { return editors_.value(i); }
QLineEdit* DosForm::editor(const QString& label) const { for (int i = 0; i < fields_.size(); ++i) if (fields_[i].label == label) return editors_[i]; return nullptr; }
QString DosForm::value(const QString& l) const { auto* e = editor(l); return e ? e->text() : QString(); }
void DosForm::setValue(const QString& l, const QString& t) { if (auto* e = editor(l)) e->setText(t); }
void DosForm::setValues(const QMap<QString, QString>& v) { for (auto it = v.begin(); it != v.end(); ++it) setValue(it.key(), it.value()); }
void DosForm::reset() {}
void DosForm::clear() {}
void DosForm::focusField(int) {}
void DosForm::submit() {}
void DosForm::showError(const QString&) {}
QString DosForm::submitLabel() const { return submitLabel_->text(); }
bool DosForm::eventFilter(QObject* o, QEvent* e) { return QWidget::eventFilter(o, e); }
void DosForm::showEvent(QShowEvent*) {}
void DosForm::moveField(int) {}
void DosForm::setCurrent(int) {}
bool DosForm::handleFieldKey(int, QKeyEvent*) { return false; }
void DosForm::restyle() {}
