// A picture that is shrunk (or grown) to its box, or shows its middle at full size; a click on it
// switches between the two, as the about box's picture does.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace tavrine {

class ToggleStretchImage : public QWidget {
    Q_OBJECT
public:
    explicit ToggleStretchImage(QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }
    bool stretch() const { return stretch_; }
    void setStretch(bool stretch);

signals:
    // The left button went down and up again over the picture.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
    bool stretch_ = true;
    bool pressed_ = false;
};

} // namespace tavrine
