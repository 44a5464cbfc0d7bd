#pragma once

#include <QList>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class BlinkingCursor;
class DosLabel;
class DosScreen;
class QVBoxLayout;

// The first screen of every run: sixteen boot lines typed one every 120 ms,
// then a blinking cursor. Once every line is shown, a key decides where to
// go (nextScreen): the first-run screen without a database, else the
// first-administrator screen or the login screen.
class BootScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int tickMs = 120;
    static const QStringList& bootLines();
    // Shown under the lines while a first start after an update builds the
    // base's new indexes.
    static const QString preparingLine;

    explicit BootScreen(QWidget* parent = nullptr);

    // Opens the store in use and gives the screen that follows: on the
    // local file, the first-run screen when there is no file yet; on a
    // server, whose opening runs off the interface thread, the first-run
    // screen telling why when it refuses (unreachable, access denied, not a
    // TAVLO base, newer version). Otherwise the login screen, or the
    // first-administrator screen for a base without administrator.
    // `building` is told before a file's long first-open building. Throws
    // what opening the file throws.
    static QWidget* nextScreen(const std::function<void()>& building = {});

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
