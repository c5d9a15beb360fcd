/*
 * Accepts a pipe's server by exact comparison of SID texts.
 */
#include "platform/windows/PipeServerIdentity.h"

namespace tavrine::win {

bool mayServeThePipe(const std::string& serverSid, const std::string& clientSid) {
    // Without this, an empty server SID would equal an empty client SID and pass.
    if (serverSid.empty()) return false;
    return serverSid == LocalServiceSid || serverSid == LocalSystemSid || serverSid == clientSid;
}

} // namespace tavrine::win
