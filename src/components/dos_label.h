#pragma once

#include <QLabel>

#include "theme/dos_theme.h"

// A plain text line (or several, split on line feeds) in one DosTheme style,
// drawn with the kit's 1.2 line height. Long lines can be cut with "…" or,
// with QLabel's word wrap on, wrapped at blanks.
class DosLabel : public QLabel {
    Q_OBJECT
public:
    explicit DosLabel(const QString& text = QString(), const DosTheme::TextStyle& style = DosTheme::text(),
        QWidget* parent = nullptr);

    const DosTheme::TextStyle& textStyle() const { return style_; }
    void setTextStyle(const DosTheme::TextStyle& style);

    // Cut lines that do not fit with an ellipsis instead of widening.
    void setElide(bool elide);
    // With word wrap: each paragraph (text between line feeds) takes at most
    // this many lines, the last one cut with "…" (0: no limit).
    void setMaxLinesPerParagraph(int lines);
    // Optional fill behind the text (none by default).
    void setFill(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // The lines as drawn at this inner width (split on line feeds, then
    // wrapped when word wrap is on).
    QStringList shownLines(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DosTheme::TextStyle style_;
    bool elide_ = false;
    int maxLinesPerParagraph_ = 0;
    QColor fill_;
};
