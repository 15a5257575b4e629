#pragma once

#include <QtGlobal>

typedef struct ca_context ca_context;

// The desktop's default event sound, played without waiting for it to end.
class Beep final {
    Q_DISABLE_COPY_MOVE(Beep)

  public:
    Beep();
    ~Beep();

    // Best effort: a desktop without sound falls back to the display's bell.
    void play();

  private:
    ca_context* context_ = nullptr;
};
