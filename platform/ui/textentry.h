#pragma once

#include <QString>

#include <functional>

class QLineEdit;

namespace platform::ui {

// What a one-line box keeps of text entered into it: each character kept,
// replaced or dropped as the box's key filter would treat it typed.
using TextFilter = std::function<QString(const QString& entered)>;

// Text that reaches the box other than by a typed key passes filter before
// the box takes it: pasted (the paste keys, the context menu, the middle
// button), dropped, or committed by an input method. It is filtered whole
// before the box's length limit cuts it, as typed keys are refused before
// they count. Whatever else adds text to the box (any road the box may
// have besides these) passes the filter too, so the box never holds a
// character its filter refuses, beyond what the program put there itself.
// The filter runs inside the box's own handling of the event: it may write
// a hint, but must open no window.
void filterEnteredText(QLineEdit* box, TextFilter filter);

// Characters no key types into a box: control characters (line feeds and
// tabs in pasted text among them).
QString withoutControlCharacters(const QString& text);

} // namespace platform::ui
