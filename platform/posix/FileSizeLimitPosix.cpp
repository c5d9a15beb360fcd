// SIGXFSZ ignored: write(2) then fails with EFBIG, as it does under a quota or on a full disk.
#include "core/system/FileSizeLimit.h"

#include <signal.h>

namespace tavrine {

void keepRunningPastFileSizeLimit() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace tavrine
