// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/download_progress.h"

#include <QEventLoop>
#include <QLocale>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "update/download_file.h"
#include "widgets/message_box.h"

namespace {

// Shorter downloads show nothing, so that a small archive does not flash a window.
constexpr std::chrono::milliseconds kQuietTime(500);
constexpr int kRefreshMs = 100;
constexpr int kSteps = 1000;

// Written by the transfer, read by the dialog.
struct Progress {
    std::atomic<std::int64_t> received{0};
    std::atomic<std::int64_t> total{-1};
    std::atomic<bool> cancel{false};
};

bool finished(const std::future<update::DownloadResult>& done) {
    return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

QString sizeText(std::int64_t bytes) {
    const QLocale russian(QLocale::Russian);
    if (bytes < 1024) {
        return russian.toString(static_cast<qlonglong>(bytes)) + QStringLiteral(" Б");
    }
    return russian.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

void showProgress(QProgressDialog& dialog, const Progress& progress) {
    const std::int64_t received = progress.received;
    const std::int64_t total = progress.total;
    dialog.setLabelText(downloadProgressText(received, total));
    if (total > 0) {
        dialog.setRange(0, kSteps);
        dialog.setValue(static_cast<int>(std::min(received, total) * kSteps / total));
    } else {
        dialog.setRange(0, 0);  // a busy bar while the size is unknown
    }
}

// The dialog until the download ends or the user cancels it; true when the user did.
bool runDialog(QWidget* owner, const Progress& progress,
               const std::future<update::DownloadResult>& done) {
    QProgressDialog dialog(owner);
    dialog.setWindowTitle(applicationTitle());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);

    QEventLoop loop;
    bool cancelled = false;
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        loop.quit();
    });
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, &loop, [&] {
        if (finished(done)) {
            loop.quit();
        } else {
            showProgress(dialog, progress);
        }
    });
    showProgress(dialog, progress);
    dialog.show();
    refresh.start(kRefreshMs);
    loop.exec();
    return cancelled;
}

}  // namespace

QString downloadProgressText(std::int64_t received, std::int64_t total) {
    const QString head = QStringLiteral("Скачивание новой версии программы.\n");
    if (total < 0) {
        return head + QStringLiteral("Получено %1.").arg(sizeText(received));
    }
    return head + QStringLiteral("Получено %1 из %2.").arg(sizeText(received), sizeText(total));
}

update::DownloadResult downloadWithProgress(QWidget* owner, const std::string& address,
                                            const std::string& fileName,
                                            const net::TransferLimits& limits) {
    const auto progress = std::make_shared<Progress>();
    update::DownloadOptions options;
    options.limits = limits;
    options.progress = [progress](std::int64_t received, std::int64_t total) {
        progress->received = received;
        progress->total = total;
        return !progress->cancel;
    };
    std::future<update::DownloadResult> done = std::async(
        std::launch::async,
        [address, fileName, options] { return update::DownloadFile(address, fileName, options); });
    // However this function is left, the transfer stops soon, and the future's end waits for it.
    const auto stop = qScopeGuard([&progress] { progress->cancel = true; });

    bool userCancelled = false;
    if (done.wait_for(kQuietTime) != std::future_status::ready) {
        userCancelled = runDialog(owner, *progress, done);
    }
    // The dialog also ends when the program quits; the transfer does not outlive this call.
    if (!finished(done)) {
        progress->cancel = true;
    }
    update::DownloadResult result = done.get();
    if (!result.ok() && userCancelled) {
        result.failure = update::DownloadFailure::Cancelled;
    }
    return result;
}
