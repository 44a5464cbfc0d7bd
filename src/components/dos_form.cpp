/*
 * Builds a column of labelled line edits and drives it from the keyboard. The form filters the
 * events of its editors: a key goes from eventFilter to handleFieldKey, which moves to another
 * field, submits, cancels or runs a pick action, while a focus event updates current_ and the
 * styles. The lists of editors, labels and notes run parallel to fields_, so one index serves them
 * all. Two snapshots of trimmed texts are kept apart: loaded_ decides whether Escape asks first,
 * and guardedValues_ whether a submit is a repeat.
 */
#include "components/dos_form.h"

#include <QGridLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_message_strip.h"
#include "components/dos_overlay.h"
#include "theme/dos_theme.h"

namespace {

constexpr int kTextSize = 16;
constexpr int kHintSize = 14;
constexpr int kNoteWidth = 240;

// A form line: the hint is drawn in the dim style at its own size, which a
// plain placeholder cannot do.
class FormLineEdit : public QLineEdit {
public:
    FormLineEdit(const QString& hint, QWidget* parent)
        : QLineEdit(parent)
        , hint_(hint)
    {
    }

protected:
    // The base class paints the frame, background and caret first; the hint then goes on top, and
    // only while the line is empty, with or without the focus.
    void paintEvent(QPaintEvent* event) override
    {
        QLineEdit::paintEvent(event);
        if (hint_.isEmpty() || !text().isEmpty())
            return;
        QStyleOptionFrame option;
        initStyleOption(&option);
        // The style's contents rectangle already leaves out the border and padding set by the
        // style sheet, so the hint starts where typed text would.
        QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        r = r.marginsRemoved(textMargins());
        QPainter p(this);
        p.setFont(DosTheme::font(kHintSize));
        p.setPen(DosTheme::dimText);
        const QFontMetrics fm(p.font());
        // Leave room for the caret before the hint.
        p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
            fm.elidedText(hint_, Qt::ElideRight, r.width() - 2));
    }

private:
    QString hint_;
};

// Border plus padding stays constant: without focus 1 + 6 vertically and 1 + 8 horizontally, with
// focus 2 + 5 and 2 + 7. A change to one of these numbers must keep the sums equal, or the text
// shifts when the focus arrives.
QString fieldStyle(bool current, bool focused)
{
    const int border = focused ? 2 : 1;
    // The padding shrinks as the frame thickens, so the text never moves.
    return QStringLiteral("QLineEdit { color: %1; background: %2; border: %3px solid %1; border-radius: 4px;"
                          " padding: %4px %5px; lineedit-password-character: 8226;"
                          " selection-background-color: %6; selection-color: %1; }")
        .arg(DosTheme::css(DosTheme::foreground), DosTheme::css(current ? DosTheme::highlight : DosTheme::panel))
        .arg(border)
        .arg(6 - (border - 1))
        .arg(8 - (border - 1))
        .arg(DosTheme::css(DosTheme::highlight.lighter(170)));
}

} // namespace

// Each pass of the loop appends one label, one editor and one note, which keeps the lists aligned
// with fields_. The final restyle and markLoaded read those lists, so they must come after the
// loop.
DosForm::DosForm(QList<DosFormField> fields, const QString& submitLabel, QWidget* parent)
    : QWidget(parent)
    , fields_(std::move(fields))
    , submitLabel_(new DosLabel(submitLabel, DosTheme::dim(14), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, labelWidth);
    grid->setColumnStretch(1, 1);

    for (int i = 0; i < fields_.size(); ++i) {
        const DosFormField& f = fields_[i];
        auto* label
            = new DosLabel((f.required ? QStringLiteral("*") : QStringLiteral(" ")) + f.label + QLatin1Char(':'),
                DosTheme::text(), this);
        label->setFixedWidth(labelWidth);
        label->setElide(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

        auto* edit = new FormLineEdit(f.hint, this);
        edit->setFont(DosTheme::font(kTextSize));
        edit->setText(f.initialValue);
        if (f.obscure)
            edit->setEchoMode(QLineEdit::Password);
        // Setting the limit after the text also cuts an initial value that is too long.
        if (f.maxLength > 0)
            edit->setMaxLength(f.maxLength);
        // The validator holds back what is typed, not what setText writes, so an initial value or
        // a setValue call can still bring in other characters.
        if (f.digitsOnly)
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        switch (f.keyboardType) {
        case DosFormField::Keyboard::Number:
            edit->setInputMethodHints(Qt::ImhDigitsOnly);
            break;
        case DosFormField::Keyboard::Decimal:
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            break;
        case DosFormField::Keyboard::Text:
            break;
        }
        edit->setFocusPolicy(Qt::StrongFocus);
        // The filter lets the form see each key before the line edit does, so Enter, Up and Down
        // can move between fields.
        edit->installEventFilter(this);
        // textEdited comes from user edits only. Values written with setText, as setValue does,
        // leave the repeat guard armed.
        connect(edit, &QLineEdit::textEdited, this, [this] { disarmRepeat(); });
        // Enter pressed inside the line also ends editing the field.
        auto* note = new DosLabel(QString(), DosTheme::dim(14), this);
        note->setElide(true);
        note->setMaximumWidth(kNoteWidth);
        note->setContentsMargins(8, 0, 0, 0);
        note->hide();
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        grid->addWidget(note, i, 2);
        labels_ << label;
        editors_ << edit;
        notes_ << note;
    }
    // Tab follows the reading order.
    for (int i = 1; i < editors_.size(); ++i)
        setTabOrder(editors_[i - 1], editors_[i]);

    layout->addLayout(grid);
    layout->addSpacing(12);
    // The help lines never widen the form past its box: they are cut instead.
    submitLabel_->setElide(true);
    layout->addWidget(submitLabel_);
    auto* footer = new DosLabel(footerText, DosTheme::dim(12), this);
    footer->setElide(true);
    layout->addWidget(footer);
    restyle();
    markLoaded();
}

// An index out of range gives null.
QLineEdit* DosForm::editor(int index) const
{
    return editors_.value(index);
}

QLineEdit* DosForm::editor(const QString& label) const
{
    for (int i = 0; i < fields_.size(); ++i) {
        if (fields_[i].label == label)
            return editors_[i];
    }
    return nullptr;
}

// An unknown label gives an empty text, the same answer as for an empty field.
QString DosForm::value(const QString& label) const
{
    QLineEdit* e = editor(label);
    return e ? e->text() : QString();
}

void DosForm::setValue(const QString& label, const QString& text)
{
    if (QLineEdit* e = editor(label))
        e->setText(text);
}

void DosForm::setValues(const QMap<QString, QString>& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        setValue(it.key(), it.value());
}

// The order matters: markLoaded must see the restored texts, and selectOnFocus_ must be set before
// focusField, which uses it up at once if the first field already has the focus.
void DosForm::reset()
{
    for (int i = 0; i < fields_.size(); ++i)
        editors_[i]->setText(fields_[i].initialValue);
    markLoaded();
    selectOnFocus_ = true;
    focusField(0);
}

void DosForm::clear()
{
    for (QLineEdit* e : std::as_const(editors_))
        e->clear();
    markLoaded();
    selectOnFocus_ = true;
    focusField(0);
}

// Texts are stored trimmed because isModified compares trimmed ones: adding only a blank at the
// end of a field does not count as a change.
void DosForm::markLoaded()
{
    loaded_.clear();
    for (const QLineEdit* e : std::as_const(editors_))
        loaded_ << e->text().trimmed();
}

bool DosForm::isModified() const
{
    for (int i = 0; i < editors_.size(); ++i) {
        if (editors_[i]->text().trimmed() != loaded_.value(i))
            return true;
    }
    return false;
}

void DosForm::focusField(int index)
{
    if (editors_.isEmpty())
        return;
    // Out-of-range indexes are clamped, which is what stops Up and Down at the ends: with 3
    // fields, Down on field 2 asks for 3 and stays on 2.
    setCurrent(qBound(0, index, int(editors_.size()) - 1));
    // A hidden form only records the current field. The timer started by the first showEvent gives
    // it the focus later.
    if (!isVisible())
        return;
    QLineEdit* e = editors_[current_];
    if (e->hasFocus()) {
        // No focus event will come: select here what it would have.
        if (selectOnFocus_) {
            selectOnFocus_ = false;
            e->selectAll();
        }
        return;
    }
    e->setFocus(Qt::OtherFocusReason);
}

// Selects the text whatever the state of selectOnFocus_, unlike focusField, which does so only
// while that flag is set. The field is read from current_ because focusField may have clamped the
// index.
void DosForm::enterField(int index)
{
    focusField(index);
    if (QLineEdit* e = editors_.value(current_))
        e->selectAll();
}

// The snapshot has the same shape as the map built in submit, trimmed texts keyed by label, so
// that the two can be compared directly.
void DosForm::armRepeatGuard()
{
    guardedValues_.clear();
    for (int i = 0; i < fields_.size(); ++i)
        guardedValues_.insert(fields_[i].label, editors_[i]->text().trimmed());
    guarded_ = true;
}

void DosForm::disarmRepeat()
{
    guarded_ = false;
    guardedValues_.clear();
}

void DosForm::setCurrent(int index)
{
    if (index == current_)
        return;
    current_ = index;
    restyle();
}

void DosForm::moveField(int step)
{
    if (editors_.isEmpty())
        return;
    enterField(current_ + step);
}

// Checks run in a fixed order: required fields, then the repeat guard, then the handler. A missing
// required field is therefore reported even while the guard is armed.
void DosForm::submit()
{
    QMap<QString, QString> values;
    for (int i = 0; i < fields_.size(); ++i) {
        const QString text = editors_[i]->text().trimmed();
        if (fields_[i].required && text.isEmpty()) {
            // Only the first missing field is reported; the focus stays put.
            showError(QStringLiteral("Champ obligatoire: ") + fields_[i].label);
            return;
        }
        values.insert(fields_[i].label, text);
    }
    if (guarded_ && values == guardedValues_) {
        showError(unchangedText);
        return;
    }
    if (onSubmit_) {
        // The handler runs from a local copy, so it stays alive even if the call replaces
        // onSubmit_ or destroys the form. Nothing of the form is used after the call; keep it
        // last.
        auto action = onSubmit_;
        action(values);
    }
}

void DosForm::showError(const QString& text)
{
    DosMessageStrip::show(this, text);
}

// Actions are stored by field index, the key that handleFieldKey looks up. Setting one again
// replaces the earlier one, and an unknown label is ignored.
void DosForm::setPickAction(const QString& label, std::function<void()> action)
{
    for (int i = 0; i < fields_.size(); ++i) {
        if (fields_[i].label == label)
            pickActions_.insert(i, action);
    }
}

bool DosForm::hasPickAction(const QString& label) const
{
    for (int i = 0; i < fields_.size(); ++i) {
        if (fields_[i].label == label)
            return pickActions_.contains(i);
    }
    return false;
}

void DosForm::setFieldNote(const QString& label, const QString& text)
{
    for (int i = 0; i < fields_.size(); ++i) {
        if (fields_[i].label == label) {
            notes_[i]->setText(text);
            notes_[i]->setVisible(!text.isEmpty());
        }
    }
}

QString DosForm::fieldNote(const QString& label) const
{
    for (int i = 0; i < fields_.size(); ++i) {
        if (fields_[i].label == label)
            return notes_[i]->text();
    }
    return QString();
}

QString DosForm::submitLabel() const
{
    return submitLabel_->text();
}

// Answers true when the key is used up and must not reach the line edit. F5 belongs to the form
// only in a field with a pick action; elsewhere it passes through.
bool DosForm::handleFieldKey(int index, QKeyEvent* event)
{
    const int key = event->key();
    const bool pick = key == Qt::Key_F5 && pickActions_.contains(index);
    const bool ours = key == Qt::Key_Escape || key == Qt::Key_F10 || key == Qt::Key_Up || key == Qt::Key_Down
        || DosKeys::isEnter(event) || pick;
    if (!ours)
        return false; // typing, caret movement, other keys: the field's
    // Repeats are swallowed rather than passed on, so holding Enter moves one field and does not
    // run down the form into a submit.
    if (!DosKeys::isPress(event))
        return true; // a held key acts once
    switch (key) {
    case Qt::Key_F5: {
        auto action = pickActions_.value(index);
        action();
        return true;
    }
    case Qt::Key_Escape:
        cancel();
        return true;
    case Qt::Key_F10:
        submit();
        return true;
    case Qt::Key_Up:
        moveField(-1);
        return true;
    case Qt::Key_Down:
        moveField(1);
        return true;
    default: // Enter
        // On a form of 3 fields, Enter on index 0 or 1 moves down and on index 2 submits.
        if (index == editors_.size() - 1)
            submit();
        else
            moveField(1);
        return true;
    }
}

bool DosForm::eventFilter(QObject* watched, QEvent* event)
{
    // Objects that are not one of the editors give -1 and go straight to the base class.
    const int index = int(editors_.indexOf(static_cast<QLineEdit*>(watched)));
    if (index >= 0) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (handleFieldKey(index, static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::FocusIn:
            // Tab, a click or a move: the field with the focus is current.
            current_ = index;
            // setCurrent would skip the restyle when the index is unchanged, but the field still
            // needs its thicker border when the focus comes back to it.
            restyle();
            // The first field reached as the form opens (or after a reset)
            // is selected, so typing replaces what was pre-filled; a click
            // places the caret where it was made.
            if (selectOnFocus_ && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
                editors_[index]->selectAll();
            // Any first focus uses up the flag, a mouse click included, so later focus changes
            // leave the selection alone here.
            selectOnFocus_ = false;
            break;
        // current_ is kept, so the field stays highlighted while its border goes back to the thin
        // one.
        case QEvent::FocusOut:
            restyle();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Without a cancel handler Escape does nothing, not even ask. With one, the question comes only if
// it was requested and a field differs from its loaded text.
void DosForm::cancel()
{
    if (!onCancel_)
        return;
    if (askBeforeDiscard_ && isModified()) {
        QPointer<DosForm> self(this);
        const bool discard = DosDialog::confirmDestructive(this, discardTitle, discardQuestion);
        // The form may be destroyed while the question is open, so no member may be touched before
        // this check.
        if (!self)
            return;
        if (!discard) {
            focusField(current_);
            return;
        }
    }
    // As in submit, a copy is called last, so the handler may close and delete the form.
    auto action = onCancel_;
    action();
}

void DosForm::restyle()
{
    for (int i = 0; i < editors_.size(); ++i) {
        const bool current = i == current_;
        const QString style = fieldStyle(current, editors_[i]->hasFocus());
        // Setting a style sheet makes Qt work out the widget's style again, so it is skipped when
        // the text is the same. This runs on each focus change for all the fields.
        if (editors_[i]->styleSheet() != style)
            editors_[i]->setStyleSheet(style);
        labels_[i]->setTextStyle(DosTheme::text(DosTheme::foreground, 16, current ? QFont::Bold : QFont::Normal));
    }
}

void DosForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing loads and focuses; hiding and showing the form again keeps the user's
    // edits and the loaded snapshot.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // What the owner filled in before showing the form counts as loaded.
    markLoaded();
    // Right after the first frame the first field takes the focus (or the
    // one the owner entered before showing the form).
    QTimer::singleShot(0, this, [this] {
        // The form can be hidden again before the timer fires, hence the second visibility check.
        // With the form as its context, the call is dropped if the form is destroyed first.
        if (isVisible() && !editors_.isEmpty())
            enterField(std::clamp(int(current_), 0, int(editors_.size()) - 1));
    });
}
