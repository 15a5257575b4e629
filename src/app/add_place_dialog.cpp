// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/add_place_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <chrono>
#include <utility>

#include "app/log.h"
#include "catalogue/place_editing.h"
#include "widgets/line_edit_accessible.h"
#include "widgets/list_box_accessible.h"
#include "widgets/message_box.h"
#include "widgets/sorted_list_box.h"
#include "widgets/status_line.h"
#include "world/place_editing.h"

namespace {

// A lookup still running after this long is said to be under way.
constexpr std::chrono::milliseconds kSearchNoticeAfter{500};

}  // namespace

AddPlaceDialog::AddPlaceDialog(std::string catalogue, std::string geocodingAddress, QWidget* parent)
    : QDialog(parent),
      catalogue_(std::move(catalogue)),
      geocodingAddress_(std::move(geocodingAddress)),
      name_(new QLineEdit(this)),
      findButton_(new QPushButton(QStringLiteral("Найти"), this)),
      results_(new QListWidget(this)),
      statusBar_(new QStatusBar(this)),
      status_(new StatusLine(statusBar_)),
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
    status_->display(QStringLiteral("Введите название и нажмите Enter."));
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
    // In a status bar, a screen reader says a notice without naming its role first.
    statusBar_->setSizeGripEnabled(false);
    statusBar_->addWidget(status_, 1);
    layout->addWidget(statusBar_);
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
    // A quick answer is heard as its result alone.
    searchNotice_.setSingleShot(true);
    searchNotice_.setInterval(kSearchNoticeAfter);
    connect(&searchNotice_, &QTimer::timeout, this, [this] {
        if (searching_) {
            status_->speak(status_->text());
        }
    });
}

AddPlaceDialog::~AddPlaceDialog() {
    // The worker holds this, and destroying a std::thread that is still joinable ends the program,
    // so the join comes before any member goes.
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
    searchNotice_.stop();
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
    // The service may keep it waiting for seconds: a reader hears that it waits.
    status_->display(QStringLiteral("Поиск «%1»…").arg(name));
    searchNotice_.start();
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
    searchNotice_.stop();
    if (!error.isEmpty()) {
        fail(error, name_);
        return;
    }
    found_ = found;
    for (const world::FoundPlace& place : found_) {
        results_->addItem(place.description());
    }
    // The list, which gets the focus, is what a reader says.
    status_->display(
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
    // Said once, in the box: the line, which a reader reads again with the dialog when the box
    // closes, gives it up.
    status_->clear();
    showMessage(this, message);
    focusAfter->setFocus(Qt::OtherFocusReason);
}

// Compares names exactly and stops at the first match, so the upper of two equal names wins.
// Without a match the selection stays as it was.
bool selectName(SortedListBox* list, const std::string& name) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->name(row) == name) {
            list->setItemIndex(row);
            return true;
        }
    }
    return false;
}
