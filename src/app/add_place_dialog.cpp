// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/add_place_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "app/log.h"
#include "catalogue/place_editing.h"
#include "widgets/line_edit_accessible.h"
#include "widgets/list_box_accessible.h"
#include "widgets/message_box.h"
#include "widgets/sorted_list_box.h"
#include "world/place_editing.h"

AddPlaceDialog::AddPlaceDialog(std::string catalogue, std::string geocodingAddress, QWidget* parent)
    : QDialog(parent),
      catalogue_(std::move(catalogue)),
      geocodingAddress_(std::move(geocodingAddress)),
      name_(new QLineEdit(this)),
      findButton_(new QPushButton(QStringLiteral("Найти"), this)),
      results_(new QListWidget(this)),
      status_(new QLabel(QStringLiteral("Введите название и нажмите Enter."), this)),
      addButton_(new QPushButton(QStringLiteral("Добавить"), this)) {
    installLineEditAccessibility();
    setWindowTitle(QStringLiteral("Добавить населённый пункт"));
    auto* nameLabel = new QLabel(QStringLiteral("Название населённого пункта:"), this);
    auto* resultsLabel = new QLabel(QStringLiteral("Найденные места:"), this);
    auto* cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    nameLabel->setBuddy(name_);
    resultsLabel->setBuddy(results_);
    name_->setAccessibleName(nameLabel->text());
    results_->setAccessibleName(resultsLabel->text());
    status_->setWordWrap(true);
    name_->setMaxLength(100);
    addButton_->setEnabled(false);
    for (QPushButton* button : {findButton_, addButton_, cancelButton}) {
        button->setAutoDefault(false);
    }

    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(name_, 1);
    nameRow->addWidget(findButton_);
    layout->addWidget(nameLabel);
    layout->addLayout(nameRow);
    layout->addWidget(resultsLabel);
    layout->addWidget(results_, 1);
    layout->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(addButton_);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    resize(420, 320);

    connect(name_, &QLineEdit::returnPressed, this, &AddPlaceDialog::find);
    connect(findButton_, &QPushButton::clicked, this, &AddPlaceDialog::find);
    connect(results_, &QListWidget::itemActivated, this, &AddPlaceDialog::add);
    connect(addButton_, &QPushButton::clicked, this, &AddPlaceDialog::add);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, &AddPlaceDialog::stopLookup);
}

AddPlaceDialog::~AddPlaceDialog() {
    stopLookup();
}

void AddPlaceDialog::stopLookup() {
    if (cancelled_) {
        cancelled_->store(true);
    }
    if (lookup_.joinable()) {
        lookup_.join();
    }
    searching_ = false;
}

void AddPlaceDialog::find() {
    const QString name = name_->text().simplified();
    if (searching_) {
        return;
    }
    if (name.isEmpty()) {
        fail(QStringLiteral("Введите название населённого пункта."), name_);
        return;
    }
    stopLookup();
    searching_ = true;
    results_->clear();
    found_.clear();
    addButton_->setEnabled(false);
    status_->setText(QStringLiteral("Поиск «%1»…").arg(name));
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> cancelled = cancelled_;
    const std::string address = geocodingAddress_;
    // The dialog waits for this thread before it goes, so the thread may name it.
    lookup_ = std::thread([this, cancelled, address, name] {
        const world::Geocoding found = world::findPlaces(address, name, cancelled.get());
        if (cancelled->load()) {
            return;
        }
        // Dropped by Qt if the dialog has gone before it is delivered.
        QMetaObject::invokeMethod(
            this, [this, error = found.error, places = found.places] { showFound(error, places); },
            Qt::QueuedConnection);
    });
}

void AddPlaceDialog::showFound(const QString& error, const std::vector<world::FoundPlace>& found) {
    if (lookup_.joinable()) {
        lookup_.join();
    }
    searching_ = false;
    if (!error.isEmpty()) {
        status_->setText(error);
        fail(error, name_);
        return;
    }
    found_ = found;
    for (const world::FoundPlace& place : found_) {
        results_->addItem(place.description());
    }
    status_->setText(
        QStringLiteral("Найдено мест: %1. Выберите место и нажмите Enter.").arg(found_.size()));
    addButton_->setEnabled(true);
    results_->setCurrentRow(0);
    results_->setFocus(Qt::OtherFocusReason);
    QMetaObject::invokeMethod(
        this, [this] { announceCurrentItem(results_); }, Qt::QueuedConnection);
}

void AddPlaceDialog::add() {
    const int row = results_->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= found_.size()) {
        fail(QStringLiteral("Выберите одно из найденных мест."), name_);
        return;
    }
    const catalogue::AddReport report =
        world::addFoundPlace(catalogue_, found_[static_cast<std::size_t>(row)]);
    if (!report.ok) {
        qCInfo(lcApp) << "place not added:" << report.error;
        fail(report.error, results_);
        return;
    }
    country_ = report.country;
    locality_ = report.locality;
    accept();
}

void AddPlaceDialog::fail(const QString& message, QWidget* focusAfter) {
    showMessage(this, message);
    focusAfter->setFocus(Qt::OtherFocusReason);
}

bool selectName(SortedListBox* list, const std::string& name) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->name(row) == name) {
            list->setItemIndex(row);
            return true;
        }
    }
    return false;
}
