#include <fontconfig/fontconfig.h>

#include <system_error>

#include "platform/fonts.h"
#include "platform/log.h"

namespace platform {

std::jthread prepareFonts() {
    try {
        // Fontconfig's initialisation is thread-safe: whoever comes second uses the first's.
        return std::jthread([] { FcConfigGetCurrent(); });
    } catch (const std::system_error& error) {
        qCInfo(lcPlatform) << "fonts are read on first use:" << error.what();
    }
    return {};
}

}  // namespace platform
