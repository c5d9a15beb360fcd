// Build-time constants of the program.
#pragma once

namespace tavrine {

constexpr bool DebugMode = TAVRINE_DEBUG_MODE != 0;
constexpr int InQueueSize = 1024;  // bytes, receive queue of the port
constexpr int OutQueueSize = 1024; // bytes, transmit queue of the port; also the longest Send

constexpr const char* ProductName = "Tavrine";
constexpr const char* VersionText = "0.02a";

} // namespace tavrine
