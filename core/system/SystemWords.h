// How this system names what the command's texts speak of, and which of its parts exist here.
#pragma once

namespace tavrine {

struct SystemWords {
    // Who may set the clock, after "needs ".
    const char* clockRight;
    // Where a copy keeps its settings and logs when not beside the programs: the end of a
    // sentence that begins "beside the programs when this user may write there", with its
    // line breaks.
    const char* userFilesPlace;
    // Why chrony's socket and NTP shared memory cannot be fed here; empty where they can.
    const char* noTimeServerFeed;
    // Why there is no service to talk to here; empty where there is one.
    const char* noService;
};

const SystemWords& systemWords();

} // namespace tavrine
