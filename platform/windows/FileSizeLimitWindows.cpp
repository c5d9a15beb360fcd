// Windows ends no program at a file size limit: a write past it only fails.
#include "core/system/FileSizeLimit.h"

namespace tavrine {

void keepRunningPastFileSizeLimit() {}

} // namespace tavrine
