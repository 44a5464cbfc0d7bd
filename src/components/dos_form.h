#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class DosLabel;
class QLineEdit;

// One labelled line of a form. The label is also the key of the field's value
// in the submitted map, so labels are unique within a form.
struct DosFormField {
    enum class Keyboard { Text, Number, Decimal };

    QString label;
    bool required = false;
    bool obscure = false; // typed characters shown as "•"
    int maxLength = 0; // 0: no limit
    Keyboard keyboardType = Keyboard::Text; // a hint only
    bool digitsOnly = false; // only 0 to 9 can be typed
    QString hint; // shown while the field is empty
    QString initialValue;
};

// A vertical list of labelled one-line fields driven from the keyboard.
// Enter advances (and submits on the last field), F10 submits from any field,
// Up/Down move (no wrap), Escape cancels, Tab follows the reading order.
// Submitting checks only the required fields (the first empty one is
// reported for 2 seconds as "Champ obligatoire: " + label) and hands every
// field's trimmed text, keyed by label, to onSubmit. Function keys other than
// F10, and Escape, stay with the form.
//
// When the form opens (or is reset), the field that gets the focus has its
// text selected, so typing replaces a pre-filled value instead of adding to
// it. A form asked to (askBeforeDiscard) remembers the values it was loaded
// with and, on Escape after the user changed one, asks before closing.
class DosForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int labelWidth = 200;
    static inline const QString footerText = QStringLiteral("ÉCHAP: Annuler | TAB/↑↓: Champs | F10: Valider");

    DosForm(QList<DosFormField> fields, const QString& submitLabel, QWidget* parent = nullptr);

    void setOnSubmit(std::function<void(QMap<QString, QString>)> f) { onSubmit_ = std::move(f); }
    void setOnCancel(std::function<void()> f) { onCancel_ = std::move(f); }

    int fieldCount() const { return int(fields_.size()); }
    const DosFormField& field(int index) const { return fields_[index]; }
    QLineEdit* editor(int index) const;
    QLineEdit* editor(const QString& label) const;

    QString value(const QString& label) const; // raw text, not trimmed
    void setValue(const QString& label, const QString& text);
    void setValues(const QMap<QString, QString>& values);
    // Every field back to its initial value; the first field becomes current.
    void reset();
    // Every field emptied; the first field becomes current.
    void clear();

    // The texts now in the fields become the loaded ones: Escape asks only
    // when a field differs from them. Taken when the form is built, first
    // shown, reset or cleared; an owner that fills the form later (a record
    // read after the first frame) calls it once filled.
    void markLoaded();
    // Whether a field differs (trimmed) from its loaded text.
    bool isModified() const;
    // Escape on a modified form asks discardQuestion first (NON selected).
    void setAskBeforeDiscard(bool ask) { askBeforeDiscard_ = ask; }
    bool asksBeforeDiscard() const { return askBeforeDiscard_; }
    static inline const QString discardTitle = QStringLiteral("Confirmation");
    static inline const QString discardQuestion = QStringLiteral("Abandonner les modifications ?");

    int currentIndex() const { return current_; }
    // Makes that field current and gives it the focus.
    void focusField(int index);
    // The same, with the field's text selected so that typing replaces it:
    // how Enter, Up, Down and Tab reach a field.
    void enterField(int index);

    // After a recorded operation: until the user types into a field (or the
    // owner calls disarmRepeat, for a choice made elsewhere on the screen), a
    // submit of the same texts is refused, so a repeated Enter or F10 never
    // records the operation twice.
    void armRepeatGuard();
    void disarmRepeat();
    bool repeatGuardArmed() const { return guarded_; }
    static inline const QString unchangedText = QStringLiteral("Saisie inchangée: rien à enregistrer.");
    // Validates and hands over, as F10 does.
    void submit();
    // The transient message strip at the bottom of the window.
    void showError(const QString& text);

    QString submitLabel() const;

    // F5 in that field runs the action (a pick list that writes the field).
    void setPickAction(const QString& label, std::function<void()> action);
    bool hasPickAction(const QString& label) const;
    // A short dim text at the right of the field (the name an id stands
    // for); empty hides it.
    void setFieldNote(const QString& label, const QString& text);
    QString fieldNote(const QString& label) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void moveField(int step);
    void setCurrent(int index);
    bool handleFieldKey(int index, QKeyEvent* event);
    void restyle();
    void cancel();

    QList<DosFormField> fields_;
    QList<QLineEdit*> editors_;
    QList<DosLabel*> labels_;
    QList<DosLabel*> notes_;
    QMap<int, std::function<void()>> pickActions_;
    DosLabel* submitLabel_;
    std::function<void(QMap<QString, QString>)> onSubmit_;
    std::function<void()> onCancel_;
    int current_ = 0;
    bool shownOnce_ = false;
    bool guarded_ = false;
    // The next focus a field gets (form opened or reset) selects its text.
    bool selectOnFocus_ = true;
    bool askBeforeDiscard_ = false;
    QStringList loaded_;
    QMap<QString, QString> guardedValues_;
};
