#pragma once

#include <QPointer>
#include <QWidget>

#include "components/dos_menu_bar.h"

class DosLabel;
class QVBoxLayout;

// The header band of a screen: the fixed "╔══ TAVLO ══…╗" frame line, the
// optional menu bar, the upper-cased title and the optional subtitle.
class Header : public QWidget {
    Q_OBJECT
public:
    // The frame line, 73 characters whatever the window width.
    static QString frameLine();

    explicit Header(const QString& title, const QString& subtitle = QString(), DosMenuBar* menuBar = nullptr,
        QWidget* parent = nullptr);

    QString title() const; // as shown (upper case)
    QString subtitle() const;
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    DosMenuBar* menuBar() const { return menuBar_; }
    void setMenuBar(DosMenuBar* bar);

    DosLabel* titleLabel() const { return title_; }
    DosLabel* subtitleLabel() const { return subtitle_; }
    DosLabel* frameLabel() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTitleGap();

    QVBoxLayout* layout_;
    DosLabel* frame_;
    DosLabel* title_;
    DosLabel* subtitle_;
    QPointer<DosMenuBar> menuBar_;
    QWidget* titleGap_;
};
