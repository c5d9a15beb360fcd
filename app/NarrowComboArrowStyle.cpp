/*
 * Lays out the arrow and text field of combo boxes itself and leaves all else to the base style.
 */
#include "app/NarrowComboArrowStyle.h"

#include <QStyleOptionComplex>

namespace tavrine {

QRect NarrowComboArrowStyle::subControlRect(ComplexControl control,
                                            const QStyleOptionComplex* option, SubControl part,
                                            const QWidget* widget) const {
    if (control != CC_ComboBox) return QProxyStyle::subControlRect(control, option, part, widget);
    // With a width of 60 and an arrow of 12, the arrow takes columns 46 to 57 and the text 1 to
    // 44; visualRect mirrors both for right-to-left layouts.
    const QRect frame = option->rect.adjusted(1, 2, -2, -2);
    switch (part) {
    case SC_ComboBoxArrow:
        return visualRect(
            option->direction, option->rect,
            QRect(frame.right() - arrowWidth_ + 1, frame.top(), arrowWidth_, frame.height()));
    case SC_ComboBoxEditField:
        return visualRect(
            option->direction, option->rect,
            QRect(frame.left(), frame.top(), frame.width() - arrowWidth_ - 1, frame.height()));
    default:
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
}

} // namespace tavrine
