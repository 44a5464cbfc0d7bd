/*
 * Gathers the steps that record screens share: framing a form, linking a field to a pick list, and
 * running a deletion, a save or an export with its dialogs. Dialogs and long work let events run,
 * so the screen can be destroyed before they return; these functions hold it in a QPointer and
 * test it before using it again. Closing goes through closeScreen, which acts only on the top
 * screen.
 */
#include "screens/common/catalogue_support.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariant>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_overlay.h"
#include "components/dos_pick_list.h"
#include "components/dos_screen.h"
#include "components/long_work.h"
#include "components/navigator.h"
#include "platform/errors.h"
#include "platform/sound_service.h"
#include "services/auth_service.h"

namespace {
// Tells how an export ended (nothing when the screen is gone).
void written(QWidget* screen, bool done, const QString& path)
{
    if (!screen)
        return;
    if (!done)
        DosDialog::info(screen, QStringLiteral("Export annulé"), QStringLiteral("Aucun fichier n'a été enregistré."));
    else
        DosDialog::info(screen, QStringLiteral("Export CSV"), QStringLiteral("Fichier enregistré:\n") + path);
}
}

namespace CatalogueSupport {

QString errorText(const std::exception& error)
{
    // The two known types are told apart at run time and give their own text; any other exception
    // falls back to what(), read as UTF-8.
    if (const auto* user = dynamic_cast<const UserError*>(&error))
        return user->toString();
    if (const auto* db = dynamic_cast<const DatabaseError*>(&error))
        return db->toString();
    return QString::fromUtf8(error.what());
}

QString money(double value)
{
    // Built once and fixed to France, so amounts look the same whatever the locale of the machine.
    static const QLocale french(QLocale::French, QLocale::France);
    return french.toCurrencyString(value, QStringLiteral("EUR"));
}

void fillWith(QWidget* screen, DosScreen* frame)
{
    // Installs itself on the screen, and addWidget makes the frame a child of it, so the frame is
    // destroyed with the screen. Call this once per screen: a widget accepts only one layout.
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(frame);
}

DosScreen* frameForm(QWidget* screen, const QString& title, const QString& statusLine, const QString& boxTitle,
    QWidget* content, const QString& subtitle, bool expand)
{
    DosScreen::Params params;
    params.title = title;
    params.subtitle = subtitle;
    params.statusLines = { statusLine };
    params.body = new DosBox(boxTitle, content, expand);
    auto* frame = new DosScreen(params);
    fillWith(screen, frame);
    return frame;
}

void closeScreen(QWidget* screen, const QVariant& result)
{
    // The isTop test makes a repeated or late close harmless: without it, pop would close
    // whichever other screen is now on top.
    if (Navigator* navigator = Navigator::of(screen); navigator && navigator->isTop(screen))
        navigator->pop(result);
}

DosFormField textField(const QString& label, const QString& initial, bool required)
{
    DosFormField field;
    field.label = label;
    field.initialValue = initial;
    field.required = required;
    return field;
}

std::optional<QString> nullIfEmpty(const QString& text)
{
    // "  abc " gives "abc", while a text made only of spaces gives no value.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

namespace {

void updatePickNote(DosForm* form, const QString& label, const QList<PickChoice>& choices)
{
    // Compares without outer spaces or case, so " ab1 " finds the choice "AB1". The first match
    // gives the note; an empty field gets a blank note instead of "introuvable".
    const QString typed = form->value(label).trimmed();
    if (typed.isEmpty()) {
        form->setFieldNote(label, QString());
        return;
    }
    for (const PickChoice& choice : choices) {
        if (choice.value.compare(typed, Qt::CaseInsensitive) == 0) {
            form->setFieldNote(label, choice.note);
            return;
        }
    }
    form->setFieldNote(label, QStringLiteral("introuvable"));
}

} // namespace

void attachPicker(DosForm* form, const QString& label, const QString& title, const QStringList& columns,
    std::function<QList<PickChoice>()> choices)
{
    // A label without an editor gets neither the note nor the pick action.
    QLineEdit* editor = form->editor(label);
    if (!editor)
        return;
    // `choices` is called again at each text change, so its cost is paid on every key typed. With
    // the form as context object, the connection ends when the form is destroyed.
    QObject::connect(
        editor, &QLineEdit::textChanged, form, [form, label, choices] { updatePickNote(form, label, choices()); });
    form->setPickAction(label, [form, label, title, columns, choices] {
        const QList<PickChoice> list = choices();
        QList<QStringList> rows;
        // The list opens on the row matching the field, or on row 0 when none does: with values A,
        // B and C and "b" typed, it opens on row 1.
        int initial = 0;
        const QString typed = form->value(label).trimmed();
        for (int i = 0; i < list.size(); ++i) {
            rows << list[i].cells;
            if (list[i].value.compare(typed, Qt::CaseInsensitive) == 0)
                initial = i;
        }
        // The form may go away while the list is open. `list` is kept from before, so the index
        // chosen still refers to the rows that were shown.
        QPointer<DosForm> guard(form);
        const std::optional<int> chosen = DosPickList::pick(form, title, columns, rows, initial);
        if (!guard || !chosen)
            return;
        writePicked(form, label, list[*chosen].value);
    });
    // The text already in the field caused no change signal here, so its note is set once by hand.
    updatePickNote(form, label, choices());
}

void writePicked(DosForm* form, const QString& label, const QString& value)
{
    form->setValue(label, value);
    form->disarmRepeat();
    if (QLineEdit* e = form->editor(label))
        e->selectAll();
}

bool confirmAndDelete(
    QWidget* screen, const QString& question, const std::function<void()>& remove, const QString& failure)
{
    QPointer<QWidget> self(screen);
    // Checked again by the deletion itself; asking first would be a question
    // whose answer cannot count.
    if (!AuthService::instance().isAdmin()) {
        DosDialog::error(screen, QStringLiteral("Erreur"), AuthService::adminOnlyMessage);
        return false;
    }
    // The guard is tested after the answer: if the screen went away during the question, nothing
    // is deleted, even on a yes.
    if (!DosDialog::confirmDestructive(screen, QStringLiteral("Supprimer"), question) || !self)
        return false;
    try {
        // UserError is caught before std::exception, so a refusal keeps its own sentence and
        // `failure` covers only the other errors.
        remove();
    } catch (const UserError& refusal) {
        if (self)
            DosDialog::error(screen, QStringLiteral("Erreur"), refusal.message());
        return false;
    } catch (const std::exception& e) {
        if (self)
            DosDialog::error(screen, QStringLiteral("Erreur"), failure.isEmpty() ? errorText(e) : failure);
        return false;
    }
    // False here means that the record was deleted but the screen is gone, so a caller must not
    // read false as proof that nothing was removed.
    return bool(self);
}

bool saveAndClose(QWidget* screen, const std::function<void()>& write, const QString& failure)
{
    QPointer<QWidget> self(screen);
    try {
        write();
    } catch (const UserError& refusal) {
        if (self)
            DosDialog::error(screen, QStringLiteral("Erreur"), errorText(refusal));
        return false;
    } catch (const std::exception& e) {
        if (self)
            DosDialog::error(screen, QStringLiteral("Erreur"), failure.isEmpty() ? errorText(e) : failure);
        return false;
    }
    // Outside the try block, so it is reached only after a successful write. The tone plays and
    // true is returned even if the screen has gone meanwhile.
    SoundService::instance().playSuccess();
    if (self)
        closeScreen(screen, true);
    return true;
}

void exportCsv(QWidget* screen, DosScreen* frame, ExportService::Kind kind, const QString& unit,
    const std::function<std::function<void(BackgroundWork::Progress&)>(const QString& path)>& prepare)
{
    QPointer<QWidget> self(screen);
    const std::optional<QString> path = ExportService::instance().chooseTarget(kind);
    // No path chosen ends in the "Export annulé" message; a screen gone during the choice ends in
    // silence, as written() then receives null.
    if (!self || !path)
        return written(self, false, {});
    // The file is written off the interface thread: the window keeps
    // drawing the progress line, and Escape stops it without leaving a file.
    const bool done = LongWork::run(frame, QStringLiteral("Export"), unit, prepare(*path));
    // The guard is passed again because the screen may have gone during the work. An exception
    // from the work skips this message.
    written(self, done, *path);
}

} // namespace CatalogueSupport
