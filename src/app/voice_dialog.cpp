// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/voice_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "app/log.h"
#include "widgets/list_box_accessible.h"
#include "widgets/message_box.h"

VoiceDialog::VoiceDialog(std::string server, ForecastVoices voices,
                         std::function<void(const std::string& address)> play, QWidget* parent)
    : QDialog(parent),
      server_(std::move(server)),
      voices_(std::move(voices)),
      play_(std::move(play)),
      list_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Голос прогноза"));
    auto* label = new QLabel(QStringLiteral("Голоса:"), this);
    auto* hint = new QLabel(QStringLiteral("Enter выбирает голос и даёт его послушать."), this);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    label->setBuddy(list_);
    list_->setAccessibleName(QStringLiteral("Голоса"));
    close->setAutoDefault(false);
    for (const ForecastVoice& voice : voices_.voices) {
        list_->addItem(voice.russian);
        if (voice.id == voices_.current) {
            list_->setCurrentRow(list_->count() - 1);
        }
    }
    if (list_->currentRow() < 0) {
        list_->setCurrentRow(0);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list_, 1);
    layout->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(320, 360);

    list_->installEventFilter(this);
    connect(list_, &QListWidget::itemActivated, this, &VoiceDialog::choose);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void VoiceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    list_->setFocus(Qt::OtherFocusReason);
}

bool VoiceDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::FocusIn) {
        // After the dialog's and the list's names, whenever the list gets the focus: the voice
        // it stands on.
        QMetaObject::invokeMethod(
            this, [this] { announceCurrentItem(list_); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void VoiceDialog::choose() {
    const int row = list_->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= voices_.voices.size()) {
        return;
    }
    const ForecastVoice& voice = voices_.voices[static_cast<std::size_t>(row)];
    const QString refused = chooseVoice(server_, voice.id);
    if (!refused.isEmpty()) {
        showMessage(this, QStringLiteral("Голос не выбран: ") + refused + QLatin1Char('.'));
        list_->setFocus(Qt::OtherFocusReason);
        return;
    }
    qCInfo(lcApp) << "forecast voice chosen:" << voice.id.c_str();
    voices_.current = voice.id;
    play_(sampleAddress(server_, voice.id));
}
