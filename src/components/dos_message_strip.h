#pragma once

#include <QWidget>

class DosLabel;

// A transient message strip along the bottom of the window, on the panel
// colour, removed after a while (2 seconds by default). A new message
// replaces the one still shown.
class DosMessageStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultDurationMs = 2000;

    static DosMessageStrip* show(QWidget* context, const QString& text, int durationMs = defaultDurationMs);
    // The strip currently shown over this widget's window, if any.
    static DosMessageStrip* current(QWidget* context);

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DosMessageStrip(QWidget* window, const QString& text);
    void place();

    DosLabel* label_;
};
