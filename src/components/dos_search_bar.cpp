/*
 * Matches records against a typed query and runs the line that query is typed in. A key pressed in
 * the field meets the replace-on-type filter first, then the bar's own filter, which takes Down
 * and some Enter presses; what is left edits the field. Such an edit refreshes the look and then
 * calls the change callback, while text set by program only refreshes. The index remembers its
 * last query and result between calls, so both must be dropped whenever its keys change.
 */
#include "components/dos_search_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "theme/dos_theme.h"

// --- matching --------------------------------------------------------------

namespace {

// Trimming makes a query of spaces alone count as empty, which matches every record.
QString normalizedQuery(const QString& query)
{
    return query.trimmed().toLower();
}

} // namespace

bool dosMatchesQuery(const QString& query, const QList<std::optional<QString>>& fields)
{
    const QString q = normalizedQuery(query);
    if (q.isEmpty())
        return true;
    for (const auto& field : fields) {
        // An absent field is skipped before it is read, so it can never match.
        if (field && field->toLower().contains(q))
            return true;
    }
    return false;
}

bool dosMatchesQuery(const QString& query, const QStringList& fields)
{
    const QString q = normalizedQuery(query);
    if (q.isEmpty())
        return true;
    for (const QString& field : fields) {
        if (field.toLower().contains(q))
            return true;
    }
    return false;
}

DosSearchIndex::DosSearchIndex(const QList<QStringList>& records)
{
    load(records);
}

void DosSearchIndex::load(const QList<QStringList>& records)
{
    keys_.clear();
    keys_.reserve(records.size());
    for (const QStringList& fields : records) {
        // Fields are joined by U+0000, which a typed query never holds, so a
        // match can never span two fields.
        keys_ << fields.join(QChar(0)).toLower();
    }
    // The remembered result holds positions in the old keys. Kept after a load, it would make a
    // narrowing query test the wrong records or read past the end.
    lastQuery_.clear();
    lastResult_.clear();
}

QList<int> DosSearchIndex::filter(const QString& query) const
{
    const QString q = normalizedQuery(query);
    QList<int> result;
    if (q.isEmpty()) {
        result.reserve(keys_.size());
        for (int i = 0; i < keys_.size(); ++i)
            result << i;
        // An empty remembered query means that nothing is remembered, so the next query scans all
        // keys.
        lastQuery_.clear();
        lastResult_.clear();
        return result;
    }
    if (q.contains(QChar(0))) {
        // Not typeable; keep the exact per-field rule anyway.
        for (int i = 0; i < keys_.size(); ++i) {
            if (dosMatchesQuery(q, keys_[i].split(QChar(0))))
                result << i;
        }
        // Returns without touching the remembered query and result, which still belong together.
        return result;
    }
    // Both sides are already lowered, so an exact comparison is enough.
    const QStringMatcher matcher(q, Qt::CaseSensitive);
    // A query that contains the previous one can only match records the
    // previous one matched: typing one more letter rescans only those.
    const bool narrowing = !lastQuery_.isEmpty() && q.contains(lastQuery_);
    // If "ab" matched records 1 and 4, then "abc" tests only those two, while "b" after "ab" scans
    // everything. The remembered result is in ascending order, so the narrowed one is too.
    if (narrowing) {
        for (int i : std::as_const(lastResult_)) {
            if (matcher.indexIn(keys_[i]) >= 0)
                result << i;
        }
    } else {
        for (int i = 0; i < keys_.size(); ++i) {
            if (matcher.indexIn(keys_[i]) >= 0)
                result << i;
        }
    }
    // Query and result are replaced together, even when nothing matched: a longer query then has
    // nothing left to scan.
    lastQuery_ = q;
    lastResult_ = result;
    return result;
}

// --- DosReplaceOnType -------------------------------------------------------

DosReplaceOnType::DosReplaceOnType(QLineEdit* line)
    : QObject(line)
    , line_(line)
{
    line->installEventFilter(this);
}

// Only prepares the line and lets the key go on to it. Armed over "123", typing 4 selects the old
// text, which the key then replaces with "4"; typing 5 next gives "45", since the first character
// disarmed it.
bool DosReplaceOnType::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != line_ || event->type() != QEvent::KeyPress || !armed_)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        armed_ = false;
        break;
    default: {
        const QString text = key->text();
        // Keys without printable text, such as Enter, and shortcuts held with Ctrl, Alt or Meta
        // leave it armed.
        const bool typed = !text.isEmpty() && text.at(0).isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typed) {
            armed_ = false;
            // Cleared as an edit, so that the owner hears of the change the
            // way it hears of any key typed.
            line_->selectAll();
        }
        break;
    }
    }
    return QObject::eventFilter(watched, event);
}

// --- DosSearchBar ----------------------------------------------------------

namespace {
constexpr int kTextSize = 14;
}

DosSearchBar::DosSearchBar(QWidget* parent)
    : QWidget(parent)
    , field_(new QLineEdit(this))
    , prompt_(
          new DosLabel(QStringLiteral("RECH> "), DosTheme::text(DosTheme::foreground, kTextSize, QFont::Bold), this))
    , clear_(new DosLabel(QStringLiteral("[X]"), DosTheme::text(DosTheme::foreground, 12), this))
    , arrow_(new DosLabel(QStringLiteral("  ↓"), DosTheme::text(DosTheme::foreground, 11), this))
    , replace_(nullptr)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the bar lands in the field, where the caret is.
    setFocusProxy(field_);

    // The search line is a type-ahead filter: the screen still gets F-keys
    // and Escape typed in it (see DosScreen).
    field_->setProperty("dosTypeAhead", true);
    field_->setFrame(false);
    field_->setFont(DosTheme::font(kTextSize));
    field_->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: %1;"
                       " selection-background-color: %2; selection-color: %1; }")
            .arg(DosTheme::css(DosTheme::foreground), DosTheme::css(DosTheme::highlight.lighter(160))));
    QPalette pal = field_->palette();
    pal.setColor(QPalette::PlaceholderText, DosTheme::dimText);
    pal.setColor(QPalette::Text, DosTheme::foreground);
    field_->setPalette(pal);
    field_->installEventFilter(this);
    // Installed after the bar's own filter, so it sees each key first.
    replace_ = new DosReplaceOnType(field_);

    clear_->setCursor(Qt::PointingHandCursor);
    clear_->installEventFilter(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(0);
    layout->addWidget(prompt_);
    layout->addWidget(field_, 1);
    layout->addWidget(clear_);
    layout->addWidget(arrow_);

    // Emitted for the user's edits only, unlike textChanged below, which also follows setText. The
    // callback is copied before it is called, so it may replace onChanged_ while it runs.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        refresh();
        if (onChanged_) {
            auto report = onChanged_;
            report(text);
        }
    });
    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    refresh();
}

void DosSearchBar::setHint(const QString& hint)
{
    field_->setPlaceholderText(hint);
}

QString DosSearchBar::hint() const
{
    return field_->placeholderText();
}

QString DosSearchBar::query() const
{
    return field_->text();
}

void DosSearchBar::setQuery(const QString& text)
{
    field_->setText(text);
}

// Clearing by program does not count as an edit, so the callback has to be called here. It is
// called even when the field was already empty.
void DosSearchBar::clearQuery()
{
    field_->clear();
    if (onChanged_) {
        auto report = onChanged_;
        report(QString());
    }
}

bool DosSearchBar::clearButtonShown() const
{
    // Reads the label's own hidden flag: isVisible would also answer false whenever the bar itself
    // is not on screen.
    return !clear_->isHidden();
}

void DosSearchBar::focusSearch()
{
    field_->setFocus(Qt::OtherFocusReason);
}

bool DosSearchBar::isFocused() const
{
    return field_->hasFocus() || hasFocus();
}

QSize DosSearchBar::sizeHint() const
{
    // The 12 is the layout's top and bottom margins, 6 each: a tallest child of 20 gives a bar of
    // 32.
    const int h = qMax(field_->sizeHint().height(), prompt_->sizeHint().height()) + 12;
    return QSize(400, h);
}

void DosSearchBar::refresh()
{
    const bool focused = isFocused();
    // Tests the raw text, so a query of spaces can still be cleared although it filters nothing.
    clear_->setVisible(!field_->text().isEmpty());
    const QColor minor = focused ? DosTheme::foreground : DosTheme::dimText;
    clear_->setTextStyle(clear_->textStyle().withColor(minor));
    arrow_->setTextStyle(arrow_->textStyle().withColor(minor));
    update();
}

void DosSearchBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool focused = isFocused();
    const int border = focused ? 2 : 1;
    p.fillRect(rect(), focused ? DosTheme::accent : DosTheme::foreground);
    // The border is what this smaller fill leaves of the first one: 2 pixels on each side with
    // focus, 1 without.
    p.fillRect(rect().adjusted(border, border, -border, -border), focused ? DosTheme::highlight : DosTheme::panel);
}

bool DosSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The bar's colours depend on the field's focus, so the bar must be repainted when the
            // field gains or loses it.
            refresh();
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Down leaves the line for the table, held down or not.
            if (key->key() == Qt::Key_Down) {
                if (onMoveDown_) {
                    auto action = onMoveDown_;
                    action();
                }
                // Down is consumed even when no handler is set, so the field never receives it.
                return true;
            }
            if (DosKeys::isEnter(key) && onEnter_) {
                // An Enter that isPress rejects is swallowed here, so it neither runs the handler
                // nor travels on to the screen.
                if (!DosKeys::isPress(key))
                    return true;
                auto action = onEnter_;
                // When the handler answers false, the key continues to the field as if no handler
                // were set.
                if (action(field_->text()))
                    return true;
            }
            break;
        }
        default:
            break;
        }
    } else if (watched == clear_ && event->type() == QEvent::MouseButtonPress) {
        clearQuery();
        // Puts the caret back in the field, so that typing can go on after the click.
        field_->setFocus(Qt::MouseFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DosSearchBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down && DosKeys::isPress(event) && hasFocus()) {
        if (onMoveDown_) {
            auto action = onMoveDown_;
            action();
        }
        return;
    }
    // Keys the field ignored arrive here; ignoring them again lets them climb to the enclosing
    // DosScreen.
    event->ignore();
}

void DosSearchBar::mousePressEvent(QMouseEvent*)
{
    field_->setFocus(Qt::MouseFocusReason);
}
