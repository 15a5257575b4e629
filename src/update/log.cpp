#include "update/log.h"

namespace update {

Q_LOGGING_CATEGORY(lcUpdate, "brisolt.update", QtWarningMsg)

}  // namespace update
