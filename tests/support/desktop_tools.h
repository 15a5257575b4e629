// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The desktop's own tools, as a user's session has them (xdotool, wmctrl).

// The main window's caption, by which the tools find it.
QString mainWindowTitle();

// Runs program to its end, at most for 15 s; its standard output, trimmed.
QString runTool(const QString& program, const QStringList& arguments);
// The same while this process goes on answering events, for a tool that talks to this process
// (over the session bus).
QString runToolAnswering(const QString& program, const QStringList& arguments);

// The id of the visible window titled exactly title; empty when there is none.
QString visibleWindow(const QString& title);

// The id of the window that has the keyboard focus.
QString focusedWindow();
