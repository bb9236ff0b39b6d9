#pragma once

#include <QString>

#include <optional>

namespace platform {

// Characters that steer how a text shows or where it breaks without being
// seen, which no name or location keeps: control characters (line feeds
// and tabs in pasted text among them, DEL too), the direction overrides,
// embeddings and isolates, the byte-order mark, and the line and paragraph
// separators. Other invisible characters are parts of words: the
// zero-width joiner and non-joiner of Persian and Indic scripts and of
// emoji, the direction marks, the soft hyphen.
bool isSteeringCharacter(char32_t c);
QString withoutSteeringCharacters(const QString& text);

// The character a key stands for in a box that takes figures: a digit of
// any script as 0 to 9, a dash or the minus sign as "-", a compatibility
// form (full-width) of a sign or separator as its plain one.
// The Arabic decimal and thousands separators are the point and the comma.
char32_t plainCharacter(char32_t c);

// How a lone separator (one comma or one point, no other) between one to
// three digits that start with no zero and exactly three more is read:
// "1,234" and "1.234" each mean two numbers, a thousand times apart.
enum class LoneSeparator {
    // Where a box takes whole numbers only: thousands, 1234. The other
    // reading could not be taken there anyway.
    Thousands,
    // Where a box takes decimals: the decimal point, 1.234, the way the
    // box's keys type either mark.
    Decimal,
};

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
    // How the separators were read, which the user is told where a text
    // can mean two numbers: a comma taken for the decimal point, and a lone
    // separator before three digits taken for thousands.
    bool commaDecimal = false;
    bool loneGroup = false;
    // A lone separator before three digits, which either reading takes
    // ("1,234", "1.234"), whichever was taken.
    bool twoReadings = false;
    // The separators as read, in their plain forms (plainNumberCharacter):
    // the decimal separator and the thousands separator, none if the text
    // has none.
    QChar decimalMark;
    QChar groupMark;

    bool isZero() const;
    bool hasFraction() const; // a non-zero digit after the separator
    // Close to the text entered: its digits as written, "." the point.
    QString asEntered() const;
    // The shortest form: no leading or trailing zeros, no "-0".
    QString plain() const;
    // Brought to the nearest whole number, halves away from zero.
    EnteredNumber rounded() const;
};

// A character of entered number text in its plain form: a blank of any
// kind as a space, the typographic apostrophes as "'", else as
// plainCharacter gives it.
char32_t plainNumberCharacter(char32_t c);

// Where the reading cannot be thousands ("1.5", "0.925", "1,2345"), the
// separator is the decimal point. No value when the text is not one number:
// a tab or a line end between digits parts two cells of a spreadsheet.
std::optional<EnteredNumber> readEnteredNumber(const QString& text, LoneSeparator lone);

} // namespace platform
