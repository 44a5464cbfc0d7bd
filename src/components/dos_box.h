#pragma once

#include <QWidget>

class DosLabel;
class QVBoxLayout;

// A framed box: white border 1 wide on the background, a title strip with a
// rule under it, and the content inside an inner spacing (12 by default).
class DosBox : public QWidget {
    Q_OBJECT
public:
    explicit DosBox(
        const QString& title, QWidget* child = nullptr, bool expand = false, int inset = 12, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    QWidget* child() const { return child_; }
    void setChild(QWidget* child); // takes ownership
    bool expands() const { return expand_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* inner_;
    DosLabel* title_;
    QWidget* strip_;
    QWidget* child_ = nullptr;
    bool expand_;
};
