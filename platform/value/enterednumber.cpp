#include "platform/value/enterednumber.h"

#include <QList>
#include <QStringView>

namespace platform {

namespace {

bool isDash(char32_t c) {
    // Hyphen, non-breaking hyphen, figure dash, en dash, minus sign.
    return (c >= 0x2010 && c <= 0x2013) || c == 0x2212;
}

} // namespace

bool isSteeringCharacter(char32_t c) {
    // Direction embeddings and overrides, and the isolates.
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF)
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString withoutSteeringCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4())
        if (!isSteeringCharacter(c))
            out += QString::fromUcs4(&c, 1);
    return out;
}

char32_t plainCharacter(char32_t c) {
    if (QChar::isDigit(c))
        return U'0' + char32_t(QChar::digitValue(c));
    if (c < 128)
        return c;
    if (isDash(c))
        return U'-';
    if (c == 0x066B)
        return U'.';
    if (c == 0x066C)
        return U',';
    // Full-width and small forms of the signs and separators only: a
    // superscript digit is a footnote's mark, never part of a figure.
    const QList<uint> plain =
        QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC).toUcs4();
    if (plain.size() == 1 && QStringView(u"+-.,()' ").contains(QChar(char16_t(plain[0]))))
        return plain[0];
    return c;
}

bool EnteredNumber::isZero() const {
    for (QChar c : whole + fraction)
        if (c != u'0')
            return false;
    return true;
}

bool EnteredNumber::hasFraction() const {
    for (QChar c : fraction)
        if (c != u'0')
            return true;
    return false;
}

QString EnteredNumber::asEntered() const {
    if (exponent)
        return plain();
    return (negative ? QStringLiteral("-") : QString()) + whole +
           (point ? QStringLiteral(".") + fraction : QString());
}

EnteredNumber EnteredNumber::rounded() const {
    EnteredNumber r = *this;
    r.fraction.clear();
    r.point = false;
    QString w = whole.isEmpty() ? QStringLiteral("0") : whole;
    if (!fraction.isEmpty() && fraction.front() >= u'5') {
        // Carry through the nines.
        qsizetype i = w.size() - 1;
        while (i >= 0 && w[i] == u'9')
            w[i--] = u'0';
        if (i < 0)
            w.prepend(u'1');
        else
            w[i] = QChar(w[i].unicode() + 1);
    }
    r.whole = w;
    return r;
}

QString EnteredNumber::plain() const {
    QString w = whole;
    while (w.size() > 1 && w.startsWith(u'0'))
        w.remove(0, 1);
    if (w.isEmpty())
        w = QStringLiteral("0");
    QString f = fraction;
    while (f.endsWith(u'0'))
        f.chop(1);
    return (negative && !isZero() ? QStringLiteral("-") : QString()) + w +
           (f.isEmpty() ? QString() : QStringLiteral(".") + f);
}

namespace {

bool allDigits(QStringView text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Whole digits grouped in thousands by `group`: a first group of one to
// three digits that starts with no zero, then groups of three.
bool groupedDigits(QStringView text, QChar group) {
    const QList<QStringView> groups = text.split(group);
    if (groups.size() < 2)
        return false;
    const QStringView first = groups.first();
    if (first.isEmpty() || first.size() > 3 || !allDigits(first) || first.startsWith(u'0'))
        return false;
    for (qsizetype i = 1; i < groups.size(); ++i)
        if (groups[i].size() != 3 || !allDigits(groups[i]))
            return false;
    return true;
}

// The characters of pasted number text in their plain forms: blanks of
// every kind (line feeds, no-break and thin spaces) as spaces, invisible
// marks dropped, digits of every script as 0 to 9, dashes as minus, the
// Arabic separators and the typographic apostrophe as their plain ones.
QString plainNumberCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Format && !QChar::isSpace(c))
            continue;
        c = plainNumberCharacter(c);
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

bool isCurrency(QChar c) {
    return c.category() == QChar::Symbol_Currency;
}

// A tab or a line end: what parts the cells of a spreadsheet copied
// together.
bool isCellBreak(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

} // namespace

char32_t plainNumberCharacter(char32_t c) {
    if (QChar::isSpace(c))
        return U' ';
    if (c == 0x2019 || c == 0x02BC)
        return U'\'';
    return plainCharacter(c);
}

std::optional<EnteredNumber> readEnteredNumber(const QString& text, LoneSeparator loneReading) {
    for (char32_t c : text.trimmed().toUcs4())
        if (isCellBreak(c))
            return std::nullopt;
    QString s = plainNumberCharacters(text).trimmed();
    EnteredNumber n;

    // The wrappings around the digits: one sign or a pair of parentheses,
    // one currency sign before and one after, blanks between them.
    bool sign = false, parentheses = false, currencyBefore = false, currencyAfter = false;
    for (bool more = true; more && !s.isEmpty();) {
        if (!sign && !parentheses && s.size() > 1 && s.startsWith(u'(') && s.endsWith(u')')) {
            parentheses = true;
            n.negative = true;
            s = s.mid(1, s.size() - 2);
        } else if (!sign && !parentheses && (s.startsWith(u'-') || s.startsWith(u'+'))) {
            sign = true;
            n.negative = s.startsWith(u'-');
            s.remove(0, 1);
        } else if (!currencyBefore && isCurrency(s.front())) {
            currencyBefore = true;
            s.remove(0, 1);
        } else if (!currencyAfter && isCurrency(s.back())) {
            currencyAfter = true;
            s.chop(1);
        } else {
            more = false;
        }
        s = s.trimmed();
    }

    // An exponent: E, an optional sign, one to three digits.
    int exponent = 0;
    qsizetype e = s.indexOf(u'e', 0, Qt::CaseInsensitive);
    if (e >= 0) {
        QStringView power = QStringView(s).mid(e + 1);
        bool negativePower = false;
        if (power.startsWith(u'+') || power.startsWith(u'-')) {
            negativePower = power.startsWith(u'-');
            power = power.mid(1);
        }
        if (power.isEmpty() || power.size() > 3 || !allDigits(power))
            return std::nullopt;
        exponent = power.toInt() * (negativePower ? -1 : 1);
        n.exponent = true;
        s.truncate(e);
    }

    // The mantissa: digits and separators alone.
    for (QChar c : s)
        if (!(c >= u'0' && c <= u'9') && !QStringView(u",. '").contains(c))
            return std::nullopt;
    const qsizetype commas = s.count(u','), points = s.count(u'.');
    const bool blanks = s.contains(u' '), apostrophes = s.contains(u'\'');
    if (blanks && apostrophes)
        return std::nullopt;
    QChar group = blanks ? QChar(u' ') : apostrophes ? QChar(u'\'') : QChar();
    QChar decimal;
    if (commas && points) {
        // The one that comes last is the decimal separator.
        decimal = s.lastIndexOf(u',') > s.lastIndexOf(u'.') ? QChar(u',') : QChar(u'.');
        const QChar other = decimal == u',' ? QChar(u'.') : QChar(u',');
        if (s.count(decimal) != 1 || (!group.isNull() && group != other))
            return std::nullopt;
        group = other;
    } else if (points > 1 || commas > 1) {
        if (!group.isNull())
            return std::nullopt;
        group = points > 1 ? QChar(u'.') : QChar(u',');
    } else if (points == 1 || commas == 1) {
        // "1,234" and "1.234" are a thousand and more; "1,5", "0,925" or
        // "1.2345" can only be decimals.
        const QChar lone = points == 1 ? QChar(u'.') : QChar(u',');
        // A mantissa before an exponent is written with a decimal point.
        if (loneReading == LoneSeparator::Thousands && !n.exponent && group.isNull() &&
            groupedDigits(s, lone)) {
            group = lone;
            n.loneGroup = true;
        } else {
            decimal = lone;
        }
        n.twoReadings = !n.exponent && groupedDigits(s, lone);
    }
    const qsizetype at = decimal.isNull() ? -1 : s.indexOf(decimal);
    const QStringView whole = at < 0 ? QStringView(s) : QStringView(s).left(at);
    const QStringView fraction = at < 0 ? QStringView() : QStringView(s).mid(at + 1);
    if (!allDigits(fraction))
        return std::nullopt;
    if (!group.isNull() && whole.contains(group)) {
        if (!groupedDigits(whole, group))
            return std::nullopt;
    } else if (!allDigits(whole)) {
        return std::nullopt;
    }
    n.whole = whole.toString();
    if (!group.isNull())
        n.whole.remove(group);
    n.fraction = fraction.toString();
    n.point = at >= 0;
    n.commaDecimal = decimal == u',';
    n.decimalMark = decimal;
    n.groupMark = group;
    if (n.whole.isEmpty() && n.fraction.isEmpty())
        return std::nullopt;

    if (exponent != 0) {
        // The point moves; zeros fill where no digit stood.
        const QString digits = n.whole + n.fraction;
        qsizetype pointAt = n.whole.size() + exponent;
        QString w, f;
        if (pointAt <= 0) {
            w = QString();
            f = QString(-pointAt, u'0') + digits;
        } else if (pointAt >= digits.size()) {
            w = digits + QString(pointAt - digits.size(), u'0');
        } else {
            w = digits.left(pointAt);
            f = digits.mid(pointAt);
        }
        n.whole = w;
        n.fraction = f;
        n.point = !f.isEmpty();
    }
    return n;
}

} // namespace platform
