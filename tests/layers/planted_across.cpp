// SPDX-License-Identifier: GPL-3.0-or-later
// Built with the voice layer's links only: playback is not among them, so this must not compile.
#include "playback/audio_output.h"
