#pragma once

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
    explicit HotKeys(QObject* parent = nullptr);
    ~HotKeys() override;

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
