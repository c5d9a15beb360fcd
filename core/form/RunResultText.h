// Texts that let a person read a run's whole result where the status bar cuts it short.
#pragma once

#include <string>

namespace tavrine {

// The status text of a run as a sentence: "AdjustTime 9:13:46(42.4994s)<JJY adjusted>" reads
// "AdjustTime 9:13:46 (42.4994s) JJY adjusted"; other texts stay as they are.
std::string readableRunResult(const std::string& statusText);

// The tray icon's tip: the product name, and on the next line the latest run's result when
// there is one.
std::string trayTipText(const std::string& lastStatusText);

// The status when the log could not be shown: its path and why.
std::string logNotShownText(const std::string& path, const std::string& reason);

} // namespace tavrine
