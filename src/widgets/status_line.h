// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <array>
#include <cstddef>

// The window's line for results that no box shows. A screen reader speaks each text said here as
// a notification, without the focus moving: Qt 6.4 has no announcement of its own, and Orca
// presents a notification-role object the moment it becomes showing.
class StatusLine final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusLine)

  public:
    // The notifications belong to parent, which must outlive the line: best a status bar, where
    // a screen reader does not name their role first.
    explicit StatusLine(QWidget* parent = nullptr);
    ~StatusLine() override;

    // Shows text and has it spoken, also when it is the text shown already.
    void say(const QString& text);
    // Has text spoken and leaves what is shown as it is.
    void speak(const QString& text);
    // Shows text without having it spoken.
    void display(const QString& text);
    // Shows nothing and says nothing.
    void clear();
    // The text last spoken, while it is news; empty once display() or clear() came after it.
    QString notice() const;

  private:
    // The notifications themselves: never on the screen, so that showing the window again does
    // not repeat the last text; the line above is what sighted users read. A reader reads a
    // notification's text when it comes to its event, so two texts said at once (a forecast's
    // place, then at once its failure) take turns between two of them, or the later would be
    // read twice. They hold a text only while that is news: display() and clear() empty them,
    // so that a reader's look later finds nothing that is over.
    std::array<QWidget*, 2> notices_;
    std::size_t last_ = 0;  // the one that spoke last
};
