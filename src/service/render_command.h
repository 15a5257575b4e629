// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// "brisolt-forecasts render": its options, its progress line on a terminal and its summary.
namespace service {

// Runs the render that arguments (the program's, "render" second) ask for. 0 when every place's
// files were made, 1 when some were not (the summary lists them), 2 when it could not run.
int renderCommand(const QStringList& arguments);

}  // namespace service
