#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class DosLabel;
class DosOverlay;

// A modal list of paths (the removable drives): Up/Down move the selection
// (no wrap), Enter returns the selected path, Escape returns none.
class PathPickDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxWidth = 520;

    // Shows the list over the window of `context` and returns when closed.
    static std::optional<QString> pick(QWidget* context, const QString& title, const QStringList& paths);
    // Shows it and returns at once; `done` gets the answer (screenshots, tests).
    static DosOverlay* open(QWidget* context, const QString& title, const QStringList& paths,
        std::function<void(std::optional<QString>)> done = {});

    PathPickDialog(const QString& title, const QStringList& paths, QWidget* parent = nullptr);

    int selectedIndex() const { return selected_; }
    QStringList paths() const { return paths_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void select(int index);
    void finish(std::optional<QString> answer);

    QStringList paths_;
    QList<DosLabel*> lines_;
    int selected_ = 0;
};
