// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "app/forecast_voices.h"

class QListWidget;

// «Голос прогноза»: the voices of the forecast service on this computer by their Russian names,
// the current one selected. Enter chooses the voice at the service at once and plays a short
// sample in it; the dialog stays for another try until Esc or «Закрыть».
class VoiceDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoiceDialog)

  public:
    // play: plays an address, as the main window plays a forecast.
    VoiceDialog(std::string server, ForecastVoices voices,
                std::function<void(const std::string& address)> play, QWidget* parent = nullptr);

    QListWidget* voiceList() const { return list_; }
    const std::string& current() const { return voices_.current; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void choose();

    std::string server_;
    ForecastVoices voices_;
    std::function<void(const std::string&)> play_;
    QListWidget* list_;
};
