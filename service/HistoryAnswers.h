// The service's answers to history requests: only the logs of the period read, a run at a time,
// and the answer bounded whatever the logs hold.
#pragma once

#include "core/protocol/ServiceProtocol.h"

#include <cstddef>
#include <string>

namespace tavrine {

// An answer's points: at most this many runs of the period, an even share when it holds more.
constexpr std::size_t MaxHistoryPoints = 10000;
// An answer's JSON at most: fewer points, then fewer days (the oldest go) when it is longer.
constexpr std::size_t MaxHistoryAnswerBytes = 4 * 1024 * 1024;

// The history reply's "history" member for `request`, as JSON text: tavrine-sync --history
// --json's object of the period's runs at `logBase`, within the bounds above.
std::string historyAnswer(const std::string& logBase, const ServiceRequest& request);

} // namespace tavrine
