#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

class DosOverlay;

// The about box: logo, product name, the about panel and the contact lines,
// modal over the current screen. Enter, keypad Enter and Escape close it.
class TavloAboutDialog {
public:
    TavloAboutDialog() = delete;

    // Shows the box and returns when it is closed.
    static void show(QWidget* context);
    // Shows the box and returns at once (screenshots, tests).
    static DosOverlay* open(QWidget* context);

    // Values of the contact lines; change them here.
    static QString developer();
    static QString phone();
    static QString website();

    // Tests: load the logo from this resource path instead of ":/logo.png"
    // (an empty text restores it; a missing file shows the lettered square).
    static void setLogoPathForTests(const QString& path);
};

// The content of the about box (exposed for tests).
class AboutBox : public QWidget {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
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
