#pragma once

#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class DosForm;
class DosLabel;
class DosOverlay;

// The modal form for the Google Drive OAuth client: "CLIENT ID" and the
// masked "CLIENT SECRET", both required. F10 (or Enter on the last field)
// closes it with both trimmed values only when neither is blank; Escape
// closes it with none.
class OAuthConfigSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxWidth = 640;
    static constexpr int maxHeight = 480;
    static inline const QString fieldId = QStringLiteral("CLIENT ID");
    static inline const QString fieldSecret = QStringLiteral("CLIENT SECRET");

    // The backup screen's sheet.
    static std::optional<QMap<QString, QString>> ask(QWidget* context);
    static DosOverlay* open(QWidget* context, std::function<void(std::optional<QMap<QString, QString>>)> done = {});

    explicit OAuthConfigSheet(QWidget* parent = nullptr);

    DosForm* form() const { return form_; }
    QString hint() const;

protected:
    OAuthConfigSheet(const QString& hint, QWidget* parent);
    static std::optional<QMap<QString, QString>> runModal(QWidget* context, OAuthConfigSheet* sheet);
    static DosOverlay* openModal(
        QWidget* context, OAuthConfigSheet* sheet, std::function<void(std::optional<QMap<QString, QString>>)> done);
    void paintEvent(QPaintEvent* event) override;

private:
    void finish(const QVariant& result);

    DosLabel* hint_;
    DosForm* form_;
};

// The first-run screen's form: the same, with its own hint.
class OAuthConfigDialog : public OAuthConfigSheet {
    Q_OBJECT
public:
    static std::optional<QMap<QString, QString>> ask(QWidget* context);
    static DosOverlay* open(QWidget* context, std::function<void(std::optional<QMap<QString, QString>>)> done = {});

    explicit OAuthConfigDialog(QWidget* parent = nullptr);
};
