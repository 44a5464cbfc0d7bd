#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// The text-mode palette and text styles. Screens name a role
// (DosTheme::highlight), never a colour value. Sizes are device-independent
// pixels.
class DosTheme {
public:
    DosTheme() = delete;

    // Palette roles.
    static inline const QColor background { 0x00, 0x00, 0x33 };
    static inline const QColor panel { 0x00, 0x00, 0x66 };
    static inline const QColor statusPanel { 0x00, 0x00, 0x55 };
    static inline const QColor highlight { 0x00, 0x00, 0xAA };
    static inline const QColor foreground { 0xFF, 0xFF, 0xFF };
    static inline const QColor dimText { 0xCC, 0xCC, 0xCC };
    static inline const QColor accent { 0xFF, 0xFF, 0x66 };
    static inline const QColor errorColor { 0xFF, 0x66, 0x66 };
    static inline const QColor overlay { 0, 0, 0, 138 };

    static inline const QString fontFamily = QStringLiteral("Courier New");
    // Every line of text is 1.2 times its font size high.
    static constexpr double lineHeightFactor = 1.2;

    // A text style: colour, pixel size, weight.
    struct TextStyle {
        QColor color = DosTheme::foreground;
        int size = 16;
        QFont::Weight weight = QFont::Normal;

        QFont font() const;
        // Height of one line of this style (1.2 times the size, rounded up).
        int lineHeight() const;
        bool bold() const { return weight >= QFont::DemiBold; }
        TextStyle withColor(const QColor& c) const;
        TextStyle bolded() const;
        // Sets the widget's font and its text colour roles.
        void applyTo(QWidget* widget) const;
    };

    static TextStyle text(const QColor& color = foreground, int size = 16, QFont::Weight weight = QFont::Normal);
    static TextStyle dim(int size = 14);
    static TextStyle title(int size);

    // The fixed-pitch font at a pixel size.
    static QFont font(int pixelSize, bool bold = false);
    // "#rrggbb" or "rgba(...)" for style sheets.
    static QString css(const QColor& color);
};
