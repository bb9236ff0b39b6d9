#include "app/window/form8.h"

namespace valdrix {

Form8::Form8(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form8"));
}

platform::ui::FormHolder<Form8>& form8() {
    static platform::ui::FormHolder<Form8> holder;
    return holder;
}

} // namespace valdrix
