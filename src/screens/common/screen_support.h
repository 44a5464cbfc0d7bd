#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QWidget;
struct DosFormField;

// Small helpers shared by the screens of the way in and the hub.
namespace ScreenSupport {

// The text form of a caught error, as the error dialogs show it:
// "Exception: " + message for a refusal of the rules, the database's own
// message for a database failure, the description of anything else.
QString errorText(std::exception_ptr error);

// The same without the leading "Exception: " (backup and first-run screens).
QString errorMessage(std::exception_ptr error);

// Asks the quit question; on yes the program ends. Returns whether the user
// confirmed (only reached when a test replaced the end of the program).
bool confirmQuit(QWidget* context, const QString& title, const QString& message);

// Required, masked fields with these labels: a password form.
QList<DosFormField> passwordFields(const QStringList& labels);

// Ends the program (AppExit::quit).
void quitProgram();

// Tests: replaces the end of the program with a function that returns, so
// that the request can be observed. An empty function restores it.
void setQuitHandlerForTests(std::function<void()> handler);

}
