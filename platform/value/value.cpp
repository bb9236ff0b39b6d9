/*
 * Converts between Value (empty, text or number), the text in which numbers are stored, and
 * figures people type or paste. storedNumberText writes the stored form and parseStoredNumber
 * reads it. Value's conversions and comparison go through these two and throw Failure on a type
 * mismatch. readFigure tries the entered-number reader, then the stored form, then the user's
 * locale. The grouping functions format whole numbers in the user's locale from exact digits
 * rather than through a double.
 */
#include "platform/value/value.h"
#include "platform/value/enterednumber.h"
#include "platform/value/failure.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace platform {

Failure::Failure(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

QString Value::toText() const {
    if (isText())
        return std::get<QString>(m_v);
    if (isNumber())
        return storedNumberText(std::get<double>(m_v));
    return QString();
}

// Empty and empty text give 0; other text that is not in stored form throws, where
// storedNumberOrZero answers 0.
double Value::toNumber() const {
    if (isNumber())
        return std::get<double>(m_v);
    if (isEmpty())
        return 0;
    const QString& t = std::get<QString>(m_v);
    if (t.isEmpty())
        return 0; // VB reads "" as 0 only in comparisons with Empty; a type mismatch otherwise
    if (auto n = parseStoredNumber(t))
        return *n;
    throw Failure(QStringLiteral("Type mismatch"));
}

// Empty equals empty text and a number 0. Text against a number compares as numbers, and throws
// Failure when the text is not in stored form. Text against text compares exactly, so "1.0"
// differs from "1".
bool operator==(const Value& a, const Value& b) {
    if (a.isEmpty() && b.isEmpty())
        return true;
    if (a.isEmpty() || b.isEmpty()) {
        const Value& other = a.isEmpty() ? b : a;
        if (other.isText())
            return std::get<QString>(other.m_v).isEmpty();
        return std::get<double>(other.m_v) == 0;
    }
    if (a.isText() && b.isText())
        return std::get<QString>(a.m_v) == std::get<QString>(b.m_v);
    if (a.isNumber() && b.isNumber())
        return std::get<double>(a.m_v) == std::get<double>(b.m_v);
    const QString& text = a.isText() ? std::get<QString>(a.m_v) : std::get<QString>(b.m_v);
    double number = a.isNumber() ? std::get<double>(a.m_v) : std::get<double>(b.m_v);
    auto n = parseStoredNumber(text);
    if (!n)
        throw Failure(QStringLiteral("Type mismatch"));
    return *n == number;
}

bool isOne(const Value& value) {
    try {
        return value == Value(1);
    } catch (const Failure&) {
        return false;
    }
}

// Gives the shortest digits that read back as the same double: fixed from 1e-6 up to below 1e21,
// scientific outside. So 0.1 gives "0.1" and 1e21 gives "1e+21". Negative zero equals 0 and also
// gives "0".
QString storedNumberText(double number) {
    if (number == 0 || std::isnan(number))
        return QStringLiteral("0");
    char buf[512];
    double magnitude = std::fabs(number);
    auto format = (magnitude >= 1e-6 && magnitude < 1e21) ? std::chars_format::fixed
                                                          : std::chars_format::scientific;
    auto res = std::to_chars(buf, buf + sizeof buf, number, format);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// Skips one leading '+', which from_chars would refuse; from_chars must read the rest in full.
// "+1.5" reads 1.5, "1e5" reads 100000, and "1,5" has no value.
std::optional<double> parseStoredNumber(const QString& text) {
    QByteArray s = text.trimmed().toLatin1();
    if (s.isEmpty())
        return std::nullopt;
    const char* first = s.constData();
    const char* last = first + s.size();
    if (*first == '+')
        ++first;
    if (first == last || *first == '+' || (first != s.constData() && *first == '-'))
        return std::nullopt;
    // from_chars takes "inf" and "nan"; stored numbers never hold them. A
    // sign inside can only be an exponent's: from_chars stops at any other.
    for (const char* p = first; p != last; ++p)
        if (std::string_view("0123456789.-+eE").find(*p) == std::string_view::npos)
            return std::nullopt;
    double value = 0;
    // An overflowing exponent such as "1e999" sets an error, so it has no value.
    auto res = std::from_chars(first, last, value);
    if (res.ec != std::errc() || res.ptr != last)
        return std::nullopt;
    return value;
}

double storedNumberOrZero(const QString& text) {
    return parseStoredNumber(text).value_or(0);
}

// Entered forms come first, so "1,5" and "(12)" read as people write them. A double found through
// the stored form or the locale is rewritten in stored form and read again, so every answer is an
// EnteredNumber.
std::optional<EnteredNumber> readFigure(const QString& text, LoneSeparator lone) {
    const QString t = text.trimmed();
    std::optional<EnteredNumber> figure = readEnteredNumber(t, lone);
    if (!figure) {
        std::optional<double> number = parseStoredNumber(t);
        if (!number) {
            bool ok = false;
            const double regional = QLocale().toDouble(t, &ok);
            if (ok)
                number = regional;
        }
        if (number && std::isfinite(*number))
            figure = readEnteredNumber(storedNumberText(*number), LoneSeparator::Decimal);
    }
    if (!figure || !std::isfinite(figure->plain().toDouble()))
        return std::nullopt;
    return figure;
}

// With Decimal, "1.234" reads 1.234 and is left unmarked, since the stored form writes it that
// way. "1,234" also reads 1.234 but is marked as possibly another number. With Thousands, "1.234"
// reads 1234 and is marked.
std::optional<StoredFigure> readStoredFigureNamed(const QString& text, LoneSeparator lone) {
    const std::optional<EnteredNumber> figure = readFigure(text, lone);
    if (!figure)
        return std::nullopt;
    // "1.234" the program wrote itself in the share price is its number;
    // a lone separator read as thousands, or in a form the program never
    // writes, can mean another.
    return StoredFigure{figure->plain().toDouble(),
                        figure->twoReadings &&
                            (figure->loneGroup || !parseStoredNumber(text.trimmed()))};
}

std::optional<double> readStoredFigure(const QString& text, LoneSeparator lone) {
    const std::optional<StoredFigure> figure = readStoredFigureNamed(text, lone);
    return figure ? std::optional<double>(figure->value) : std::nullopt;
}

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// &H / &O literal: up to 4 digits wrap as a 16-bit integer, more as 32-bit.
double radixNumber(const QString& digits, int radix) {
    if (digits.isEmpty())
        return 0;
    // &HFFFF gives -1 and &H8000 gives -32768; six octal digits up to &O177777 wrap the same way.
    // A larger value counts as signed 32 bits: &H10000 gives 65536, &O200000 gives 65536 and
    // &HFFFFFFFF gives -1.
    uint64_t v = 0;
    for (QChar c : digits)
        v = v * radix +
            uint64_t(c.digitValue() >= 0 ? c.digitValue() : c.toLower().unicode() - u'a' + 10);
    int bits16 = radix == 16 ? 4 : 6;
    if (digits.size() <= bits16 && v <= 0xFFFF)
        return double(int16_t(uint16_t(v)));
    return double(int32_t(uint32_t(v)));
}

} // namespace

// Reads the number a text starts with and ignores the rest; text with no leading digits gives 0.
// Blanks are dropped first, so "1 2 3" reads 123 and "- 5" reads -5.
double leadingNumber(const QString& text) {
    // Gather the characters that fit, blanks skipped anywhere.
    QString s;
    for (QChar c : text)
        if (!isBlank(c))
            s += c;
    int i = 0;
    const int n = s.size();
    // Only H or O after '&' starts a literal; '&' followed by anything else reads 0.
    if (n >= 2 && s[0] == u'&') {
        QChar kind = s[1].toUpper();
        int radix = kind == u'H' ? 16 : (kind == u'O' ? 8 : 0);
        if (radix) {
            QString digits;
            for (i = 2; i < n; ++i) {
                QChar c = s[i].toLower();
                bool ok = radix == 16 ? (c.isDigit() || (c >= u'a' && c <= u'f'))
                                      : (c >= u'0' && c <= u'7');
                // Digits past eight hex or eleven octal are not read.
                if (!ok || digits.size() >= (radix == 16 ? 8 : 11))
                    break;
                digits += c;
            }
            return radixNumber(digits, radix);
        }
        return 0;
    }
    std::string out;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) {
        if (s[i] == u'-')
            out += '-';
        ++i;
    }
    bool digits = false, point = false;
    for (; i < n; ++i) {
        QChar c = s[i];
        if (c >= u'0' && c <= u'9') {
            out += char(c.unicode());
            digits = true;
        } else if (c == u'.' && !point) {
            out += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    // D counts as E, so "1.5D3" reads 1500. An exponent letter with no digits after it is dropped,
    // so "2E" reads 2.
    if (i < n && (s[i].toUpper() == u'E' || s[i].toUpper() == u'D')) {
        std::string exp = "e";
        int j = i + 1;
        if (j < n && (s[j] == u'-' || s[j] == u'+'))
            exp += char(s[j++].unicode());
        bool expDigits = false;
        for (; j < n && s[j] >= u'0' && s[j] <= u'9'; ++j) {
            exp += char(s[j].unicode());
            expDigits = true;
        }
        if (expDigits)
            out += exp;
    }
    double value = 0;
    const char* first = out.data();
    // A bare point gets a leading zero: "-.5" becomes "-0.5".
    if (*first == '-' && out.size() > 1 && out[1] == '.')
        out.insert(1, "0");
    else if (*first == '.')
        out.insert(0, "0");
    // Taken again because insert may move the string's buffer.
    first = out.data();
    std::from_chars(first, first + out.size(), value);
    if (value == 0)
        return 0; // no negative zero
    return value;
}

// From 1e17 up, the shortest round-trip digits are padded with zeros instead of spelling out the
// double's binary value. So 1.2345678901234568e+29 gives its 17 digits followed by 13 zeros. Any
// decimals there are zeros, since doubles that large hold no fraction.
QString fixedDigits(double number, int decimals) {
    // Below 1e17 the whole part has no more digits than the double holds.
    if (!std::isfinite(number) || std::fabs(number) < 1e17)
        return QString::number(number, 'f', decimals);
    // "1.2345678901234568e+29": the digits that read back as the number.
    const QString shortest = QString::number(number, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = shortest.indexOf(u'e');
    QString digits = shortest.left(e);
    const bool negative = digits.startsWith(u'-');
    digits.remove(u'-');
    digits.remove(u'.');
    const int wholeDigits = shortest.mid(e + 1).toInt() + 1;
    QString text = digits.leftJustified(wholeDigits, u'0', true);
    if (decimals > 0)
        text += u'.' + QString(decimals, u'0');
    return negative ? u'-' + text : text;
}

namespace {

// Whole digits grouped in the user's locale, with its digits and sign.
QString groupedDigits(bool negative, QString digits) {
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    const QLocale locale;
    if (digits == QLatin1String("0"))
        return locale.toString(0);
    QString text;
    // Nineteen digits always fit an unsigned 64-bit integer. Longer runs get a separator wherever
    // a multiple of three digits remains, so twenty digits split after the first two.
    if (digits.size() <= 19) {
        text = locale.toString(digits.toULongLong());
    } else {
        // Past what the locale formats: groups of three, its digits.
        const QString zero = locale.zeroDigit();
        for (qsizetype i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0)
                text += locale.groupSeparator();
            const int d = digits[i].unicode() - u'0';
            // Shifting the locale's zero gives its digits; a zero that needs two UTF-16 units
            // leaves the ASCII digit.
            text += zero.size() == 1 ? QString(QChar(zero[0].unicode() + d)) : QString(digits[i]);
        }
    }
    return negative ? locale.negativeSign() + text : text;
}

} // namespace

// Halves round away from zero: -1234.5 gives "-1,235" in an English locale. A value that rounds to
// zero, -0.4 included, prints as the locale's 0 with no sign.
QString groupedWhole(double number) {
    const double r = std::round(number);
    if (r == 0 || !std::isfinite(r))
        return QLocale().toString(r == 0 ? 0.0 : r, 'f', 0);
    return groupedDigits(r < 0, fixedDigits(std::fabs(r), 0));
}

std::optional<QString> groupedStoredFigure(const QString& stored) {
    // Stored text is rounded on its digits, not through a double, so "12345678901234567890.5"
    // groups as 12345678901234567891. Other text is read as a figure with Thousands and grouped
    // through groupedWhole. Text that reads neither way has no value.
    if (parseStoredNumber(stored)) {
        if (const std::optional<EnteredNumber> n =
                readEnteredNumber(stored.trimmed(), LoneSeparator::Thousands)) {
            const EnteredNumber whole = n->rounded();
            return groupedDigits(whole.negative && !whole.isZero(), whole.whole);
        }
    }
    if (const std::optional<double> number = readStoredFigure(stored, LoneSeparator::Thousands))
        return groupedWhole(*number);
    return std::nullopt;
}

} // namespace platform
