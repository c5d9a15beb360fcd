/*
 * Paints a pixmap either scaled to the widget or centred at full size, and turns a left press and
 * release into clicked(). The click itself leaves the mode as it is; setStretch changes it and
 * asks for a repaint.
 */
#include "app/ToggleStretchImage.h"

#include <QMouseEvent>
#include <QPainter>

namespace tavrine {

ToggleStretchImage::ToggleStretchImage(QWidget* parent) : QWidget(parent) {}

void ToggleStretchImage::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void ToggleStretchImage::setStretch(bool stretch) {
    if (stretch_ == stretch) return;
    stretch_ = stretch;
    update();
}

void ToggleStretchImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    if (stretch_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), picture_);
        return;
    }
    // Centred at full size: a picture larger than the box shows its middle part.
    const QSize size = picture_.deviceIndependentSize().toSize();
    // The offset goes negative for a larger picture: 60 wide with a picture of 100 gives -20, so
    // columns 20 to 79 show.
    const QPoint topLeft((width() - size.width()) / 2, (height() - size.height()) / 2);
    painter.drawPixmap(QRect(topLeft, size), picture_);
}

void ToggleStretchImage::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
}

void ToggleStretchImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) emit clicked();
}

} // namespace tavrine
