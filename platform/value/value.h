#pragma once

#include "platform/value/enterednumber.h"

#include <QString>

#include <optional>
#include <variant>

namespace platform {

// A text-or-number value: empty at start, later a text or a number.
// Empty equals both "" and 0; a text that reads as a number equals that
// number; two texts compare exactly. Comparing a text that is no number
// with a number throws Failure (a type mismatch).
class Value {
public:
    Value() = default;
    Value(const QString& text) : m_v(text) {}
    Value(const char* text) : m_v(QString::fromUtf8(text)) {}
    Value(double number) : m_v(number) {}
    Value(int number) : m_v(double(number)) {}

    bool isEmpty() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isText() const { return std::holds_alternative<QString>(m_v); }
    bool isNumber() const { return std::holds_alternative<double>(m_v); }

    // Text form: a text unchanged, a number in the stored number form,
    // empty as "".
    QString toText() const;
    // Number: empty gives 0, a numeric text its number; other text throws.
    double toNumber() const;

    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, QString, double> m_v;
};

// Whether the value equals 1 by the rules above, without the type mismatch:
// a text that is no number is not 1. The program's switches hold 0 or 1.
bool isOne(const Value& value);

// The one form in which numbers are written into database files and read
// back: "." decimal point, no grouping, no exponent for ordinary magnitudes,
// no trailing ".0", -0 written as "0".
QString storedNumberText(double number);

// Reads number text in the stored form (surrounding blanks allowed, an
// exponent accepted). Anything else gives no value.
std::optional<double> parseStoredNumber(const QString& text);

// Reads stored number text in the stored form, "0" for empty or unreadable
// text.
double storedNumberOrZero(const QString& text);

// A stored figure as the analysis reads it and as the data panel reads the
// same text once the user touches its box: through readEnteredNumber, with
// the box's reading of a lone separator (Decimal for the share price and
// the exchange rate, Thousands for the figures); text that neither takes,
// in the user's regional number format. `twoReadings`: a lone separator
// before three digits whose other reading is another number ("1,085"),
// which the analysis names. No value for a text no reading takes, nor for
// one that is no finite number.
// The one reading of figure text, stored or entered: readEnteredNumber
// with the box's reading of a lone separator, else the stored number form
// (an exponent of more digits), else the user's regional number format,
// these two as the digits of the number they read. No value for a text no
// reading takes, nor for one that is no finite number.
std::optional<EnteredNumber> readFigure(const QString& text, LoneSeparator lone);

struct StoredFigure {
    double value = 0;
    bool twoReadings = false;
};
std::optional<StoredFigure> readStoredFigureNamed(const QString& text, LoneSeparator lone);
std::optional<double> readStoredFigure(const QString& text,
                                       LoneSeparator lone = LoneSeparator::Decimal);

// The leading-number conversion used for typed figures: blanks are skipped
// anywhere, one sign, "." the only decimal point, an E or D exponent, &H
// and &O prefixes; it stops at the first character that does not fit and
// never fails (no digits gives 0).
double leadingNumber(const QString& text);

// A number in fixed notation with that many decimals that shows no digit
// the double does not hold: past the digits that read back as the same
// double, zeros (a 30-digit figure read into a double keeps 17 of them).
QString fixedDigits(double number, int decimals);

// Display of a number in the user's locale (the default locale, which is
// the system's unless a test sets another) with the pattern "#,##0":
// grouped, rounded to a whole number, no digit shown that it does not hold.
QString groupedWhole(double number);

// A stored whole-number figure as the pattern "#,##0" shows it: in the
// stored form, its own digits, every one (rounded to a whole number, halves
// away from zero); else the number readStoredFigure reads, as the analysis
// does. Nothing for a text no reading takes.
std::optional<QString> groupedStoredFigure(const QString& stored);

} // namespace platform
