#pragma once

#include <QMap>
#include <QWidget>
#include <optional>

#include "models/company_profile.h"
#include "screens/common/busy_runner.h"

class DosBox;
class DosForm;
class DosLabel;
class DosMenu;
class DosScreen;
class QKeyEvent;
class QLabel;

// The administrator's company profile: the logo (F2 menu, F3 choose, F4
// remove) and the seven fields printed in the documents' header. Closes at
// once, without loading anything, for anyone but an administrator.
class CompanySettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit CompanySettingsScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }
    DosMenu* logoMenu() const { return logoMenu_; }
    bool logoMenuShown() const { return logoMenuShown_; }
    // The bold logo line: "Aucun logo", "Logo: <file>" or "Logo introuvable".
    QString logoStatus() const;
    bool logoPreviewShown() const;
    const std::optional<CompanyProfile>& profile() const { return profile_; }

    // The form's labels, in order.
    static const QStringList& fieldLabels();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void showProfile();
    void refreshLogo();
    void setLogoMenuShown(bool shown);
    bool handleKey(QKeyEvent* event);
    void pickLogo();
    void removeLogo();
    void save(const QMap<QString, QString>& values);

    DosScreen* frame_ = nullptr;
    DosForm* form_ = nullptr;
    DosLabel* logoLine_ = nullptr;
    QWidget* previewGap_ = nullptr;
    QWidget* previewFrame_ = nullptr;
    QLabel* preview_ = nullptr;
    QWidget* menuGap_ = nullptr;
    DosBox* menuBox_ = nullptr;
    DosMenu* logoMenu_ = nullptr;
    std::optional<CompanyProfile> profile_;
    bool logoMenuShown_ = false;
    // One logo change at a time; errors end in "Logo".
    BusyRunner runner_;
};
