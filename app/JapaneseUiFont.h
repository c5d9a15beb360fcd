// The font of the program's windows: "ＭＳ Ｐゴシック" 12 pixels high, or the nearest Japanese
// face.
#pragma once

#include <QFont>

namespace tavrine {

// "ＭＳ Ｐゴシック" where installed, else the first proportional Japanese gothic face found
// (IPA P Gothic and others); the families left over remain as fallbacks for missing glyphs.
QFont japaneseUiFont();

} // namespace tavrine
