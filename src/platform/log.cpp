#include "platform/log.h"

namespace platform {

Q_LOGGING_CATEGORY(lcPlatform, "brisolt.platform", QtWarningMsg)

}  // namespace platform
