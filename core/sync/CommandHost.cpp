#include "core/sync/CommandHost.h"

#include "core/rtl/Utf8Text.h"

#include <thread>

namespace tavrine {

void CommandHost::showMessage(const std::string& text) {
    messages_ << printableText(text) << '\n' << std::flush;
}

void CommandHost::processEvents(std::chrono::nanoseconds maxWait) {
    if (onWait) onWait();
    if (maxWait.count() > 0) std::this_thread::sleep_for(maxWait);
}

} // namespace tavrine
