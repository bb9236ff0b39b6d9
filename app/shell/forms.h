#pragma once

#include "platform/ui/formholder.h"

namespace valdrix {

class Form1;
class Form10;

// The one instance of each window of the program, reached by name. Other
// windows add their own holders next to their classes.
platform::ui::FormHolder<Form1>& form1();
platform::ui::FormHolder<Form10>& form10();

} // namespace valdrix
