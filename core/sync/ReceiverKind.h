// How a receiver answers "STIM": on its second boundaries (the reply's first byte marks the
// second it names) or at once, whatever the phase of its second.
#pragma once

namespace tavrine {

enum class ReceiverKind { Boundary, Prompt };

} // namespace tavrine
