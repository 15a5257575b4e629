// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <Qt>
#include <memory>

namespace platform {

// Key combinations claimed for the whole desktop, reported while any program has the focus.
// Each way a desktop offers them is one backend file; createHotKeys() picks the one that works.
class HotKeys : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotKeys)

  public:
    // A combination with what a desktop that asks the user about it shows.
    struct Combination {
        int id;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        QString name;         // stable across runs: the desktop keeps the user's choice under it
        QString description;  // what the combination does, in the user's language
    };

    explicit HotKeys(QObject* parent = nullptr);
    ~HotKeys() override;

    // The whole set, before the first registerHotKey(), for a desktop that binds them in one go
    // (and may ask the user about them then). Grabs on an X server need no such word.
    virtual void announce(const QList<Combination>& combinations);

    // False when the combination can't be had, as when another program holds it or the session
    // offers no such service; errorString() then says why.
    virtual bool registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key) = 0;
    // Harmless for an id that was never registered.
    virtual void unregisterHotKey(int id) = 0;

    // Why the last registration failed.
    QString errorString() const { return errorString_; }

  Q_SIGNALS:
    // Delivered through the event loop, never from inside the platform's event handling, so a
    // handler may open a modal box.
    void activated(int id);

  protected:
    void setErrorString(const QString& reason) { errorString_ = reason; }

  private:
    QString errorString_;
};

// The first backend that can work in this session; where none can, one whose registrations all
// fail with the reason.
std::unique_ptr<HotKeys> createHotKeys();

}  // namespace platform
