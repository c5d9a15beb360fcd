// Narrow edit boxes show the start of their text while the user is elsewhere.
#pragma once

class QLineEdit;
class QWidget;

namespace tavrine {

// A text wider than its box scrolls so that the cursor shows, and the cursor stays at the end
// after a program sets the text: "COM12" would read ":OM12", 123456789 "6789". Whenever the
// box does not have the focus (it lost it, or a program set the text), its start shows.
// `focusOwner` is the widget that takes the focus for the box (a combo box for its edit).
void showTextStartWhenUnfocused(QLineEdit* edit, QWidget* focusOwner);

} // namespace tavrine
