#include "app/window/form9.h"

namespace valdrix {

Form9::Form9(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form9"));
}

platform::ui::FormHolder<Form9>& form9() {
    static platform::ui::FormHolder<Form9> holder;
    return holder;
}

} // namespace valdrix
