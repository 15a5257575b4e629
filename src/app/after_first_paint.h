// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QWidget;

// Runs work once window has painted itself for the first time, as soon as the event loop runs
// again: what the user need not wait for comes after the window is on the screen.
void afterFirstPaint(QWidget* window, std::function<void()> work);
