/*
 * Ties a connection to the Drive service's notice signal to the life of an object, and looks for
 * an address in each message before passing it on.
 */
#include "screens/backup/drive_notice.h"

#include <QClipboard>
#include <QGuiApplication>

#include "services/google_drive_service.h"

DriveNotice::DriveNotice(std::function<void(const QString&)> show)
{
    connection_ = QObject::connect(
        &GoogleDriveService::instance(), &GoogleDriveService::notice, [show](const QString& message) {
            // Section -1 is the last line, or the whole message when it has only one.
            const QString address = message.section(QLatin1Char('\n'), -1);
            QString shown = message;
            if (address.startsWith(QLatin1String("http"))) {
                if (QClipboard* clipboard = QGuiApplication::clipboard()) {
                    clipboard->setText(address);
                    shown += QStringLiteral("\n(adresse copiée dans le presse-papiers)");
                }
            }
            show(shown);
        });
}

DriveNotice::~DriveNotice()
{
    // The connection has no receiver object whose destruction would end it, so it is cut here.
    QObject::disconnect(connection_);
}
