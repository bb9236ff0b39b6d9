#include "app/window/form7.h"

namespace valdrix {

Form7::Form7(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form7"));
}

platform::ui::FormHolder<Form7>& form7() {
    static platform::ui::FormHolder<Form7> holder;
    return holder;
}

} // namespace valdrix
