/*
 * Formats numbers with spreadsheet-style format strings and tells whether such a string is valid.
 * parseFormat splits a format into at most four sections on semicolons outside quotes.
 * parseSection reads each section into a Section of placeholder counts, literals, a colour and a
 * percent flag. formatNumber picks a section by the number's sign, then sectionText, generalText
 * and groupDigits write the magnitude using the locale's point and separators.
 */
#include "platform/sheet/numberformat.h"

#include "platform/value/value.h"

#include <QList>

#include <cmath>
#include <optional>

namespace platform {

namespace {

// minInteger counts the 0 placeholders before the point. minDecimals counts the decimals up to the
// last 0 after the point, and maxDecimals counts every decimal placeholder. For #,##0.0# these are
// 1, 1 and 2, with grouping set.
struct Section {
    bool general = false;
    QColor color;
    QString prefix;
    QString suffix;
    int minInteger = 0;
    bool grouping = false;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool percent = false;
};

std::optional<QColor> colorTag(const QString& name) {
    static const QList<QPair<QString, QColor>> tags = {
        {QStringLiteral("black"), QColor(0, 0, 0)},
        {QStringLiteral("blue"), QColor(0, 0, 255)},
        {QStringLiteral("cyan"), QColor(0, 255, 255)},
        {QStringLiteral("green"), QColor(0, 255, 0)},
        {QStringLiteral("magenta"), QColor(255, 0, 255)},
        {QStringLiteral("red"), QColor(255, 0, 0)},
        {QStringLiteral("white"), QColor(255, 255, 255)},
        {QStringLiteral("yellow"), QColor(255, 255, 0)},
    };
    for (const auto& [tag, color] : tags)
        if (tag.compare(name, Qt::CaseInsensitive) == 0)
            return color;
    return std::nullopt;
}

// Colour tags come first. Then 0, #, one point and commas between placeholders build the number.
// Other characters, quoted text and backslash-escaped characters become prefix or suffix literals,
// depending on whether a placeholder came before them. Unquoted letters, digits, [ or ; reject the
// section, as does a placeholder after a suffix literal, as in 0"x"0.
std::optional<Section> parseSection(const QString& text) {
    Section s;
    QString body = text;
    // Colour tags lead the section.
    while (body.startsWith(u'[')) {
        int close = body.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        auto color = colorTag(body.mid(1, close - 1));
        if (!color)
            return std::nullopt;
        s.color = *color;
        body = body.mid(close + 1);
    }
    if (body.compare(QStringLiteral("General"), Qt::CaseInsensitive) == 0) {
        s.general = true;
        return s;
    }
    bool seenDigit = false, afterDigits = false, inDecimals = false, pendingComma = false;
    for (int i = 0; i < body.size(); ++i) {
        QChar c = body[i];
        QString literal;
        if (c == u'0' || c == u'#') {
            if (afterDigits)
                return std::nullopt; // placeholders in two places
            // A comma counts as grouping only when another integer placeholder follows it. A comma
            // that ends the integer part adds nothing, and one before any placeholder becomes a
            // prefix literal.
            if (pendingComma && !inDecimals)
                s.grouping = true;
            pendingComma = false;
            seenDigit = true;
            if (inDecimals) {
                ++s.maxDecimals;
                if (c == u'0')
                    s.minDecimals = s.maxDecimals;
            } else if (c == u'0') {
                ++s.minInteger;
            }
            continue;
        }
        if (c == u'.' && !inDecimals && !afterDigits) {
            inDecimals = true;
            seenDigit = true;
            continue;
        }
        if (c == u',' && seenDigit && !inDecimals && !afterDigits) {
            pendingComma = true;
            continue;
        }
        if (c == u'"') {
            int close = body.indexOf(u'"', i + 1);
            if (close < 0)
                return std::nullopt;
            literal = body.mid(i + 1, close - i - 1);
            i = close;
        } else if (c == u'\\' && i + 1 < body.size()) {
            literal = body[++i];
        } else if (c == u'%') {
            s.percent = true;
            literal = c;
        } else if (c.isLetterOrNumber() || c == u'[' || c == u';') {
            return std::nullopt;
        } else {
            literal = c;
        }
        if (seenDigit) {
            afterDigits = true;
            s.suffix += literal;
        } else {
            s.prefix += literal;
        }
    }
    // A section with neither placeholders nor literals rejects the whole format, such as the empty
    // middle of 0;;0 or a bare colour tag.
    if (!seenDigit && !s.prefix.isEmpty())
        return s; // a literal-only section
    if (!seenDigit)
        return std::nullopt;
    return s;
}

std::optional<QList<Section>> parseFormat(const QString& format) {
    QString f = format;
    // An empty format means General, and Standard means #,##0.00. A quote still open at the end,
    // or a fifth section, rejects the format.
    if (f.compare(QStringLiteral("Standard"), Qt::CaseInsensitive) == 0)
        f = QStringLiteral("#,##0.00");
    if (f.isEmpty())
        f = QStringLiteral("General");
    QList<Section> sections;
    // Split on ';' outside quotes.
    QString current;
    bool quoted = false;
    for (QChar c : f) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u';' && !quoted) {
            auto s = parseSection(current);
            if (!s)
                return std::nullopt;
            sections.append(*s);
            current.clear();
        } else {
            current += c;
        }
    }
    auto s = parseSection(current);
    if (!s || quoted)
        return std::nullopt;
    sections.append(*s);
    if (sections.size() > 4)
        return std::nullopt;
    return sections;
}

// Inserts separator before each group of three digits counted from the right, so 1234567 with a
// comma gives 1,234,567.
QString groupDigits(const QString& digits, const QString& separator) {
    QString out;
    int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// The "General" look: whole numbers plain, others with up to ten significant
// digits, very large or small ones in scientific form.
QString generalText(double magnitude, const QLocale& locale) {
    const QString point = locale.decimalPoint();
    if (magnitude == 0)
        return QStringLiteral("0");
    // Scientific form keeps six significant digits, drops trailing zeros and writes at least two
    // exponent digits. 123456789012 gives 1.23457E+11, and 1.5e-10 gives 1.5E-10.
    if (magnitude >= 1e11 || magnitude < 1e-9) {
        QString t = QString::number(magnitude, 'E', 5);
        // 1.23457E+11 -> trim mantissa zeros; keep a two-digit exponent.
        int e = int(t.indexOf(u'E'));
        QString mantissa = t.left(e);
        QString exponent = t.mid(e + 1);
        while (mantissa.endsWith(u'0'))
            mantissa.chop(1);
        if (mantissa.endsWith(u'.'))
            mantissa.chop(1);
        int exp = exponent.toInt();
        QString expText = QString::number(std::abs(exp)).rightJustified(2, u'0');
        mantissa.replace(u'.', point);
        return mantissa + u'E' + (exp < 0 ? u'-' : u'+') + expText;
    }
    // Fixed form shows ten significant digits. 1234.56789123 has 4 whole digits, so it gets 6
    // decimals and shows as 1234.567891. 0.5 gets 9 decimals, trimmed back to 0.5.
    int wholeDigits = magnitude >= 1 ? int(std::floor(std::log10(magnitude))) + 1 : 1;
    int decimals = std::max(0, 10 - wholeDigits);
    QString t = QString::number(magnitude, 'f', decimals);
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    t.replace(u'.', point);
    return t;
}

QString sectionText(double magnitude, const Section& s, const QLocale& locale) {
    if (s.general)
        return s.prefix + generalText(magnitude, locale) + s.suffix;
    if (s.percent)
        magnitude *= 100;
    // No digit beyond those the number holds (a 30-digit figure read into a
    // double keeps 17 of them).
    QString fixed = platform::fixedDigits(magnitude, s.maxDecimals);
    QString whole = fixed, fraction;
    int point = int(fixed.indexOf(u'.'));
    if (point >= 0) {
        whole = fixed.left(point);
        fraction = fixed.mid(point + 1);
    }
    // Zeros past minDecimals are trimmed, so under #.## a fraction of 50 becomes 5.
    while (fraction.size() > s.minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    // Leading zeros: "#" shows none, each "0" of the integer part forces one.
    while (whole.startsWith(u'0') && whole.size() > 0)
        whole.remove(0, 1);
    // The part is then padded back to minInteger, so 0.5 shows as .5 under #.## and as 0.5 under
    // 0.##.
    if (whole.size() < s.minInteger)
        whole = whole.rightJustified(s.minInteger, u'0');
    if (s.grouping)
        whole = groupDigits(whole, locale.groupSeparator());
    QString text = s.prefix + whole;
    // The point shows whenever the format has decimal places, even with no fraction left, so 3
    // under #.## shows as 3 followed by the point.
    if (!fraction.isEmpty() || s.maxDecimals > 0)
        text += fraction.isEmpty() && s.minDecimals == 0 ? locale.decimalPoint()
                                                         : locale.decimalPoint() + fraction;
    return text + s.suffix;
}

} // namespace

bool isValidNumberFormat(const QString& format) {
    return parseFormat(format).has_value();
}

// A negative number uses the second section if there is one, written from the magnitude, so that
// section shows no minus sign unless it writes one. With a single section, the locale's minus sign
// goes in front. Zero uses the third section when there are at least three. A fourth section is
// never used here.
FormattedNumber formatNumber(double number, const QString& format, const QLocale& locale) {
    auto sections = parseFormat(format);
    if (!sections)
        sections = parseFormat(QStringLiteral("General"));
    const QList<Section>& list = *sections;
    if (std::isnan(number) || std::isinf(number))
        return {QStringLiteral("#NUM!"), QColor()};
    const Section* s = &list[0];
    bool autoSign = false;
    if (number < 0) {
        if (list.size() >= 2)
            s = &list[1];
        else
            autoSign = true;
    } else if (number == 0 && list.size() >= 3) {
        s = &list[2];
    }
    QString text = sectionText(std::fabs(number), *s, locale);
    if (autoSign)
        text.prepend(locale.negativeSign());
    return {text, s->color};
}

} // namespace platform
