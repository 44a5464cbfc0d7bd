#pragma once

#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QStringMatcher>
#include <QWidget>
#include <functional>
#include <optional>

class DosLabel;

// The one search rule of every list screen: the query is trimmed and
// lowered; empty matches everything; otherwise a record matches when one of
// its present fields, lowered, contains the whole query. No word splitting,
// no accent folding.
bool dosMatchesQuery(const QString& query, const QList<std::optional<QString>>& fields);
bool dosMatchesQuery(const QString& query, const QStringList& fields);

// The same rule over a list of records whose fields are lowered once when the
// list is loaded, so that each keystroke only scans.
class DosSearchIndex {
public:
    DosSearchIndex() = default;
    explicit DosSearchIndex(const QList<QStringList>& records);

    void load(const QList<QStringList>& records);
    int size() const { return int(keys_.size()); }
    // Indices of the matching records, in order.
    QList<int> filter(const QString& query) const;

private:
    QStringList keys_; // the lowered fields of a record joined by U+0000
    // Narrowing a query only rescans what the last one matched.
    mutable QString lastQuery_;
    mutable QList<int> lastResult_;
};

// Makes a line edit forget its text on the next character typed, once armed:
// a barcode scanner types the next code after the last one was taken, and
// that code must replace it rather than be appended. Moving the caret or
// deleting a character disarms it (the user is editing the text).
class DosReplaceOnType : public QObject {
    Q_OBJECT
public:
    explicit DosReplaceOnType(QLineEdit* line);

    void arm() { armed_ = true; }
    void disarm() { armed_ = false; }
    bool armed() const { return armed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* line_;
    bool armed_ = false;
};

// The search line of a list screen: "RECH> ", the query, "[X]" while the
// query is not empty, and "  ↓". A type-ahead filter: it holds the focus when
// the list opens, typing goes straight into it, Down moves into the table,
// and function keys and Escape pass on to the screen.
class DosSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit DosSearchBar(QWidget* parent = nullptr);

    void setHint(const QString& hint);
    QString hint() const;
    // Called with the whole new text on every change typed or cleared.
    void setOnChanged(std::function<void(const QString&)> f) { onChanged_ = std::move(f); }
    void setOnMoveDown(std::function<void()> f) { onMoveDown_ = std::move(f); }
    // Enter typed in the line, with its text: true when the owner acted on
    // it (a scanned code found), otherwise the key goes on to the screen.
    void setOnEnter(std::function<bool(const QString&)> f) { onEnter_ = std::move(f); }
    // The next character typed replaces the whole query (see DosReplaceOnType).
    void replaceOnNextType() { replace_->arm(); }
    bool replacesOnNextType() const { return replace_->armed(); }

    QString query() const;
    // Sets the text without calling onChanged (the owner already knows it).
    void setQuery(const QString& text);
    // Empties the query and calls onChanged with the empty text (the "[X]").
    void clearQuery();
    bool clearButtonShown() const;

    // Gives the search line the keyboard focus.
    void focusSearch();
    bool isFocused() const; // the bar or its field holds the focus
    QLineEdit* field() const { return field_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();

    QLineEdit* field_;
    DosLabel* prompt_;
    DosLabel* clear_;
    DosLabel* arrow_;
    std::function<void(const QString&)> onChanged_;
    std::function<void()> onMoveDown_;
    std::function<bool(const QString&)> onEnter_;
    DosReplaceOnType* replace_;
};
