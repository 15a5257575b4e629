// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <string>

// The forecast service on this computer, brisolt-forecasts, as the world catalogue's playlists
// name it: http://127.0.0.1:PORT/... with the configured port. Where no systemd user manager
// starts it by its socket (containers, WSL, a session started by hand), the program starts it.

// True for an address on 127.0.0.1 or localhost at the configured port; an address at any other
// port is not the program's to start anything for.
bool isLocalServiceAddress(const std::string& address);

// Makes sure that something answers on the local service's port before the deadline: when
// nothing listens there and no systemd socket of the service is installed, starts
// brisolt-forecasts from programFolder (the program's own), detached in a session of its own, with
// its idle exit and its output appended to $XDG_STATE_HOME/brisolt/forecasts.log, and waits until
// it accepts. Empty when it answers (or giveUp turned true); else the notice to say, in Russian:
// «Служба прогнозов не запущена: …» with the reason and what to do.
std::string startLocalService(const std::string& programFolder,
                              std::chrono::steady_clock::time_point deadline,
                              const std::atomic<bool>& giveUp);
