#include "overlays/Tarvik_Forms.h"

#include "core/Tarvik_Global_Widgets.h"

namespace tarvik {

QPushButton* Button(QWidget* parent, const char* caption, const QRect& rect) {
    auto* button = new QPushButton(Latin1Text(caption), parent);
    button->setGeometry(rect);
    return button;
}

} // namespace tarvik
