/*
 * Reshapes run results and log failures into text for the user; the tray tip passes its status
 * through the same reshaping.
 */
#include "core/form/RunResultText.h"

#include "core/UConst.h"

namespace tavrine {

std::string readableRunResult(const std::string& statusText) {
    const std::string tag = "AdjustTime ";
    if (statusText.compare(0, tag.size(), tag) != 0) return statusText;
    const std::size_t open = statusText.find('(', tag.size());
    // Searching from the bracket keeps `less` at or after `open`, so the lengths below cannot wrap
    // around.
    const std::size_t less = statusText.find(")<", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || less == std::string::npos || statusText.back() != '>')
        return statusText;
    std::string text = statusText.substr(0, open);
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += statusText.substr(open, less + 1 - open);
    // Skips the two characters of ")<" and drops the final ">": "<JJY adjusted>" leaves "JJY
    // adjusted".
    text += ' ' + statusText.substr(less + 2, statusText.size() - less - 3);
    return text;
}

std::string trayTipText(const std::string& lastStatusText) {
    std::string tip = ProductName;
    if (!lastStatusText.empty()) tip += "\n" + readableRunResult(lastStatusText);
    return tip;
}

std::string logNotShownText(const std::string& path, const std::string& reason) {
    return "ログを表示できません。(" + (path.empty() ? reason : path + ": " + reason) + ")";
}

} // namespace tavrine
