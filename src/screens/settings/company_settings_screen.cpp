/*
 * Edits the single company profile: text fields in a form, and a logo managed by a small menu or
 * function keys. profile_ holds the last profile loaded or returned by the service, and the logo
 * line, the preview and the key handling all depend on it. Text is written only when the form is
 * submitted, after which the profile is read again; logo changes go through the service at once
 * and leave the fields alone. A user who is not an administrator gets a disabled frame that closes
 * itself, and no profile is loaded.
 */
#include "screens/settings/company_settings_screen.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_menu.h"
#include "components/dos_screen.h"
#include "platform/clock.h"
#include "screens/common/screen_support.h"
#include "screens/common/catalogue_support.h"
#include "services/auth_service.h"
#include "services/company_service.h"
#include "theme/dos_theme.h"

using CatalogueSupport::closeScreen;
using CatalogueSupport::fillWith;
using CatalogueSupport::textField;

namespace {

// The labels are also the keys of the form's value map. fieldLabels, showProfile and save must
// spell them identically: QMap::value gives an empty text for an unknown key, so a mismatch would
// save that field as blank without any error.
const QString kName = QStringLiteral("NOM SOCIETE");

// A widget rather than layout spacing, because the gaps around the preview and the menu must be
// hidden together with what they separate.
QWidget* gap(int height)
{
    auto* spacer = new QWidget;
    spacer->setFixedHeight(height);
    return spacer;
}

// True only for a stored, non-empty path that leads to an existing regular file; a folder or a
// file since deleted gives false.
bool logoFileExists(const std::optional<CompanyProfile>& profile)
{
    return profile && profile->logoPath && !profile->logoPath->isEmpty() && QFileInfo(*profile->logoPath).isFile();
}

} // namespace

const QStringList& CompanySettingsScreen::fieldLabels()
{
    static const QStringList labels { kName, QStringLiteral("ADRESSE"), QStringLiteral("VILLE / PAYS"),
        QStringLiteral("TELEPHONE"), QStringLiteral("EMAIL"), QStringLiteral("NIF / RC"), QStringLiteral("SITE WEB") };
    return labels;
}

CompanySettingsScreen::CompanySettingsScreen(QWidget* parent)
    : QWidget(parent)
    , runner_(this, BusyRunner::Text::Message)
{
    const bool admin = AuthService::instance().isAdmin();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    logoLine_ = new DosLabel(QStringLiteral("Aucun logo"), DosTheme::text().bolded());
    column->addWidget(logoLine_);

    previewGap_ = gap(8);
    column->addWidget(previewGap_);
    previewFrame_ = new QWidget;
    previewFrame_->setObjectName(QStringLiteral("logoPreview"));
    previewFrame_->setStyleSheet(QStringLiteral("#logoPreview { border: 1px solid %1; background: %2; }")
                                     .arg(DosTheme::css(DosTheme::foreground), DosTheme::css(DosTheme::panel)));
    auto* previewLayout = new QVBoxLayout(previewFrame_);
    previewLayout->setContentsMargins(8, 8, 8, 8);
    preview_ = new QLabel;
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    previewLayout->addWidget(preview_);
    auto* previewRow = new QHBoxLayout;
    previewRow->setContentsMargins(0, 0, 0, 0);
    previewRow->addWidget(previewFrame_);
    previewRow->addStretch(1);
    column->addLayout(previewRow);

    column->addWidget(gap(8));
    column->addWidget(
        new DosLabel(QStringLiteral("Logo: F2 (menu) ou F3 (choisir fichier PNG/JPG)"), DosTheme::dim(12)));

    menuGap_ = gap(8);
    column->addWidget(menuGap_);
    logoMenu_ = new DosMenu(
        { QStringLiteral("CHOISIR / CHANGER LE LOGO"), QStringLiteral("SUPPRIMER LE LOGO"),
            QStringLiteral("RETOUR À LA FICHE") },
        [this](int index) {
            // The positions follow the order of the labels just above; the last branch takes any
            // other index as the return to the form.
            if (index == 0)
                pickLogo();
            else if (index == 1)
                removeLogo();
            else
                setLogoMenuShown(false);
        },
        [this] { setLogoMenuShown(false); });
    menuBox_ = new DosBox(QStringLiteral("LOGO"), logoMenu_);
    column->addWidget(menuBox_);

    column->addWidget(gap(16));
    QList<DosFormField> fields;
    for (const QString& label : fieldLabels())
        fields << textField(label, QString(), label == kName);
    form_ = new DosForm(fields, QStringLiteral("ENREGISTRER [F10]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { save(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    form_->setAskBeforeDiscard(true);
    column->addWidget(form_);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    // The content follows the width of the view, which is why the horizontal bar can stay off;
    // only the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area never takes the focus itself, so it stays with the fields and the logo menu.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The second selector reaches the content widget inside the viewport; without it that widget
    // could paint its own background over the box.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

    DosScreen::Params params;
    params.title = QStringLiteral("INFORMATIONS SOCIÉTÉ");
    params.subtitle = QStringLiteral("En-tête des documents imprimés (rapports, étiquettes)");
    params.statusLines
        = { QStringLiteral("F2: Menu logo | F3: Choisir logo | F4: Supprimer | F10: Enregistrer | ECHAP: Retour") };
    params.body = new DosBox(QStringLiteral("FICHE SOCIÉTÉ"), scroll, true);
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return handleKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    // F2, F3 and F4 act from the fields too, where the frame does not hear them.
    for (int i = 0; i < form_->fieldCount(); ++i)
        form_->editor(i)->installEventFilter(this);

    // Both calls run before any profile is loaded: the menu and the preview start hidden and the
    // line reads "Aucun logo". The screen is not visible yet, so setLogoMenuShown leaves the focus
    // alone.
    setLogoMenuShown(false);
    refreshLogo();

    if (!admin) {
        // Nothing for an agent: the screen goes away after its first frame.
        frame_->setEnabled(false);
        content->hide();
        // Closing waits for the event loop because the screen is still being constructed and its
        // caller has not placed it yet. With this as context, Qt drops the call if the screen is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { closeScreen(this); });
        return;
    }
    load();
}

void CompanySettingsScreen::load()
{
    QPointer<CompanySettingsScreen> self(this);
    try {
        // The result goes into a local first: profile_ may be written only once the guard shows
        // that the screen still exists.
        const CompanyProfile loaded = CompanyService::instance().getProfile();
        if (!self)
            return;
        profile_ = loaded;
    } catch (const std::exception&) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), ScreenSupport::errorMessage(std::current_exception()));
        // A failed read keeps the previous profile_. On the first load that means none, so
        // handleKey goes on ignoring the logo keys.
        return;
    }
    showProfile();
}

void CompanySettingsScreen::showProfile()
{
    if (profile_) {
        const CompanyProfile& p = *profile_;
        // Absent fields are shown as blank text. save does not turn blanks back into absent
        // values, so after a save they are passed on as empty strings.
        form_->setValues({
            { kName, p.companyName },
            { QStringLiteral("ADRESSE"), p.address.value_or(QString()) },
            { QStringLiteral("VILLE / PAYS"), p.city.value_or(QString()) },
            { QStringLiteral("TELEPHONE"), p.phone.value_or(QString()) },
            { QStringLiteral("EMAIL"), p.email.value_or(QString()) },
            { QStringLiteral("NIF / RC"), p.taxId.value_or(QString()) },
            { QStringLiteral("SITE WEB"), p.website.value_or(QString()) },
        });
        form_->markLoaded();
    }
    refreshLogo();
}

QString CompanySettingsScreen::logoStatus() const
{
    // A path that is missing and one that is empty both count as no logo; "Logo introuvable" is
    // kept for a stored path whose file is no longer there.
    if (!profile_ || !profile_->logoPath || profile_->logoPath->isEmpty())
        return QStringLiteral("Aucun logo");
    if (logoFileExists(profile_))
        return QStringLiteral("Logo: ") + CompanyService::instance().logoDisplayName(*profile_->logoPath);
    return QStringLiteral("Logo introuvable");
}

bool CompanySettingsScreen::logoPreviewShown() const
{
    // isHidden looks at the frame's own flag, so the answer is right even before the screen itself
    // is shown, when isVisible would be false.
    return !previewFrame_->isHidden();
}

void CompanySettingsScreen::refreshLogo()
{
    logoLine_->setText(logoStatus());
    QPixmap pixmap;
    // The status line tests only that the file exists, while the preview needs Qt to decode it. A
    // file that is not a readable image therefore shows its name with no preview.
    if (logoFileExists(profile_))
        pixmap.load(*profile_->logoPath);
    const bool shown = !pixmap.isNull();
    // The image is fitted into 240 × 96 with its proportions kept, and small ones are enlarged:
    // 1200 × 300 becomes 240 × 60, and 24 × 24 becomes 96 × 96.
    if (shown)
        preview_->setPixmap(pixmap.scaled(QSize(240, 96), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        preview_->clear();
    previewGap_->setVisible(shown);
    previewFrame_->setVisible(shown);
}

void CompanySettingsScreen::setLogoMenuShown(bool shown)
{
    logoMenuShown_ = shown;
    menuGap_->setVisible(shown);
    menuBox_->setVisible(shown);
    if (shown) {
        // The menu opens on its first entry each time, so an earlier move to the delete entry is
        // not remembered.
        logoMenu_->setSelectedIndex(0);
        logoMenu_->focusMenu();
    } else if (isVisible()) {
        // Closing the menu returns the focus to the field the user was in. This is skipped while
        // the screen is not visible, as during construction.
        form_->focusField(form_->currentIndex());
    }
}

bool CompanySettingsScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        if (k == Qt::Key_F2 || k == Qt::Key_F3 || k == Qt::Key_F4) {
            // The three keys are swallowed in every case, even when isPress rejects the event or
            // handleKey declines it, so the field editor never sees them.
            if (DosKeys::isPress(key))
                handleKey(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool CompanySettingsScreen::handleKey(QKeyEvent* event)
{
    // Called by the frame and by eventFilter. Without a profile there is no logo to act on, and
    // while the runner is busy a second logo command must not start; false leaves the key to
    // whoever else handles it.
    if (!DosKeys::isPress(event) || !profile_ || runner_.isBusy())
        return false;
    switch (event->key()) {
    case Qt::Key_F2:
        setLogoMenuShown(!logoMenuShown_);
        return true;
    case Qt::Key_F3:
        pickLogo();
        return true;
    case Qt::Key_F4:
        removeLogo();
        return true;
    case Qt::Key_Escape:
        // Escape works in two steps: the first closes an open logo menu, the next leaves the
        // screen.
        if (logoMenuShown_)
            setLogoMenuShown(false);
        else
            closeScreen(this);
        return true;
    default:
        return false;
    }
}

void CompanySettingsScreen::pickLogo()
{
    runner_.run(
        [this] {
            QPointer<CompanySettingsScreen> self(this);
            const std::optional<CompanyProfile> updated = CompanyService::instance().pickAndSetLogo();
            // No profile comes back when nothing was changed, so the current logo and the menu
            // stay as they are.
            if (!self || !updated)
                return;
            profile_ = updated;
            // Only the logo is refreshed. Calling showProfile here would overwrite text typed in
            // the form but not yet saved.
            refreshLogo();
            setLogoMenuShown(false);
            DosDialog::info(this, QStringLiteral("Logo"), QStringLiteral("Logo enregistré avec succès."));
        },
        QStringLiteral("Logo"));
}

void CompanySettingsScreen::removeLogo()
{
    // With no stored path there is nothing to delete, so the question is not asked. A path whose
    // file has disappeared passes this test and can still be removed.
    if (!profile_ || !profile_->logoPath || profile_->logoPath->isEmpty())
        return;
    runner_.run(
        [this] {
            QPointer<CompanySettingsScreen> self(this);
            if (!DosDialog::confirm(
                    this, QStringLiteral("Supprimer logo"), QStringLiteral("Supprimer le logo de la société ?")))
                return;
            // The question lets events run, so the screen may have gone even when the answer is
            // yes; nothing is removed then.
            if (!self)
                return;
            profile_ = CompanyService::instance().removeLogo();
            refreshLogo();
            setLogoMenuShown(false);
        },
        QStringLiteral("Logo"));
}

void CompanySettingsScreen::save(const QMap<QString, QString>& values)
{
    QPointer<CompanySettingsScreen> self(this);
    const QString name = values.value(kName).trimmed();
    // The name is tested after trimming, so one made only of spaces is refused too, and the form
    // keeps what was typed.
    if (name.isEmpty()) {
        DosDialog::error(this, QStringLiteral("Erreur"), QStringLiteral("Le nom de la société est obligatoire."));
        return;
    }
    try {
        // The form has no field for the logo, so its path is carried over from the loaded profile;
        // otherwise saving the text would drop the logo.
        CompanyProfile profile {
            .companyName = name,
            .address = values.value(QStringLiteral("ADRESSE")).trimmed(),
            .city = values.value(QStringLiteral("VILLE / PAYS")).trimmed(),
            .phone = values.value(QStringLiteral("TELEPHONE")).trimmed(),
            .email = values.value(QStringLiteral("EMAIL")).trimmed(),
            .taxId = values.value(QStringLiteral("NIF / RC")).trimmed(),
            .website = values.value(QStringLiteral("SITE WEB")).trimmed(),
            .logoPath = profile_ ? profile_->logoPath : std::nullopt,
            .updatedAt = Clock::currentDateTime(),
        };
        CompanyService::instance().saveProfile(profile);
        if (!self)
            return;
        DosDialog::info(this, QStringLiteral("Enregistré"),
            QStringLiteral("Informations société mises à jour.\nElles apparaîtront sur les documents imprimés."));
        // Reading the profile again shows the stored values, trimmed, and marks them as loaded in
        // the form. The guard is tested once more because the dialog before it lets events run.
        if (self)
            load();
    } catch (const std::exception&) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), ScreenSupport::errorMessage(std::current_exception()));
    }
}
