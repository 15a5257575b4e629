// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

// Answers the program's modal boxes while a test drives it, and records what each one said.
class ModalWatcher final : public QObject {
    Q_OBJECT

  public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    // Each box is answered with the button chosen by answer (OK when none is given).
    explicit ModalWatcher(QObject* parent = nullptr);
    void setAnswer(QMessageBox::StandardButton button) { answer_ = button; }
    // Called while a box is open, before it is answered; lets a test act inside the modal loop.
    void setOnBox(std::function<void(QMessageBox*)> onBox) { onBox_ = std::move(onBox); }
    // No box is answered while hold() is true: the program meets whatever comes meanwhile with
    // the box open.
    void setHold(std::function<bool()> hold) { hold_ = std::move(hold); }

    const QList<Box>& boxes() const { return boxes_; }
    QStringList texts() const;
    void clear() { boxes_.clear(); }

  private:
    void poll();

    QTimer timer_;
    QList<Box> boxes_;
    QMessageBox::StandardButton answer_ = QMessageBox::Ok;
    std::function<void(QMessageBox*)> onBox_;
    std::function<bool()> hold_;
};
