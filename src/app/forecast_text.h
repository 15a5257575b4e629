// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

// A forecast's text, fetched from beside its sound (the ".txt" at the address of its ".mp3", on
// whatever server holds it) on a worker, so that the window takes keys meanwhile.
class ForecastText final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ForecastText)

  public:
    explicit ForecastText(QObject* parent = nullptr);
    // Gives up a fetch on its way and waits for its worker.
    ~ForecastText() override;

    // Fetches the text of the forecast whose sound is at soundAddress; a fetch on its way is given
    // up. What comes is told by arrived().
    void fetch(const std::string& soundAddress);
    bool isFetching() const { return worker_ != nullptr; }

  Q_SIGNALS:
    // The text, or with found false the line that says why there is none.
    void arrived(const QString& text, bool found);

  private:
    struct Worker;
    void giveUp();

    std::shared_ptr<Worker> worker_;
};
