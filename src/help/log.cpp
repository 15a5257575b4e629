#include "help/log.h"

namespace help {

Q_LOGGING_CATEGORY(lcHelp, "brisolt.help", QtWarningMsg)

}  // namespace help
