#pragma once

#include "platform/ui/formholder.h"

#include <QWidget>

namespace valdrix {

// The report window: the analysis's eight pages, each printable.
// The analysis window closes it with itself.
class Form9 : public QWidget {
    Q_OBJECT
public:
    explicit Form9(QWidget* parent = nullptr);
};

platform::ui::FormHolder<Form9>& form9();

} // namespace valdrix
