#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>

class DosOverlay;

// The about box: logo, product name, the about panel and the contact lines,
// modal over the current screen. Enter, keypad Enter and Escape close it.
// The contact lines are (label, value) pairs given by the caller; a line
// whose value is blank is left out.
//   TavloAboutDialog::show(this, { { "Société", "QUINCAILLERIE DUPONT" } });
class TavloAboutDialog {
public:
    using Lines = QList<QPair<QString, QString>>;

    TavloAboutDialog() = delete;

    // Shows the box and returns when it is closed.
    static void show(QWidget* context, const Lines& contact = {});
    // Shows the box and returns at once (screenshots, tests).
    static DosOverlay* open(QWidget* context, const Lines& contact = {});

    // Tests: load the logo from this resource path instead of ":/logo.png"
    // (an empty text restores it; a missing file shows the lettered square).
    static void setLogoPathForTests(const QString& path);
};

// The content of the about box (exposed for tests).
class AboutBox : public QWidget {
    Q_OBJECT
public:
    explicit AboutBox(const TavloAboutDialog::Lines& contact = {}, QWidget* parent = nullptr);
    bool showsLogoImage() const { return hasImage_; }
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool hasImage_ = false;
    std::function<void()> onClose_;
};
