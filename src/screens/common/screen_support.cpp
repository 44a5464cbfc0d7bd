/*
 * Turns caught errors into dialog text, ends the program through a replaceable handler, and builds
 * password form fields.
 */
#include "screens/common/screen_support.h"

#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "platform/errors.h"
#include "services/app_exit.h"

namespace {

std::function<void()>& quitHandler()
{
    // Built on first use and returned by reference, so the setter and quitProgram() share one
    // handler.
    static std::function<void()> handler;
    return handler;
}

const QString kPrefix = QStringLiteral("Exception: ");

} // namespace

namespace ScreenSupport {

QString errorText(std::exception_ptr error)
{
    // Rethrowing recovers the error's type; `error` must not be null. The specific types are
    // caught before std::exception, which would otherwise take any of them derived from it.
    try {
        std::rethrow_exception(error);
    } catch (const UserError& e) {
        return e.toString();
    } catch (const DatabaseError& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erreur inconnue.");
    }
}

QString errorMessage(std::exception_ptr error)
{
    QString text = errorText(error);
    // Only a leading prefix goes: "Exception: abc" gives "abc", and text without it is unchanged.
    if (text.startsWith(kPrefix))
        text.remove(0, kPrefix.size());
    return text;
}

bool confirmQuit(QWidget* context, const QString& title, const QString& message)
{
    if (!DosDialog::confirm(context, title, message))
        return false;
    quitProgram();
    return true;
}

void quitProgram()
{
    if (quitHandler()) {
        quitHandler()();
        return;
    }
    AppExit::quit();
}

void setQuitHandlerForTests(std::function<void()> handler)
{
    quitHandler() = std::move(handler);
}

QList<DosFormField> passwordFields(const QStringList& labels)
{
    QList<DosFormField> fields;
    for (const QString& label : labels) {
        DosFormField field;
        field.label = label;
        field.required = true;
        field.obscure = true;
        fields << field;
    }
    return fields;
}

}
