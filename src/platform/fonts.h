#pragma once

#include <thread>

namespace platform {

// Reads the desktop's font configuration on a worker thread, while the toolkit starts; the first
// text that the window measures then finds it ready instead of reading it on the way to the first
// frame. The thread ends by itself; keep the object until then (it joins when destroyed).
std::jthread prepareFonts();

}  // namespace platform
