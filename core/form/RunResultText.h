// Texts that let a person read a run's whole result where the status bar cuts it short.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tavrine {

// The status text of a run as a sentence: "AdjustTime 9:13:46(42.4994s)<JJY adjusted>" reads
// "AdjustTime 9:13:46 (42.4994s) JJY adjusted"; other texts stay as they are.
std::string readableRunResult(const std::string& statusText);

// Where the adjustment figure of a status text ends: just after "(42.4994s)" in
// "AdjustTime 9:13:46(42.4994s)<JJY adjusted>" (and in the time servers' "NTP …(…s)<…>");
// npos for a text without one.
std::size_t adjustmentFigureEnd(const std::string& statusText);

// What a status bar `room` pixels wide shows of a status text, and at which font size. A text
// that fits stays whole at `pixelSize`. One with an adjustment figure keeps the figure whole: at
// the largest size down to `smallestPixelSize` at which the whole text fits, or else the text up
// to the figure and "…" does; failing that, at the smallest, the first words before the figure
// give way to a leading "…". Other texts stay whole, for the bar to cut.
struct StatusBarText {
    std::string text;
    int pixelSize = 0;
};
StatusBarText fitStatusBarText(const std::string& statusText, int room, int pixelSize,
                               int smallestPixelSize,
                               const std::function<int(const std::string&, int)>& widthAt);

// The tray icon's tip: the product name, and on the next line the latest run's result when
// there is one. It holds at most TrayTipRoom UTF-16 units (Windows' tip holds no more): a longer
// receiver's status is cut with "…", the figure before it kept.
constexpr std::size_t TrayTipRoom = 127;
std::string trayTipText(const std::string& lastStatusText);

// The status when the log could not be shown: its path and why.
std::string logNotShownText(const std::string& path, const std::string& reason);

} // namespace tavrine
