/*
 * Measures and paints plain text itself, with the font and line height of its style, instead of
 * using QLabel's own drawing. shownLines turns the text into display lines for both heightForWidth
 * and paintEvent, so the height reserved matches what is drawn. Wrapping happens there, while
 * cutting a line to the label's width with setElide happens only at painting.
 */
#include "components/dos_label.h"

#include <QPainter>

namespace {

// Greedy word wrap on blanks; a word wider than the line is cut by characters.
QStringList wrapLine(const QString& line, const QFontMetrics& fm, int width)
{
    // A line that fits, or a width of zero or less, comes back whole, so the loops below work with
    // a positive width.
    if (width <= 0 || fm.horizontalAdvance(line) <= width)
        return { line };
    QStringList out;
    QString current;
    const QStringList words = line.split(QLatin1Char(' '));
    for (int i = 0; i < words.size(); ++i) {
        QString word = words[i];
        const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (fm.horizontalAdvance(candidate) <= width) {
            current = candidate;
            continue;
        }
        if (!current.isEmpty())
            out << current;
        current.clear();
        // With room for 4 equal characters, "ab cdefghij" gives "ab", then "cdef" cut from the
        // long word, then "ghij". Each cut takes at least one character, so the loop ends even
        // when a single character is wider than the line.
        while (fm.horizontalAdvance(word) > width && word.size() > 1) {
            int n = word.size() - 1;
            while (n > 1 && fm.horizontalAdvance(word.left(n)) > width)
                --n;
            out << word.left(n);
            word = word.mid(n);
        }
        current = word;
    }
    out << current;
    return out;
}

} // namespace

DosLabel::DosLabel(const QString& text, const DosTheme::TextStyle& style, QWidget* parent)
    : QLabel(text, parent)
    , style_(style)
{
    style_.applyTo(this);
    setTextFormat(Qt::PlainText);
}

// The font and line height feed the size hints, so the layout must be told as well as the painter.
void DosLabel::setTextStyle(const DosTheme::TextStyle& style)
{
    style_ = style;
    style_.applyTo(this);
    updateGeometry();
    update();
}

void DosLabel::setElide(bool elide)
{
    elide_ = elide;
    updateGeometry();
    update();
}

void DosLabel::setMaxLinesPerParagraph(int lines)
{
    // Zero means no limit, and negative values become zero.
    maxLinesPerParagraph_ = qMax(0, lines);
    updateGeometry();
    update();
}

void DosLabel::setFill(const QColor& color)
{
    fill_ = color;
    update();
}

// The width matters only with word wrap on; otherwise the lines are just those separated by line
// breaks in the text.
QStringList DosLabel::shownLines(int width) const
{
    const QStringList raw = text().split(QLatin1Char('\n'));
    if (!wordWrap())
        return raw;
    const QFontMetrics fm(style_.font());
    QStringList out;
    for (const QString& line : raw) {
        QStringList wrapped = wrapLine(line, fm, width);
        if (maxLinesPerParagraph_ > 0 && wrapped.size() > maxLinesPerParagraph_) {
            // The last line kept says that the paragraph goes on.
            const int keep = maxLinesPerParagraph_;
            const QString rest = wrapped.mid(keep - 1).join(QLatin1Char(' '));
            wrapped = wrapped.mid(0, keep - 1);
            QString last = fm.elidedText(rest, Qt::ElideRight, width);
            // If the joined rest fits the width, elidedText adds no mark, so one is appended to
            // show the cut.
            if (!last.endsWith(QChar(0x2026)))
                last = fm.elidedText(rest + QStringLiteral(" \u2026\u2026"), Qt::ElideRight, width);
            wrapped << last;
        }
        out << wrapped;
    }
    return out;
}

QSize DosLabel::sizeHint() const
{
    const QFontMetrics fm(style_.font());
    int w = 0;
    const QStringList lines = text().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        w = qMax(w, fm.horizontalAdvance(line));
    const QMargins m = contentsMargins();
    // A longest line of 700 pixels gives a width of 480 and the height of the text wrapped to
    // that. Margins are added before the call because heightForWidth takes them off again.
    if (wordWrap()) {
        // Wrapped text prefers a readable width; its height follows the width.
        w = qMin(w, 480);
        return QSize(w + m.left() + m.right(), heightForWidth(w + m.left() + m.right()));
    }
    return QSize(w + m.left() + m.right(), int(lines.size()) * style_.lineHeight() + m.top() + m.bottom());
}

QSize DosLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    // Text that can be elided or wrapped may shrink to 8 pixels plus margins; other text needs its
    // full size.
    if (elide_ || wordWrap()) {
        const int lines = elide_ ? int(text().split(QLatin1Char('\n')).size()) : 1;
        return QSize(m.left() + m.right() + 8, lines * style_.lineHeight() + m.top() + m.bottom());
    }
    return sizeHint();
}

bool DosLabel::hasHeightForWidth() const
{
    return wordWrap();
}

int DosLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    return int(shownLines(inner).size()) * style_.lineHeight() + m.top() + m.bottom();
}

void DosLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (fill_.isValid())
        p.fillRect(rect(), fill_);
    const QRect area = contentsRect();
    const QFont font = style_.font();
    p.setFont(font);
    p.setPen(style_.color);
    const QFontMetrics fm(font);
    const int lh = style_.lineHeight();
    const QStringList lines = shownLines(area.width());
    const int total = int(lines.size()) * lh;
    int y = area.top();
    // Text taller than the area gives a negative offset and sticks out equally above and below.
    if (alignment() & Qt::AlignVCenter)
        y += (area.height() - total) / 2;
    else if (alignment() & Qt::AlignBottom)
        y += area.height() - total;
    for (const QString& raw : lines) {
        const QString line = elide_ ? fm.elidedText(raw, Qt::ElideRight, area.width()) : raw;
        const int w = fm.horizontalAdvance(line);
        int x = area.left();
        if (alignment() & Qt::AlignRight)
            x = area.right() + 1 - w;
        else if (alignment() & Qt::AlignHCenter)
            x = area.left() + (area.width() - w) / 2;
        // Centres the font in its line: for a line height of 20, a font height of 16 and an ascent
        // of 12, the baseline is y + 2 + 12.
        const int baseline = y + (lh - fm.height()) / 2 + fm.ascent();
        p.drawText(x, baseline, line);
        y += lh;
    }
}
