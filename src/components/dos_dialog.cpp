#include "components/dos_dialog.h"
#include "components/dos_label.h"
#include "components/dos_overlay.h"
namespace { DosDialog::TestHook& hook() { static DosDialog::TestHook h; return h; } }
bool DosDialog::confirm(QWidget* c, const QString& t, const QString& m) { return ask(c, t, m) == Answer::Yes; }
DosDialog::Answer DosDialog::ask(QWidget* c, const QString& t, const QString& m) { Answer a = Answer::None; open(c, Kind::Confirm, t, m, [&](Answer x) { a = x; }); return a; }
void DosDialog::error(QWidget* c, const QString& t, const QString& m) { open(c, Kind::Error, t, m); }
void DosDialog::info(QWidget* c, const QString& t, const QString& m) { open(c, Kind::Info, t, m); }
void DosDialog::success(QWidget* c, const QString& t, const QString& m) { open(c, Kind::Success, t, m); }
DosOverlay* DosDialog::open(QWidget*, Kind kind, const QString& t, const QString& m, std::function<void(Answer)> done) { if (hook()) { auto a = hook()(Record { kind, t, m }); if (a && done) done(*a); } return nullptr; }
void DosDialog::setTestHook(TestHook h) { hook() = std::move(h); }
DosDialogBox::DosDialogBox(const QString& title, const QString& message, QList<DialogAction> actions, bool isError, QWidget* parent) : QWidget(parent), actions_(std::move(actions)), title_(new DosLabel(title.toUpper(), DosTheme::title(18), this)), message_(new DosLabel(message, DosTheme::text(), this)), isError_(isError) {}
QList<DialogAction> DosDialogBox::actionsFor(DosDialog::Kind) { return {}; }
QString DosDialogBox::title() const { return title_->text(); }
QString DosDialogBox::message() const { return message_->text(); }
void DosDialogBox::keyPressEvent(QKeyEvent*) {}
void DosDialogBox::paintEvent(QPaintEvent*) {}
void DosDialogBox::select(int) {}
void DosDialogBox::activate(int) {}
void DosDialogBox::answer(DosDialog::Answer) {}
void DosDialogBox::updateButtons() {}
