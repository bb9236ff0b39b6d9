#pragma once

#include "platform/ui/formholder.h"

#include <QWidget>

namespace valdrix {

// The enlarged shareholders picture of the analysis window.
// The analysis window closes it with itself.
class Form7 : public QWidget {
    Q_OBJECT
public:
    explicit Form7(QWidget* parent = nullptr);
};

platform::ui::FormHolder<Form7>& form7();

} // namespace valdrix
