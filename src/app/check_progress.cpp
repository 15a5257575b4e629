// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/check_progress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "widgets/message_box.h"
#include "widgets/status_line.h"

namespace {

// A quick answer shows nothing, so that no window flashes.
constexpr int kQuietMs = 500;
constexpr int kPollMs = 20;
constexpr int kWaitNoticeMs = 5000;

bool finished(const std::future<update::VersionAnswer>& done) {
    return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

QString versionProgressText() {
    return QStringLiteral("Проверка обновлений…");
}

QString waitNotice() {
    return QStringLiteral("Ждите…");
}

std::optional<update::VersionAnswer> requestVersionWithProgress(QWidget* owner,
                                                                const std::string& address,
                                                                const net::TransferLimits& limits) {
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::future<update::VersionAnswer> done =
        std::async(std::launch::async, [address, limits, cancel] {
            return update::requestVersionText(
                address, limits, [cancel](std::int64_t, std::int64_t) { return !cancel->load(); });
        });

    QEventLoop loop;
    bool userCancelled = false;
    std::unique_ptr<QProgressDialog> dialog;
    // The owner's line says the wait: a notification in the dialog would be said after the
    // dialog's name and text, each time.
    StatusLine* const line = owner != nullptr ? owner->findChild<StatusLine*>() : nullptr;
    QTimer waiting;
    if (line != nullptr) {
        QObject::connect(&waiting, &QTimer::timeout, line, [line] { line->speak(waitNotice()); });
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished(done)) {
            loop.quit();
        }
    });
    QTimer::singleShot(kQuietMs, &loop, [&] {
        if (finished(done)) {
            return;
        }
        // Not modal: the main window's keys, and its forecasts, go on meanwhile.
        dialog = std::make_unique<QProgressDialog>(owner);
        dialog->setWindowTitle(applicationTitle());
        dialog->setWindowModality(Qt::NonModal);
        dialog->setLabelText(versionProgressText());
        waiting.start(kWaitNoticeMs);
        dialog->setAccessibleDescription(versionProgressText());
        dialog->setCancelButtonText(QStringLiteral("Отмена"));
        dialog->setRange(0, 0);  // a busy bar: a version text has no size worth showing
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(0);
        // The Cancel button, and Esc, which rejects the dialog.
        const auto cancelled = [&] {
            userCancelled = true;
            loop.quit();
        };
        QObject::connect(dialog.get(), &QProgressDialog::canceled, &loop, cancelled);
        QObject::connect(dialog.get(), &QDialog::rejected, &loop, cancelled);
        dialog->show();
    });
    poll.start(kPollMs);
    // Also ends at once when the program is ending.
    loop.exec();
    poll.stop();
    if (waiting.isActive() && line != nullptr) {
        line->display(line->text());  // the wait is over, its word no news
    }
    waiting.stop();
    dialog.reset();
    if (!finished(done)) {
        cancel->store(true);  // the request stops within a second
    }
    update::VersionAnswer answer = done.get();
    if (userCancelled) {
        return std::nullopt;
    }
    return answer;
}
