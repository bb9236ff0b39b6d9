#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

namespace platform::ui {

// The roads by which text reaches a one-line box other than a key typed
// into it. Typed stands for what the box's own key handling adds besides
// the typed characters (undo and redo by their keys) and for what it takes
// away; Other for any road the box may have besides those named.
enum class EntryRoad { Typed, Paste, Drop, InputMethod, Accessibility, Other };

// Text entered into a box, and the part of the box's text it is to replace.
// Text taken away alone is an entry without text.
struct Entry {
    QString text;
    QString before; // the box's whole text before it
    int start = 0;  // the replaced part of `before`
    int length = 0;
    EntryRoad road = EntryRoad::Other;

    // The box's text if the entry were taken as it stands.
    QString result() const { return before.left(start) + text + before.mid(start + length); }
};

// What the box does with an entry: takes `text` in its place, or takes
// nothing (`taken` false; the box stays as it was) and, when `why` is
// given, says why. With `whole`, `text` is the box's whole new text: the
// entry read together with the text beside it, which the box then holds
// in place of all it held.
struct EntryResult {
    bool taken = true;
    QString text;
    QString why;
    bool whole = false;
    // With `whole`, where the caret goes in the new text (-1: after the
    // part that changed).
    int caret = -1;
};

struct EntryRules {
    std::function<EntryResult(const Entry&)> filter;
    // Called with `why` once the event that brought a refused entry has
    // been handled, so it may open a window.
    std::function<void(const QString& why)> refused;
};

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

// As above, each entry judged whole, where it goes, with the right to
// refuse it; what is taken away is judged too (unless it leaves the box
// empty), so that what is left is what the box may hold. Text that
// reaches the box through its setText (an assistive technology writing
// through the accessibility interface does) is an entry too, of the box's
// whole text: the program puts its own text with setProgramText, which
// stands as given. Typed keys are the program's own key handlers' to
// filter; what the box's key handling adds or takes away besides them
// comes as a Typed entry, unless it brings back the program's own text.
// An input method's commit is put in exactly as judged, or not at all.
void filterEnteredText(QLineEdit* box, EntryRules rules);

// The program's own text into a box: it stands as given, whatever the
// box's filter says, and whatever its length.
void setProgramText(QLineEdit* box, const QString& text);

// The number of characters that entries and typed keys may bring a box
// whose entries are judged whole (0: no limit). It is applied after the
// filter, so refused characters never count against it; the box's own
// maximum length is lifted, so that it cuts nothing before the filter has
// seen it, and the program's own text is never cut.
void setEntryLimit(QLineEdit* box, int length);

// The box's whole text made `text` by one edit, which one undo takes
// back, the caret put at `caret`: what a key handler makes of a key that
// changes more than the box's own handling of it would.
void editText(QLineEdit* box, const QString& text, int caret);

// Characters that the program's key handlers let through, typed into the
// box as its keys would type them (a key typing another character, the
// characters of a key event that carried several), cut to the box's
// length.
void typeText(QLineEdit* box, const QString& text);

// Runs `modal`, which opens a box in the middle of typing (a reminder that
// a field's first key brings up), with the keys typed meanwhile held back:
// those typed ahead, before the box had the keyboard, and those typed on
// while it is up. Once `modal` has returned they reach `window` in the
// order they were typed, as they were typed, and the keys typed since come
// after them. No clock decides which key is whose: with the box on the
// keyboard, a key that answers it (Return, Space, Escape, Tab, Y, N) goes
// to it while no key waits; any other key waits, and every key after it,
// and the box says so. Keys pressed with Alt (the box's buttons' own keys)
// and the modifier keys alone always go to the box. Where the keys do not
// come through an X server, `modal` simply runs.
void holdTypedKeys(QWidget* window, const std::function<void()>& modal);

} // namespace platform::ui
