// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/update_check.h"

#include <QMessageBox>
#include <QScopeGuard>

#include "app/check_progress.h"
#include "app/download_progress.h"
#include "app/settings_file.h"
#include "settings/ini_file.h"
#include "update/download_file.h"
#include "update/update_address.h"
#include "update/version_request.h"
#include "update/version_text.h"
#include "widgets/message_box.h"

namespace {

// Runs one update check against the server named by the base address, from reading that address to
// saving the archive. The address yields a version address and an archive address; the version
// text is fetched first, and the archive only after the user agrees to the offer. Any stage can
// end the check, with a message box except where the user has just cancelled the request or
// declined the offer. The free functions here turn address problems and transfer errors into the
// Russian text of those boxes. A flag held for the whole run refuses a second check while windows
// of the first are open.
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

QString versionFailureText(const net::TransferResult& result) {
    const QString why = [&result] {
        using net::TransferError;
        switch (result.error) {
            case TransferError::CannotConnect:
                return QStringLiteral("сервер обновлений недоступен.");
            case TransferError::TimedOut:
                return QStringLiteral("сервер обновлений не ответил вовремя.");
            case TransferError::ErrorStatus:
                return QStringLiteral("сервер обновлений ответил ошибкой %1.").arg(result.status);
            case TransferError::TooManyRedirects:
                return QStringLiteral("сервер обновлений перенаправил запрос слишком много раз.");
            case TransferError::BadRedirect:
                return QStringLiteral(
                    "сервер обновлений перенаправил запрос на недопустимый адрес.");
            case TransferError::NotHttp:
                return QStringLiteral("сервер обновлений ответил не по протоколу HTTP.");
            case TransferError::Broken:
                return QStringLiteral("сервер обновлений прервал передачу.");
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

// What the user can do about it, on the line under "Ошибка!".
QString archiveFailureReason(const update::DownloadResult& result) {
    using update::DownloadFailure;
    switch (result.failure) {
        case DownloadFailure::NoSpace:
            return QStringLiteral("Не хватает места на диске.");
        case DownloadFailure::NotWritable:
            return QStringLiteral("Нет права на запись в папку программы.");
        case DownloadFailure::IsFolder:
            return QStringLiteral("«%1» — это папка.").arg(QString::fromLatin1(kArchiveFile));
        case DownloadFailure::FileFailed:
            return QStringLiteral("Не удалось записать файл «%1».")
                .arg(QString::fromLatin1(kArchiveFile));
        case DownloadFailure::NotFound:
            return QStringLiteral("Архив не найден на сервере.");
        case DownloadFailure::ErrorStatus:
            return QStringLiteral("Сервер ответил ошибкой %1.").arg(result.status);
        case DownloadFailure::CannotConnect:
            return QStringLiteral("Сервер обновлений недоступен.");
        case DownloadFailure::TimedOut:
            return QStringLiteral("Сервер перестал отвечать.");
        case DownloadFailure::Broken:
            return QStringLiteral("Сервер прервал передачу.");
        case DownloadFailure::TooManyRedirects:
            return QStringLiteral("Слишком много перенаправлений.");
        case DownloadFailure::BadRedirect:
            return QStringLiteral("Сервер перенаправил запрос на недопустимый адрес.");
        case DownloadFailure::NotHttp:
            return QStringLiteral("Сервер ответил не по протоколу HTTP.");
        case DownloadFailure::SecureConnection:
            return QStringLiteral("Не удалось установить защищённое соединение с сервером.");
        case DownloadFailure::TooLarge:
            // The bound is shown in whole units of 1024 * 1024 bytes and a remainder is dropped:
            // 209715200 bytes would read as 200.
            return QStringLiteral("Архив больше %1 МБ.")
                .arg(update::kMaxArchiveBytes / (std::int64_t{1024} * 1024));
        // These share the general sentence after the switch. run() answers Cancelled itself before
        // it calls this function. Naming them, instead of using a default, lets a compiler warn
        // about an enumerator that has no case.
        case DownloadFailure::None:
        case DownloadFailure::Cancelled:
        case DownloadFailure::Failed:
            break;
    }
    return QStringLiteral("Связь с сервером прервалась.");
}

}  // namespace

std::string UpdateCheck::baseAddress() {
    return settings::readProfileString(kSettingsFile, kUpdateSection, kBaseAddressKey,
                                       BRISOLT_UPDATE_BASE_ADDRESS);
}

// The limits are set once here, and run() reads them as each transfer starts, so a change made
// through limits() counts from the next transfer on.
UpdateCheck::UpdateCheck(QWidget* owner)
    : owner_(owner), limits_{update::versionRequestLimits(), update::downloadLimits()} {}

void UpdateCheck::run() {
    // A second Ctrl+U while a check runs (its request, its offer, its download) starts none.
    if (running_) {
        return;
    }
    running_ = true;
    // Clears the flag on whichever return ends the check, and on an exception too. It stands after
    // the test above, so a refused second call cannot clear the flag of the check still running.
    // It writes to this object at the end, so the object has to outlive the check.
    const auto done = qScopeGuard([this] { running_ = false; });
    const update::UpdateServer server = update::updateServer(baseAddress());
    // Both address problems end the check before a request is made. They get separate texts
    // because one user has to add the line and the other has to correct it.
    if (server.problem == update::BaseAddressProblem::Missing) {
        showMessage(owner_, noServerText());
        return;
    }
    if (server.problem == update::BaseAddressProblem::Malformed) {
        showMessage(owner_, malformedAddressText());
        return;
    }
    // An empty result means that the user cancelled; a failed transfer still comes back as an
    // answer, with the error inside. So the optional has to be tested first, then the transfer,
    // and only then does the version text mean anything.
    const std::optional<update::VersionAnswer> asked =
        requestVersionWithProgress(owner_, server.versionAddress, limits_.version);
    if (!asked) {
        return;  // the user cancelled it
    }
    const update::VersionAnswer& answer = *asked;
    if (!answer.transfer.ok()) {
        showMessage(owner_, versionFailureText(answer.transfer));
        return;
    }
    if (!update::offersNewVersion(answer.text)) {
        showMessage(owner_, QStringLiteral("Обновления не обнаружены."));
        return;
    }
    // No further box follows a No, as the user has just made that choice.
    if (!offerDownload(answer.text)) {
        return;
    }
    const update::DownloadResult result =
        downloadWithProgress(owner_, server.archiveAddress, kArchiveFile, limits_.archive);
    if (result.ok()) {
        showMessage(owner_, QStringLiteral("Файл успешно скачан в папку с программой."));
    } else if (result.failure == update::DownloadFailure::Cancelled) {
        showMessage(owner_, QStringLiteral("Скачивание новой версии отменено."));
    } else {
        // The first line as ever; the second says what to do about it.
        showMessage(owner_, QStringLiteral("Ошибка!\n") + archiveFailureReason(result));
    }
}

// The server's text is put between the two fixed sentences with nothing added, so the line break
// before the question has to come from that text: "1.2\r\n" gives "1.2", then the question on the
// next line.
bool UpdateCheck::offerDownload(const QString& versionText) const {
    // The version's lines end in CR LF; a label breaks lines at LF alone.
    QString text = QStringLiteral("Доступна новая версия программы vardolin ") + versionText +
                   QStringLiteral("Скачать новую версию?");
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Проверка обновлений"), text,
                    QMessageBox::Yes | QMessageBox::No, owner_);
    box.setDefaultButton(QMessageBox::Yes);
    box.setTextFormat(Qt::PlainText);  // the server's text is no markup
    // Closing the box or pressing Escape counts as No, the only button with that role. exec() runs
    // an event loop of its own, so menu commands can arrive while the box is open, this check's
    // own among them.
    return box.exec() == QMessageBox::Yes;
}
