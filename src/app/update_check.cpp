// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/update_check.h"

#include <QMessageBox>

#include "app/busy_cursor.h"
#include "app/download_progress.h"
#include "app/message_box.h"
#include "app/settings_file.h"
#include "settings/ini_file.h"
#include "update/download_file.h"
#include "update/update_address.h"
#include "update/version_request.h"
#include "update/version_text.h"

namespace {

constexpr const char* kArchiveFile = "vardolin.rar";

QString noServerText() {
    return QStringLiteral(
               "Сервер обновлений не задан. Его адрес указывается в файле %1, в разделе [%2], "
               "строкой вида %3=http://сервер/папка/")
        .arg(QLatin1String(kSettingsFile), QLatin1String(kUpdateSection),
             QLatin1String(kBaseAddressKey));
}

QString malformedAddressText() {
    return QStringLiteral(
               "Адрес сервера обновлений указан неверно. Нужен адрес вида http://сервер/папка/ "
               "или https://сервер/папка/, без пробелов и без знаков «?» и «#». Он указывается "
               "в файле %1, в разделе [%2], в строке %3.")
        .arg(QLatin1String(kSettingsFile), QLatin1String(kUpdateSection),
             QLatin1String(kBaseAddressKey));
}

QString versionFailureText(const update::TransferResult& result) {
    const QString why = [&result] {
        using update::TransferError;
        switch (result.error) {
            case TransferError::CannotConnect:
                return QStringLiteral("сервер обновлений недоступен.");
            case TransferError::TimedOut:
                return QStringLiteral("сервер обновлений не ответил вовремя.");
            case TransferError::ErrorStatus:
                return QStringLiteral("сервер обновлений ответил ошибкой %1.").arg(result.status);
            case TransferError::Redirect:
                return QStringLiteral(
                    "сервер обновлений перенаправил запрос на недопустимый адрес.");
            case TransferError::SecureConnection:
                return QStringLiteral(
                    "не удалось установить защищённое соединение с сервером обновлений.");
            case TransferError::TooLarge:
                return QStringLiteral("сервер обновлений прислал слишком длинный ответ.");
            default:
                return QStringLiteral("связь с сервером обновлений прервалась.");
        }
    }();
    return QStringLiteral("Не удалось проверить обновления: ") + why;
}

}  // namespace

std::string UpdateCheck::baseAddress() {
    return settings::readProfileString(kSettingsFile, kUpdateSection, kBaseAddressKey,
                                       BRISOLT_UPDATE_BASE_ADDRESS);
}

UpdateCheck::UpdateCheck(QWidget* owner)
    : owner_(owner), limits_{update::versionRequestLimits(), update::downloadLimits()} {}

void UpdateCheck::run() {
    const update::UpdateServer server = update::updateServer(baseAddress());
    if (server.problem == update::BaseAddressProblem::Missing) {
        showMessage(owner_, noServerText());
        return;
    }
    if (server.problem == update::BaseAddressProblem::Malformed) {
        showMessage(owner_, malformedAddressText());
        return;
    }
    update::VersionAnswer answer;
    {
        const BusyCursor busy;  // bounded by the version request's time-out
        answer = update::requestVersionText(server.versionAddress, limits_.version);
    }
    if (!answer.transfer.ok()) {
        showMessage(owner_, versionFailureText(answer.transfer));
        return;
    }
    if (!update::offersNewVersion(answer.text)) {
        showMessage(owner_, QStringLiteral("Обновления не обнаружены."));
        return;
    }
    if (!offerDownload(answer.text)) {
        return;
    }
    switch (downloadWithProgress(owner_, server.archiveAddress, kArchiveFile, limits_.archive)) {
        case DownloadOutcome::Saved:
            showMessage(owner_, QStringLiteral("Файл успешно скачан в папку с программой."));
            break;
        case DownloadOutcome::Cancelled:
            showMessage(owner_, QStringLiteral("Скачивание новой версии отменено."));
            break;
        case DownloadOutcome::Failed:
            showMessage(owner_, QStringLiteral("Ошибка!"));
            break;
    }
}

bool UpdateCheck::offerDownload(const QString& versionText) const {
    // The version's lines end in CR LF; a label breaks lines at LF alone.
    QString text = QStringLiteral("Доступна новая версия программы vardolin ") + versionText +
                   QStringLiteral("Скачать новую версию?");
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Проверка обновлений"), text,
                    QMessageBox::Yes | QMessageBox::No, owner_);
    box.setDefaultButton(QMessageBox::Yes);
    box.setTextFormat(Qt::PlainText);  // the server's text is no markup
    return box.exec() == QMessageBox::Yes;
}
