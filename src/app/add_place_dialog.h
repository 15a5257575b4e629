// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "world/geocoding.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class SortedListBox;
class StatusLine;

// "Добавить населённый пункт": a name typed, looked up by the geocoding service on a worker
// thread while the dialog stays responsive, one of the places found chosen and written into
// the catalogue as brisolt-catalogue's "add" writes it (world::addFoundPlace). Its line says what
// it does (the wait for the service spoken too); every failure is said in a box, only there, and
// writes nothing.
class AddPlaceDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddPlaceDialog)

  public:
    AddPlaceDialog(std::string catalogue, std::string geocodingAddress, QWidget* parent = nullptr);
    // Cancels a lookup still running and waits for it, a second at most.
    ~AddPlaceDialog() override;

    // What was written, once the dialog is accepted: the country folder and the locality's name.
    const std::string& country() const { return country_; }
    const std::string& locality() const { return locality_; }

    QLineEdit* nameField() const { return name_; }
    QListWidget* resultList() const { return results_; }
    StatusLine* statusLine() const { return status_; }

  private:
    void find();
    void showFound(const QString& error, const std::vector<world::FoundPlace>& found);
    void add();
    void fail(const QString& message, QWidget* focusAfter);
    void stopLookup();

    std::string catalogue_;
    std::string geocodingAddress_;
    QLineEdit* name_;
    QPushButton* findButton_;
    QListWidget* results_;
    QStatusBar* statusBar_;
    StatusLine* status_;
    QPushButton* addButton_;
    std::vector<world::FoundPlace> found_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::thread lookup_;
    bool searching_ = false;
    QTimer searchNotice_;  // says the lookup's wait once it has lasted a while
    std::string country_;
    std::string locality_;
};

// Selects the row of the list whose name is name; false when none is.
bool selectName(SortedListBox* list, const std::string& name);
