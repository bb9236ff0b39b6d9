#pragma once

#include "platform/ui/formholder.h"

#include <QWidget>

namespace valdrix {

// The enlarged share graph of the analysis window.
// The analysis window closes it with itself.
class Form8 : public QWidget {
    Q_OBJECT
public:
    explicit Form8(QWidget* parent = nullptr);
};

platform::ui::FormHolder<Form8>& form8();

} // namespace valdrix
