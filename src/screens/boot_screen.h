#pragma once

#include <QList>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class BlinkingCursor;
class DosLabel;
class DosScreen;
class QVBoxLayout;

// The first screen of every run: sixteen boot lines typed one every 120 ms,
// then a blinking cursor. Once every line is shown, a key decides where to
// go: the first-run screen without a database, else the first-administrator
// screen or the login screen.
class BootScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int tickMs = 120;
    static const QStringList& bootLines();
    // Shown under the lines while a first start after an update builds the
    // base's new indexes.
    static const QString preparingLine;

    explicit BootScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    int shownLineCount() const { return next_; }
    bool allLinesShown() const { return next_ >= bootLines().size(); }
    bool isTyping() const { return timer_.isActive(); }
    bool hasCursor() const { return cursor_ != nullptr; }
    bool showsPreparingLine() const { return preparing_ != nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void tick();
    // Decides the next screen and replaces this one with it.
    void route();
    void showPreparingLine();

    DosScreen* frame_;
    QVBoxLayout* lines_;
    BlinkingCursor* cursor_ = nullptr;
    DosLabel* preparing_ = nullptr;
    QTimer timer_;
    int next_ = 0;
    bool routing_ = false;
};
