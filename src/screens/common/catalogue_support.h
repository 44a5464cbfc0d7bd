#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <exception>
#include <optional>

#include "components/dos_form.h"
#include "platform/background_work.h"
#include "services/export_service.h"

class DosScreen;
class QWidget;

// Small pieces shared by the catalogue and partner screens (products,
// categories, warehouses, suppliers, customers).
namespace CatalogueSupport {

// The text an error dialog shows for a failure: "Exception: " + message for
// a refusal of the rules, SQLite's own message for a database failure.
QString errorText(const std::exception& error);

// Money in the French format with the code "EUR" ("1 234,50 EUR").
QString money(double value);

// Makes the frame the only content of the screen widget, filling it.
void fillWith(QWidget* screen, DosScreen* frame);

// Frames a form screen and fills it: the title, an optional subtitle, one
// status line and a box holding the content (as high as the content unless
// `expand`). The frame has no key handler of its own: the form takes every key.
DosScreen* frameForm(QWidget* screen, const QString& title, const QString& statusLine, const QString& boxTitle,
    QWidget* content, const QString& subtitle = QString(), bool expand = false);

// Closes the screen on top of the navigator holding this widget.
void closeScreen(QWidget* screen, const QVariant& result = {});

// A plain text field of a form, filled with `initial`.
DosFormField textField(const QString& label, const QString& initial = QString(), bool required = false);

// One entry of the pick list of a form field: the text written into the
// field, the cells shown in the list, and the name shown beside the field
// while it holds that text.
struct PickChoice {
    QString value;
    QStringList cells;
    QString note;
};

// F5 in the field opens a pick list (title, columns, the choices of the
// moment) and writes the value chosen; beside the field, the note of the
// choice whose value it holds, "introuvable" for a text that names none.
void attachPicker(DosForm* form, const QString& label, const QString& title, const QStringList& columns,
    std::function<QList<PickChoice>()> choices);

// Writes the value chosen in a pick list into the field and selects it, so
// that the next key typed replaces it.
void writePicked(DosForm* form, const QString& label, const QString& value);

// The deletion of one record from a list screen: an agent gets "Réservé aux
// administrateurs." before any question; otherwise "Supprimer" asks
// `question` with NON selected, then `remove` runs. A refusal (UserError) is
// shown as its sentence, any other failure as `failure` (errorText when
// empty). True when the record was deleted and the screen still exists.
bool confirmAndDelete(
    QWidget* screen, const QString& question, const std::function<void()>& remove, const QString& failure = QString());

// The save of a record form: `write` runs; on success the success tone
// plays and the screen closes with a true result. A refusal (UserError) is
// shown as its sentence, any other failure as `failure` (errorText when
// empty), and the form stays. True when the record was written.
bool saveAndClose(QWidget* screen, const std::function<void()>& write, const QString& failure = QString());

// Optional values typed in a form: trimmed; an empty text is no value.
std::optional<QString> nullIfEmpty(const QString& text);

// A CSV export of `kind`: the user chooses the file, `prepare` gives the
// work that writes it there, run off the interface thread with its progress
// line in `frame` ("Export : n / total <unit>…") and Escape to stop it; then
// the user is told where the file went, or that none was written. Errors
// pass to the caller.
void exportCsv(QWidget* screen, DosScreen* frame, ExportService::Kind kind, const QString& unit,
    const std::function<std::function<void(BackgroundWork::Progress&)>(const QString& path)>& prepare);

} // namespace CatalogueSupport
