#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class DosMenuBar;
class DosStatusBar;
class Header;
class QKeyEvent;
class QVBoxLayout;

// The full-window frame of a screen: header band, body, status band.
//
// Screens are QWidgets whose outermost child is a DosScreen. Keys the
// focused element ignores travel up to the DosScreen, which hands them to
// onKey when captureKeys is set, except while a text field holds the caret
// (typing never triggers shortcuts). The type-ahead search line of a
// searchable table is the one exception: F-keys and Escape typed there still
// reach onKey.
class DosScreen : public QWidget {
    Q_OBJECT
public:
    // Answers true when the key was handled.
    using KeyHandler = std::function<bool(QKeyEvent*)>;

    struct Params {
        QString title;
        QString subtitle; // may hold line feeds
        QWidget* body = nullptr;
        QStringList statusLines;
        KeyHandler onKey;
        bool captureKeys = false;
        DosMenuBar* menuBar = nullptr;
    };

    explicit DosScreen(QWidget* parent = nullptr);
    explicit DosScreen(const Params& params, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setBody(QWidget* body); // takes ownership, replaces the old body
    void setStatusLines(const QStringList& lines);
    void setOnKey(KeyHandler onKey);
    void setCaptureKeys(bool capture);
    void setMenuBar(DosMenuBar* bar);

    QString title() const;
    QString subtitle() const;
    QWidget* body() const { return body_; }
    Header* header() const { return header_; }
    DosStatusBar* statusBar() const { return statusBar_; }
    bool capturesKeys() const { return captureKeys_ && bool(onKey_); }

    // The DosScreen that contains this widget (or is it), if any.
    static DosScreen* of(QWidget* widget);

    // Routes one key event through the screen's handler exactly as the frame
    // does for keys that reach it; answers whether it was handled.
    bool routeKey(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
    Header* header_;
    QPointer<QWidget> body_;
    DosStatusBar* statusBar_;
    KeyHandler onKey_;
    bool captureKeys_ = false;
    bool shownOnce_ = false;
};
