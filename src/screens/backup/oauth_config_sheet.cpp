/*
 * Builds the modal box that collects the two OAuth client values and brings them back to the
 * caller, either by blocking or through a callback. The static entry points put a new sheet in a
 * DosOverlay. Submitting or cancelling the form goes through finish(), which closes that overlay
 * with a QVariant, and toAnswer() turns the variant into an optional map. A null variant stands
 * for "no answer" along this whole path.
 */
#include "screens/backup/oauth_config_sheet.h"

#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_overlay.h"
#include "theme/dos_theme.h"

namespace {
constexpr int kBorder = 2;
constexpr int kPadding = 16;

// Keeps cancel apart from an answer: a null variant gives nullopt, anything else a map keyed by
// the field labels.
std::optional<QMap<QString, QString>> toAnswer(const QVariant& result)
{
    if (result.isNull())
        return std::nullopt;
    QMap<QString, QString> values;
    const QVariantMap map = result.toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        values.insert(it.key(), it.value().toString());
    return values;
}
}

OAuthConfigSheet::OAuthConfigSheet(QWidget* parent)
    : OAuthConfigSheet(QStringLiteral("Client ID et Secret (Google Cloud → Bureau)."), parent)
{
}

OAuthConfigSheet::OAuthConfigSheet(const QString& hint, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(boxWidth);
    setMaximumHeight(maxHeight);
    auto* column = new QVBoxLayout(this);
    // Each side gets 2 + 16 = 18 pixels, so the children stay clear of the frame drawn in
    // paintEvent().
    column->setContentsMargins(kBorder + kPadding, kBorder + kPadding, kBorder + kPadding, kBorder + kPadding);
    column->setSpacing(0);
    column->addWidget(new DosLabel(QStringLiteral("GOOGLE DRIVE OAUTH"), DosTheme::title(18)));
    column->addSpacing(8);
    hint_ = new DosLabel(hint, DosTheme::dim());
    hint_->setWordWrap(true);
    column->addWidget(hint_);
    column->addSpacing(12);

    DosFormField id;
    id.label = fieldId;
    id.required = true;
    DosFormField secret;
    secret.label = fieldSecret;
    secret.required = true;
    secret.obscure = true;
    form_ = new DosForm({ id, secret }, QStringLiteral("ENREGISTRER [F10]"));
    form_->setOnSubmit([this](const QMap<QString, QString>& values) {
        // Blank values keep the sheet open.
        if (values.value(fieldId).trimmed().isEmpty() || values.value(fieldSecret).trimmed().isEmpty())
            return;
        // The values are trimmed here too, so an ID pasted as " abc " is returned as "abc".
        QVariantMap answer;
        answer.insert(fieldId, values.value(fieldId).trimmed());
        answer.insert(fieldSecret, values.value(fieldSecret).trimmed());
        finish(answer);
    });
    form_->setOnCancel([this] { finish(QVariant()); });
    auto* scroll = new QScrollArea;
    scroll->setWidget(form_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    // A scroll area would accept much less height than its content, so the form's own hint is set
    // as the minimum.
    scroll->setMinimumHeight(form_->sizeHint().height());
    column->addWidget(scroll, 1);
    // The form keeps the keyboard, from its first field on.
    setFocusProxy(form_->editor(0));
}

QString OAuthConfigSheet::hint() const
{
    return hint_->text();
}

void OAuthConfigSheet::finish(const QVariant& result)
{
    // The sheet must be a direct child of the overlay; with any other parent, submit and cancel
    // close nothing.
    if (auto* overlay = qobject_cast<DosOverlay*>(parentWidget()))
        overlay->close(result);
}

std::optional<QMap<QString, QString>> OAuthConfigSheet::runModal(QWidget* context, OAuthConfigSheet* sheet)
{
    auto* overlay = new DosOverlay(context);
    overlay->setContent(sheet);
    return toAnswer(overlay->exec());
}

DosOverlay* OAuthConfigSheet::openModal(
    QWidget* context, OAuthConfigSheet* sheet, std::function<void(std::optional<QMap<QString, QString>>)> done)
{
    auto* overlay = new DosOverlay(context);
    overlay->setContent(sheet);
    // Calling an empty std::function throws, so the callback is wrapped only when there is one,
    // and it is in place before the overlay opens.
    if (done)
        overlay->setOnClosed([done](const QVariant& result) { done(toAnswer(result)); });
    overlay->open();
    return overlay;
}

std::optional<QMap<QString, QString>> OAuthConfigSheet::ask(QWidget* context)
{
    return runModal(context, new OAuthConfigSheet);
}

DosOverlay* OAuthConfigSheet::open(QWidget* context, std::function<void(std::optional<QMap<QString, QString>>)> done)
{
    return openModal(context, new OAuthConfigSheet, std::move(done));
}

void OAuthConfigSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DosTheme::background);
    p.setPen(QPen(DosTheme::foreground, kBorder));
    // The 2-pixel pen is centred on the rectangle's edge. Moving the edge in by 2 / 2 = 1 pixel
    // keeps the whole stroke inside the widget instead of clipping its outer half.
    p.drawRect(rect().adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2));
}

OAuthConfigDialog::OAuthConfigDialog(QWidget* parent)
    : OAuthConfigSheet(
        QStringLiteral("Collez le Client ID et le Client Secret\ncréés dans Google Cloud (type Bureau)."), parent)
{
}

// Static functions are not virtual: without its own ask() and open(), this class would show the
// base sheet with the other hint.
std::optional<QMap<QString, QString>> OAuthConfigDialog::ask(QWidget* context)
{
    return runModal(context, new OAuthConfigDialog);
}

DosOverlay* OAuthConfigDialog::open(QWidget* context, std::function<void(std::optional<QMap<QString, QString>>)> done)
{
    return openModal(context, new OAuthConfigDialog, std::move(done));
}
