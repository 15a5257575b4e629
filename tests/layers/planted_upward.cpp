// SPDX-License-Identifier: GPL-3.0-or-later
// Built with the settings layer's links only: the window's header is out of its sight, so this
// must not compile. The test fails if it ever does.
#include "app/unit1.h"
