#include "app/beep.h"

#include <canberra.h>

#include <QApplication>

Beep::Beep() {
    if (ca_context_create(&context_) != CA_SUCCESS) {
        context_ = nullptr;
        return;
    }
    ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Brisolt", nullptr);
}

Beep::~Beep() {
    if (context_ != nullptr) {
        ca_context_destroy(context_);
    }
}

void Beep::play() {
    // The context outlives the call, so the sound is not cut off when this returns.
    if (context_ != nullptr &&
        ca_context_play(context_, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION, "Hot key",
                        nullptr) == CA_SUCCESS) {
        return;
    }
    QApplication::beep();
}
