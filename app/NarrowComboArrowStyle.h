// A style for a narrow combo box: a slim drop-down arrow leaves room for the text it holds.
#pragma once

#include <QProxyStyle>

namespace tavrine {

// The application's style with the drop-down arrow of combo boxes `arrowWidth` pixels wide.
class NarrowComboArrowStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit NarrowComboArrowStyle(int arrowWidth) : arrowWidth_(arrowWidth) {}

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;

private:
    int arrowWidth_;
};

} // namespace tavrine
