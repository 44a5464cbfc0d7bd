#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class DosOverlay;
class DosLabel;

// The four modal text-mode dialogs. Each static call shows its dialog over
// the window of `context` under the veil and returns when it is closed (a
// local event loop), so callers read in order. After the call, check with a
// QPointer that your screen still exists before touching it.
class DosDialog {
public:
    DosDialog() = delete;

    enum class Kind { Confirm, Error, Info, Success };
    enum class Answer { None, Yes, No };

    // Yes only when the user answered yes ("O", or Enter on "OUI [O]").
    static bool confirm(QWidget* context, const QString& title, const QString& message);
    // The same question with NON pre-selected, for choices that destroy or
    // replace data: Enter alone answers no, only "O" (or moving to OUI) says yes.
    static bool confirmDestructive(QWidget* context, const QString& title, const QString& message);
    // The same question, with the three-way answer.
    static Answer ask(QWidget* context, const QString& title, const QString& message);
    static void error(QWidget* context, const QString& title, const QString& message);
    static void info(QWidget* context, const QString& title, const QString& message);
    // Plays the success tone first, then behaves as info.
    static void success(QWidget* context, const QString& title, const QString& message);

    // Shows a dialog without waiting: `done` is called with the answer when it
    // closes. Returns the layer (null when a test hook answered at once).
    static DosOverlay* open(QWidget* context, Kind kind, const QString& title, const QString& message,
        std::function<void(Answer)> done = {});

    // Tests: every dialog is first offered to the hook; when it returns an
    // answer the dialog is not shown and that answer is returned at once.
    struct Record {
        Kind kind;
        QString title;
        QString message;
        bool noByDefault = false; // a confirmation shown with NON pre-selected
    };
    using TestHook = std::function<std::optional<Answer>(const Record&)>;
    static void setTestHook(TestHook hook);
};

// One button of a dialog.
struct DialogAction {
    QString key; // upper-case label of the key that activates it
    QString label;
    DosDialog::Answer value;
};

// The box of a dialog: upper-cased title, message, buttons on the right.
// Keys: Left/Right move the selection (no wrap), Enter activates it, Escape
// answers no, any other key activates the first button whose key matches.
class DosDialogBox : public QWidget {
    Q_OBJECT
public:
    DosDialogBox(const QString& title, const QString& message, QList<DialogAction> actions, bool isError,
        QWidget* parent = nullptr);

    static QList<DialogAction> actionsFor(DosDialog::Kind kind);

    int selectedIndex() const { return selected_; }
    // Pre-selects the first button giving that answer (the first one otherwise).
    void preselect(DosDialog::Answer value);
    const QList<DialogAction>& actions() const { return actions_; }
    bool isError() const { return isError_; }
    QString title() const; // as shown (upper case)
    QString message() const;

    // Called with the chosen answer when a button or Escape closes the box.
    void setOnAnswer(std::function<void(DosDialog::Answer)> onAnswer) { onAnswer_ = std::move(onAnswer); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void select(int index);
    void activate(int index);
    void answer(DosDialog::Answer value);
    void updateButtons();

    QList<DialogAction> actions_;
    QList<DosLabel*> buttons_;
    DosLabel* title_;
    DosLabel* message_;
    int selected_ = 0;
    bool isError_;
    bool answered_ = false;
    std::function<void(DosDialog::Answer)> onAnswer_;
};
