#include "theme/dos_theme.h"
#include <QWidget>
#include <QPalette>
#include <cmath>

QFont DosTheme::TextStyle::font() const
{
    QFont f = DosTheme::font(size, false);
    f.setWeight(weight);
    return f;
}
int DosTheme::TextStyle::lineHeight() const
{
    return int(std::ceil(size * DosTheme::lineHeightFactor));
}
DosTheme::TextStyle DosTheme::TextStyle::withColor(const QColor& c) const
{
    TextStyle s = *this;
    s.color = c;
    return s;
}
DosTheme::TextStyle DosTheme::TextStyle::bolded() const
{
    TextStyle s = *this;
    s.weight = QFont::Bold;
    return s;
}
void DosTheme::TextStyle::applyTo(QWidget* w) const
{
    w->setFont(font());
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}
DosTheme::TextStyle DosTheme::text(const QColor& color, int size, QFont::Weight weight)
{
    return TextStyle { color, size, weight };
}
DosTheme::TextStyle DosTheme::dim(int size)
{
    return text(dimText, size);
}
DosTheme::TextStyle DosTheme::title(int size)
{
    return text(foreground, size, QFont::Bold);
}
QFont DosTheme::font(int pixelSize, bool bold)
{
    QFont f(fontFamily);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}
QString DosTheme::css(const QColor& c)
{
    return c.alpha() == 255
        ? c.name()
        : QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
