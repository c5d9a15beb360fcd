// Windows has no request for a thread's time slice: nothing changes.
#include "core/system/ShortTimeSlice.h"

namespace tavrine {

ShortTimeSlice::ShortTimeSlice() = default;
ShortTimeSlice::~ShortTimeSlice() = default;

} // namespace tavrine
