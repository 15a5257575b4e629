// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// What a forecast address must be to reach GStreamer, and what GStreamer gets of it.
namespace playback {

// Playlists are in the Windows code page: bytes beyond ASCII go out percent-encoded, which the
// server decodes to the very same bytes, instead of reaching GStreamer as text that isn't UTF-8.
std::string escapeBeyondAscii(const std::string& url);

// A forecast address comes from a playlist file: only web addresses (net::isWebAddress) may reach
// GStreamer, so that a playlist can't make us read local files or speak other protocols. GStreamer
// must take it too, and a NUL, which would cut the text it gets, is refused.
bool isStreamAddress(const std::string& url);

// The address as net::addressForLog() shows it.
std::string addressForLog(const std::string& url);

}  // namespace playback
