// The program's own pictures, built into the executable from app/resources/tavrine.qrc.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tavrine {

// The application's icon (a clock face) at every size drawn for it; windows and the tray use it.
QIcon applicationIcon();
// The about box's 100 x 100 picture: the clock receiving the time signal.
QPixmap aboutPicture();
// The check mark of an OK button.
QIcon checkMarkIcon();

} // namespace tavrine
