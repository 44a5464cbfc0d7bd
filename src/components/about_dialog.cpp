/*
 * Builds the about box and runs it as the content of a DosOverlay. The blocking call goes through
 * the non-blocking one, which creates overlay and box, ties the box's close callback to the
 * overlay and opens it; the blocking call then waits in exec. The box lays itself out once, in its
 * constructor, from the contact lines, and loads the logo at that moment from a path shared by the
 * whole file. After that it only paints its frame and waits for a closing key.
 */
#include "components/about_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_overlay.h"
#include "theme/dos_theme.h"

namespace {

constexpr int kWidth = 560;
constexpr int kFrame = 2;
constexpr int kPadding = 20;
constexpr int kLogoSize = 72;
const QString kProductName = QStringLiteral("TAVLO");

// Returned by reference to a function-local static, so the test setter and LogoTile work on the
// same string.
QString& logoPath()
{
    static QString path = QStringLiteral(":/logo.png");
    return path;
}

// The logo image, or a square on the panel colour with the product's first
// letter when the image cannot be loaded.
class LogoTile : public QWidget {
public:
    explicit LogoTile(QWidget* parent)
        : QWidget(parent)
        , image_(logoPath())
    {
        setFixedSize(kLogoSize, kLogoSize);
    }
    // A failed load leaves a null image; this one test both selects the lettered square in
    // paintEvent and feeds hasImage_ of AboutBox.
    bool hasImage() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (hasImage()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Fits the image in the tile without distortion, then centres it: a 200 x 100 image
            // becomes 72 x 36 and is drawn at x 0, y 18.
            const QSize s = image_.size().scaled(size(), Qt::KeepAspectRatio);
            const QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
            p.drawImage(target, image_);
            return;
        }
        p.fillRect(rect(), DosTheme::panel);
        const DosTheme::TextStyle style = DosTheme::title(28);
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(rect(), Qt::AlignCenter, kProductName.left(1));
    }

private:
    QImage image_;
};

// A framed panel on the panel colour.
class NoticePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), DosTheme::panel);
        p.setPen(QPen(DosTheme::foreground, 1));
        // A pen 1 wide draws the right and bottom edges one pixel past the rectangle, so without
        // the adjustment they would fall outside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

class Rule : public QWidget {
public:
    explicit Rule(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), DosTheme::foreground); }
};

} // namespace

// --- TavloAboutDialog ------------------------------------------------------

void TavloAboutDialog::setLogoPathForTests(const QString& path)
{
    // Affects only boxes built afterwards, since LogoTile loads its image in its constructor.
    logoPath() = path.isEmpty() ? QStringLiteral(":/logo.png") : path;
}

DosOverlay* TavloAboutDialog::open(QWidget* context, const Lines& contact)
{
    auto* overlay = new DosOverlay(context);
    auto* box = new AboutBox(contact);
    overlay->setContent(box);
    // The callback holds a guarded pointer, so a box that outlives its overlay closes nothing
    // instead of using a dead pointer.
    QPointer<DosOverlay> layer(overlay);
    box->setOnClose([layer] {
        if (layer)
            layer->close();
    });
    overlay->open();
    return overlay;
}

void TavloAboutDialog::show(QWidget* context, const Lines& contact)
{
    open(context, contact)->exec();
}

// --- AboutBox --------------------------------------------------------------

AboutBox::AboutBox(const TavloAboutDialog::Lines& contact, QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    // The frame width is part of the margin, so no child covers the border drawn by paintEvent.
    // 560 less 22 on each side leaves 516 for the content.
    layout->setContentsMargins(kFrame + kPadding, kFrame + kPadding, kFrame + kPadding, kFrame + kPadding);
    layout->setSpacing(0);

    // Logo, name and tagline.
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* logo = new LogoTile(this);
    // Copied now, so showsLogoImage can answer before anything has been painted.
    hasImage_ = logo->hasImage();
    top->addWidget(logo, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(new DosLabel(kProductName, DosTheme::title(26), this));
    names->addWidget(new DosLabel(QStringLiteral("Gestion de stock professionnelle"), DosTheme::dim(), this));
    names->addStretch(1);
    top->addLayout(names, 1);
    layout->addLayout(top);

    layout->addSpacing(12);
    layout->addWidget(new Rule(this));
    layout->addSpacing(16);
    layout->addWidget(new DosLabel(QStringLiteral("À PROPOS"), DosTheme::text().bolded(), this));
    layout->addSpacing(12);

    // The notice panel: what the program is for and how its data is kept.
    auto* panel = new NoticePanel(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(12, 12, 12, 12);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(new DosLabel(QStringLiteral("CONDITIONS D'UTILISATION"), DosTheme::text().bolded(), panel));
    panelLayout->addSpacing(8);
    const QStringList notice {
        QStringLiteral("Logiciel de gestion de stock, usage interne."),
        QStringLiteral("Données conservées localement sur ce poste."),
        QStringLiteral("Pensez à sauvegarder régulièrement."),
    };
    for (const QString& line : notice) {
        auto* label = new DosLabel(line, DosTheme::text(), panel);
        label->setWordWrap(true);
        panelLayout->addWidget(label);
        panelLayout->addSpacing(4);
    }
    layout->addWidget(panel);
    layout->addSpacing(16);

    for (const auto& [label, rawValue] : contact) {
        // Trims the value and turns inner runs of whitespace, line breaks included, into one
        // space, so it fits a single row. A value made only of blanks becomes empty and its row is
        // skipped.
        const QString value = rawValue.simplified();
        if (value.isEmpty())
            continue;
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        auto* name = new DosLabel(label + QLatin1Char(':'), DosTheme::dim(), this);
        // The same width on every row lines the values up in one column; each value gets the
        // remaining 366 pixels and is elided beyond that.
        name->setFixedWidth(150);
        row->addWidget(name);
        auto* shown = new DosLabel(value, DosTheme::text().bolded(), this);
        shown->setElide(true);
        row->addWidget(shown, 1);
        layout->addLayout(row);
        layout->addSpacing(8);
    }

    layout->addSpacing(16);
    auto* ok = new DosLabel(QStringLiteral("OK [ENTRÉE]"), DosTheme::text().bolded(), this);
    ok->setFill(DosTheme::highlight);
    ok->setContentsMargins(10, 4, 10, 4);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

void AboutBox::keyPressEvent(QKeyEvent* event)
{
    // Accepted before any test, so keys the box ignores do not travel on to its parent widgets
    // either.
    event->accept();
    if (!DosKeys::isPress(event))
        return;
    if (DosKeys::isEnter(event) || event->key() == Qt::Key_Escape) {
        if (onClose_) {
            // Runs a copy, so the callable stays alive even if the call replaces onClose_ or
            // destroys the box.
            auto action = onClose_;
            action();
        }
    }
}

void AboutBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DosTheme::background);
    p.fillRect(QRect(0, 0, width(), kFrame), DosTheme::foreground);
    p.fillRect(QRect(0, height() - kFrame, width(), kFrame), DosTheme::foreground);
    p.fillRect(QRect(0, 0, kFrame, height()), DosTheme::foreground);
    p.fillRect(QRect(width() - kFrame, 0, kFrame, height()), DosTheme::foreground);
}

void AboutBox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}
