/*
 * Shows the boxes with QMessageBox, whose nested event loop keeps timers and sockets running while
 * the caller waits.
 */
#include "app/MessageBoxes.h"

#include "core/UConst.h"

#include <QMessageBox>

namespace tavrine {
namespace {

class QtMessageBoxes final : public MessageBoxes {
public:
    void message(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(ProductName), text, QMessageBox::Ok,
                        parent);
        box.exec();
    }
    void error(QWidget* parent, const QString& text) override {
        QMessageBox::critical(parent, QString::fromUtf8(ProductName), text);
    }
};

} // namespace

MessageBoxes& standardMessageBoxes() {
    // One object without state, made on first use; callers borrow it and must not delete it.
    static QtMessageBoxes boxes;
    return boxes;
}

} // namespace tavrine
