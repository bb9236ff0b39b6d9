#pragma once

#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace platform::ui {

// The roads by which text reaches a one-line box other than a key typed
// into it. Typed stands for what the box's own key handling adds besides
// the typed characters (undo and redo by their keys); Other for any road
// the box may have besides those named.
enum class EntryRoad { Typed, Paste, Drop, InputMethod, Accessibility, Other };

// Text entered into a box, and the part of the box's text it is to replace.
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
// refuse it. Text that reaches the box through its setText (an assistive
// technology writing through the accessibility interface does) is an
// entry too, of the box's whole text: the program puts its own text with
// setProgramText, which stands as given. Typed keys are the program's own
// key handlers' to filter; what the box's key handling adds besides them
// comes as a Typed entry, unless it brings back the program's own text.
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

// Characters that the program's key handlers let through, typed into the
// box as its keys would type them (a key typing another character, the
// characters of a key event that carried several), cut to the box's
// length.
void typeText(QLineEdit* box, const QString& text);

// Characters no key types and no box shows as such: control characters
// (line feeds and tabs in pasted text among them), format characters
// (invisible marks, direction overrides, the byte-order mark), line and
// paragraph separators.
bool isInvisible(char32_t c);
QString withoutInvisibleCharacters(const QString& text);

// The character a key stands for in a box that takes figures: a digit of
// any script as 0 to 9, a compatibility form (full-width) as its plain one.
char32_t plainCharacter(char32_t c);

// A number as people paste it, read whole: digits of any script, grouped
// in thousands by commas, points, blanks or apostrophes, a decimal comma
// or point, a sign (also the typographic minus and dashes) or accountants'
// parentheses for a negative, a currency sign before or after, an
// exponent. The digits are kept as written, never through a double.
struct EnteredNumber {
    bool negative = false;
    QString whole;    // digits before the decimal separator
    QString fraction; // digits after it
    bool point = false;
    bool exponent = false;

    bool isZero() const;
    bool hasFraction() const; // a non-zero digit after the separator
    // Close to the text entered: its digits as written, "." the point.
    QString asEntered() const;
    // The shortest form: no leading or trailing zeros, no "-0".
    QString plain() const;
};

// How a lone separator between one to three digits (no leading zero) and
// exactly three is read ("1,234", "1.000"): both ambiguous, they are
// thousands where the box takes no decimals, so that a figure never comes
// out a thousand times smaller for the mark its writer's country uses.
// Where a box takes decimals its point stays the decimal point, as typed
// keys have it there; a rate reads either mark as the decimal point.
enum class LoneSeparator {
    Thousands,      // "1,234" and "1.234" are both 1234
    PointIsDecimal, // "1,234" is 1234, "1.234" is 1.234
    Decimal,        // both are 1.234
};

// Where the reading cannot be thousands ("1.5", "0.925", "1,2345"), the
// separator is the decimal point. No value when the text is not one number.
std::optional<EnteredNumber> readEnteredNumber(const QString& text, LoneSeparator lone);

} // namespace platform::ui
