#include "core/settings/ReceiverSettings.h"

#include "core/settings/SettingsKeys.h"

namespace tavrine {

int readTimeReplies(const TIniFile& file) {
    const int count = file.ReadInteger(ReceiverSection, KeyTimeReplies, DefaultTimeReplies);
    // Out of range is a mistake, not a wish for the nearest end: 0 would mean never asking and
    // a thousand a run of a quarter of an hour.
    return count >= MinTimeReplies && count <= MaxTimeReplies ? count : DefaultTimeReplies;
}

std::string readReceiverZone(const TIniFile& file) {
    return file.ReadString(ReceiverSection, KeyTimeZone, DefaultTimeZone);
}

} // namespace tavrine
