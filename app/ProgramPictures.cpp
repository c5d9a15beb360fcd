/*
 * Loads the pictures from Qt's compiled-in resources; QPixmap needs the application object to
 * exist first.
 */
#include "app/ProgramPictures.h"

namespace tavrine {

QIcon applicationIcon() {
    QIcon icon;
    // A file for each size, such as tavrine-48.png, spares QIcon from scaling at these sizes.
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/tavrine/tavrine-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap aboutPicture() {
    return QPixmap(QStringLiteral(":/tavrine/radio-clock-100.png"));
}

QIcon checkMarkIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/tavrine/check-mark-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/tavrine/check-mark-32.png"), QSize(32, 32));
    return icon;
}

} // namespace tavrine
