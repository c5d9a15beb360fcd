/*
 * Reshapes the status text of a run for the places that show it: a status bar of limited width,
 * and a tray tip of limited length. The functions keep no state and find the parts by their
 * punctuation, "(", "s)<" and a closing ">"; text without that form keeps its wording.
 */
#include "core/form/RunResultText.h"

#include "core/UConst.h"

#include <algorithm>

namespace tavrine {
namespace {

const char* const Ellipsis = "\u2026";

// Where the UTF-8 character starting at `at` ends.
std::size_t codePointEnd(const std::string& text, std::size_t at) {
    // Steps at least one byte, so the loop in trayTipText moves on even from a stray continuation
    // byte.
    do
        ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    return at;
}

// The UTF-16 code units of the UTF-8 character from `at` to `end`: two beyond U+FFFF.
std::size_t utf16Units(std::size_t at, std::size_t end) {
    return end - at == 4 ? 2 : 1;
}

} // namespace

// Turns "AdjustTime 12:00:00(0.5s)<OK>" into "AdjustTime 12:00:00 (0.5s) OK".
std::string readableRunResult(const std::string& statusText) {
    const std::string tag = "AdjustTime ";
    if (statusText.compare(0, tag.size(), tag) != 0) return statusText;
    const std::size_t open = statusText.find('(', tag.size());
    const std::size_t less = statusText.find(")<", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || less == std::string::npos || statusText.back() != '>')
        return statusText;
    std::string text = statusText.substr(0, open);
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += statusText.substr(open, less + 1 - open);
    // Skips ")<" and drops the final ">". The closing ">" was checked above, so the length cannot
    // go below zero.
    text += ' ' + statusText.substr(less + 2, statusText.size() - less - 3);
    return text;
}

std::size_t adjustmentFigureEnd(const std::string& statusText) {
    const std::size_t close = statusText.find("s)<");
    if (close == std::string::npos || statusText.back() != '>' ||
        statusText.rfind('(', close) == std::string::npos)
        return std::string::npos;
    // Just past "s)", so the figure's closing bracket is kept. Any leading word will do, which
    // lets the "Chrony" and "NTP" results of a feed match too.
    return close + 2;
}

StatusBarText fitStatusBarText(const std::string& statusText, int room, int pixelSize,
                               int smallestPixelSize,
                               const std::function<int(const std::string&, int)>& widthAt) {
    const std::size_t figureEnd = adjustmentFigureEnd(statusText);
    if (figureEnd == std::string::npos || widthAt(statusText, pixelSize) <= room)
        return {statusText, pixelSize};
    const std::string upToFigure = statusText.substr(0, figureEnd);
    const std::string head = upToFigure + Ellipsis;
    // Keeps the loop below running at least once, and keeps the fallbacks from using a size above
    // pixelSize.
    smallestPixelSize = std::min(smallestPixelSize, pixelSize);
    for (int size = pixelSize; size >= smallestPixelSize; --size) {
        // At each size the whole text is tried before the shortened one, but a larger size wins
        // over completeness: a head that fits at 12 is taken even if the whole text would fit at
        // 11.
        if (widthAt(statusText, size) <= room) return {statusText, size};
        if (widthAt(head, size) <= room) return {head, size};
    }
    // The words before the figure go from the first on ("AdjustTime" is in every result), the
    // time last.
    const std::size_t open = upToFigure.rfind('(');
    // A search that finds no further space gives npos, which is not below open, so the loop ends.
    // "AdjustTime 12:00:00(0.5s)" first becomes the time and figure between two ellipses.
    for (std::size_t space = upToFigure.find(' '); space < open;
         space = upToFigure.find(' ', space + 1)) {
        const std::string fewerWords = Ellipsis + upToFigure.substr(space + 1) + Ellipsis;
        if (widthAt(fewerWords, smallestPixelSize) <= room) return {fewerWords, smallestPixelSize};
    }
    // The last resort is returned unmeasured, so it may still be wider than room.
    return {Ellipsis + upToFigure.substr(open) + Ellipsis, smallestPixelSize};
}

std::string trayTipText(const std::string& lastStatusText) {
    std::string tip = ProductName;
    if (!lastStatusText.empty()) tip += "\n" + readableRunResult(lastStatusText);
    // Cut between whole characters, with room left for the ellipsis.
    std::size_t units = 0;
    std::size_t cut = 0;
    for (std::size_t at = 0; at < tip.size();) {
        const std::size_t next = codePointEnd(tip, at);
        units += utf16Units(at, next);
        // Strictly less, because the ellipsis takes one unit itself. With a room of 10, a plain
        // tip of 10 units stays whole, and one of 11 keeps 9 and the ellipsis.
        if (units < TrayTipRoom) cut = next;
        at = next;
    }
    return units <= TrayTipRoom ? tip : tip.substr(0, cut) + Ellipsis;
}

std::string logNotShownText(const std::string& path, const std::string& reason) {
    return "ログを表示できません。(" + (path.empty() ? reason : path + ": " + reason) + ")";
}

} // namespace tavrine
