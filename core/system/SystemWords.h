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
    // What the service's clients reach it through, after "the service's ".
    const char* serviceAddressKind;
    // The administrator's settings file of the service, as --help names it.
    const char* serviceSettingsPlace;
    // Who may use the service's socket or pipe and ask it for a run, after "only ".
    const char* serviceUsers;
    // Where the window, as the service's client, tells its user to look at the service's logs.
    const char* serviceLogsPlace;
    // Whose alone the administrator's settings file must be, after "is not ", and who alone
    // may change it, before " may change".
    const char* administratorsAlone;
    const char* onlyAdministrators;
};

const SystemWords& systemWords();

} // namespace tavrine
