#pragma once

#include <QObject>
#include <Qt>
#include <memory>

// Key combinations claimed for the whole desktop, reported while any program has the focus.
// The platform's part lives in one file per platform (hotkeys_x11.cpp).
class GlobalHotKeys final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GlobalHotKeys)

  public:
    explicit GlobalHotKeys(QObject* parent = nullptr);
    ~GlobalHotKeys() override;

    // False when the system refuses, as when another program holds the combination, or when
    // the platform offers no such service.
    bool registerHotKey(int id, Qt::KeyboardModifiers modifiers, Qt::Key key);
    // Harmless for an id that was never registered.
    void unregisterHotKey(int id);

  Q_SIGNALS:
    // Delivered through the event loop, never from inside the platform's event handling, so a
    // handler may open a modal box.
    void activated(int id);

  private:
    struct Backend;
    std::unique_ptr<Backend> backend_;
};
