/*
 * Shows modal message and question boxes over a DosOverlay and hands back the chosen answer. Each
 * static call ends in openDialog, which offers the dialog to the test hook, then builds a
 * DosDialogBox, puts it in an overlay and opens it. An answer travels from the box's keys to its
 * callback, which closes the overlay with the answer as result; the overlay's closing callback
 * then passes it to the caller. The blocking calls wrap this in exec and collect the answer
 * through variables captured by reference.
 */
#include "components/dos_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_overlay.h"
#include "platform/sound_service.h"
#include "theme/dos_theme.h"

namespace {

constexpr int kWidth = 500;
constexpr int kFrame = 2;
constexpr int kPadding = 16;

DosDialog::TestHook& testHook()
{
    static DosDialog::TestHook hook;
    return hook;
}

DosOverlay* openDialog(QWidget* context, DosDialog::Kind kind, const QString& title, const QString& message,
    std::function<void(DosDialog::Answer)> done, bool noByDefault)
{
    using Kind = DosDialog::Kind;
    using Answer = DosDialog::Answer;
    // Comes before the hook, so the tone is played even when a test answers the dialog.
    if (kind == Kind::Success)
        SoundService::instance().playSuccess();
    if (testHook()) {
        // An empty optional means the hook declines, and the dialog is shown as usual.
        if (const auto answer = testHook()(DosDialog::Record { kind, title, message, noByDefault })) {
            // The callback runs before this function returns, so a caller that gets null has
            // already received its answer.
            if (done)
                done(*answer);
            return nullptr;
        }
    }
    auto* overlay = new DosOverlay(context);
    auto* box = new DosDialogBox(title, message, DosDialogBox::actionsFor(kind), kind == Kind::Error);
    if (noByDefault)
        box->preselect(Answer::No);
    overlay->setContent(box);
    // Guarded because the callback is stored in the box and may run when the overlay is already
    // gone.
    QPointer<DosOverlay> layer(overlay);
    box->setOnAnswer([layer](Answer answer) {
        if (layer)
            layer->close(QVariant::fromValue(int(answer)));
    });
    overlay->setOnClosed([done](QVariant result) {
        if (done)
            done(result.isValid() ? Answer(result.toInt()) : Answer::None);
    });
    overlay->open();
    return overlay;
}

// Shows a confirmation and waits for its answer.
DosDialog::Answer askAndWait(QWidget* context, const QString& title, const QString& message, bool noByDefault)
{
    // The callback writes to these locals by reference, so this function must not return while the
    // dialog can still answer.
    DosDialog::Answer answer = DosDialog::Answer::None;
    bool answered = false;
    DosOverlay* overlay = openDialog(
        context, DosDialog::Kind::Confirm, title, message,
        [&](DosDialog::Answer a) {
            answer = a;
            answered = true;
        },
        noByDefault);
    // A null overlay means the hook has answered. The flag also avoids waiting on a dialog that
    // closed before this point, whose loop would have nothing left to end it.
    if (overlay && !answered)
        overlay->exec();
    return answer;
}

} // namespace

// --- DosDialog -------------------------------------------------------------

DosOverlay* DosDialog::open(
    QWidget* context, Kind kind, const QString& title, const QString& message, std::function<void(Answer)> done)
{
    return openDialog(context, kind, title, message, std::move(done), false);
}

DosDialog::Answer DosDialog::ask(QWidget* context, const QString& title, const QString& message)
{
    return askAndWait(context, title, message, false);
}

bool DosDialog::confirm(QWidget* context, const QString& title, const QString& message)
{
    // None counts as a refusal, so a dialog closed without an answer never confirms.
    return ask(context, title, message) == Answer::Yes;
}

bool DosDialog::confirmDestructive(QWidget* context, const QString& title, const QString& message)
{
    return askAndWait(context, title, message, true) == Answer::Yes;
}

namespace {
void showAndWait(QWidget* context, DosDialog::Kind kind, const QString& title, const QString& message)
{
    // Needed apart from the answer, whose value is ignored here: it tells whether there is still
    // something to wait for.
    bool closed = false;
    DosOverlay* overlay = DosDialog::open(context, kind, title, message, [&](DosDialog::Answer) { closed = true; });
    if (overlay && !closed)
        overlay->exec();
}
} // namespace

void DosDialog::error(QWidget* context, const QString& title, const QString& message)
{
    showAndWait(context, Kind::Error, title, message);
}

void DosDialog::info(QWidget* context, const QString& title, const QString& message)
{
    showAndWait(context, Kind::Info, title, message);
}

void DosDialog::success(QWidget* context, const QString& title, const QString& message)
{
    showAndWait(context, Kind::Success, title, message);
}

void DosDialog::setTestHook(TestHook hook)
{
    // An empty function removes the hook, since openDialog tests it before each use.
    testHook() = std::move(hook);
}

// --- DosDialogBox ----------------------------------------------------------

QList<DialogAction> DosDialogBox::actionsFor(DosDialog::Kind kind)
{
    if (kind == DosDialog::Kind::Confirm) {
        return {
            { QStringLiteral("O"), QStringLiteral("OUI [O]"), DosDialog::Answer::Yes },
            { QStringLiteral("N"), QStringLiteral("NON [N]"), DosDialog::Answer::No },
        };
    }
    // Enter reaches this button through the selection, as keyPressEvent handles it before
    // comparing key labels.
    return { { QStringLiteral("ENTREE"), QStringLiteral("OK [ENTRÉE]"), DosDialog::Answer::None } };
}

DosDialogBox::DosDialogBox(
    const QString& title, const QString& message, QList<DialogAction> actions, bool isError, QWidget* parent)
    : QWidget(parent)
    , actions_(std::move(actions))
    , title_(new DosLabel(title.toUpper(), DosTheme::title(18), this))
    , message_(new DosLabel(message, DosTheme::text(), this))
    , isError_(isError)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(kWidth);
    if (isError)
        title_->setTextStyle(DosTheme::title(18).withColor(DosTheme::errorColor));
    title_->setWordWrap(true);
    message_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFrame + kPadding, kFrame + kPadding, kFrame + kPadding, kFrame + kPadding);
    layout->setSpacing(0);
    layout->addWidget(title_);
    layout->addSpacing(12);
    layout->addWidget(message_);
    layout->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (const DialogAction& action : actions_) {
        auto* button = new DosLabel(action.label, DosTheme::text(), this);
        button->setContentsMargins(10, 4, 10, 4);
        row->addWidget(button);
        // Kept in the same order as actions_, so selected_ indexes both lists.
        buttons_ << button;
    }
    layout->addLayout(row);
    // The box has a fixed width, so the lines its texts wrap to are known
    // now: each text is measured in the very width it is painted in and
    // gets the height of all its lines.
    const int inner = kWidth - 2 * (kFrame + kPadding);
    // inner is 500 - 2 * 18 = 464, the width left by the layout margins; the two must change
    // together or the wrapped text is measured wrongly.
    title_->setFixedHeight(title_->heightForWidth(inner));
    message_->setFixedHeight(message_->heightForWidth(inner));
    updateButtons();
}

QString DosDialogBox::title() const
{
    return title_->text();
}

QString DosDialogBox::message() const
{
    return message_->text();
}

void DosDialogBox::select(int index)
{
    // With no actions the upper bound below would be -1, under the lower one.
    if (actions_.isEmpty())
        return;
    // Clamping is what stops the arrows at the ends: with two buttons, Left from 0 asks for -1 and
    // stays at 0, Right from 1 asks for 2 and stays at 1.
    selected_ = qBound(0, index, int(actions_.size()) - 1);
    updateButtons();
}

void DosDialogBox::preselect(DosDialog::Answer value)
{
    // For a confirmation, No is found at index 1, so Enter alone then refuses.
    for (int i = 0; i < actions_.size(); ++i) {
        if (actions_[i].value == value) {
            select(i);
            return;
        }
    }
    select(0);
}

void DosDialogBox::activate(int index)
{
    if (index >= 0 && index < actions_.size())
        answer(actions_[index].value);
}

void DosDialogBox::answer(DosDialog::Answer value)
{
    // Only the first answer counts. The flag is set before the callback runs, so a second answer
    // arriving during the closing is dropped.
    if (answered_)
        return;
    answered_ = true;
    if (onAnswer_)
        onAnswer_(value);
}

void DosDialogBox::updateButtons()
{
    for (int i = 0; i < buttons_.size(); ++i) {
        const bool selected = i == selected_;
        buttons_[i]->setTextStyle(DosTheme::text(DosTheme::foreground, 16, selected ? QFont::Bold : QFont::Normal));
        buttons_[i]->setFill(selected ? DosTheme::highlight : QColor());
    }
}

void DosDialogBox::keyPressEvent(QKeyEvent* event)
{
    // The dialog keeps every key while it is open.
    event->accept();
    // Keys pressed after the answer are still swallowed, but no longer move the selection or
    // answer again.
    if (!DosKeys::isPress(event) || answered_)
        return;
    switch (event->key()) {
    case Qt::Key_Left:
        select(selected_ - 1);
        return;
    case Qt::Key_Right:
        select(selected_ + 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate(selected_);
        return;
    case Qt::Key_Escape:
        // Sent for every kind, even when the box has no such button; the blocking error, info and
        // success calls discard it.
        answer(DosDialog::Answer::No);
        return;
    default:
        break;
    }
    // Upper-cased to match the keys in actions_: a typed "o" becomes "O" and activates OUI,
    // whichever button is selected.
    const QString label = DosKeys::keyLabel(event).toUpper();
    if (label.isEmpty())
        return;
    for (int i = 0; i < actions_.size(); ++i) {
        if (actions_[i].key == label) {
            activate(i);
            return;
        }
    }
}

void DosDialogBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DosTheme::background);
    // An error box differs by its frame here and by its title colour, set in the constructor.
    const QColor frame = isError_ ? DosTheme::errorColor : DosTheme::foreground;
    p.fillRect(QRect(0, 0, width(), kFrame), frame);
    p.fillRect(QRect(0, height() - kFrame, width(), kFrame), frame);
    p.fillRect(QRect(0, 0, kFrame, height()), frame);
    p.fillRect(QRect(width() - kFrame, 0, kFrame, height()), frame);
}
