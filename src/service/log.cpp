#include "service/log.h"

namespace service {

Q_LOGGING_CATEGORY(lcService, "brisolt.service", QtWarningMsg)

}  // namespace service
