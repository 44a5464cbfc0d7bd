#pragma once

#include <QStringList>
#include <QWidget>

class QVBoxLayout;
class DosLabel;

// The status band at the bottom of a screen: the fixed "╚══…╝" frame line
// and the screen's help lines.
class DosStatusBar : public QWidget {
    Q_OBJECT
public:
    // The frame line, 74 characters whatever the window width.
    static QString frameLine();

    explicit DosStatusBar(const QStringList& lines = {}, QWidget* parent = nullptr);

    QStringList lines() const { return lines_; }
    void setLines(const QStringList& lines);
    DosLabel* frameLabel() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
    DosLabel* frame_;
    QList<DosLabel*> lineLabels_;
    QStringList lines_;
};
