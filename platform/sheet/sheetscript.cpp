/*
 * Reads a line-based template and applies each line to a Sheet as soon as it is read, so lines
 * before a failing one have already taken effect. applySheetScript splits the text into lines,
 * skips blanks and "#" comments, tokenises the rest with splitWords into a Line, and hands it to
 * run, which chooses the Sheet call from the first word. Helpers read colours, on/off words, whole
 * numbers and column or row bands, and throw a Failure that names the line. A Failure raised by
 * the sheet itself is re-thrown with the line number added.
 */
#include "platform/sheet/sheetscript.h"
#include "platform/sheet/sheet.h"
#include "platform/value/failure.h"

#include <QRegularExpression>
#include <QStringList>

namespace platform {

namespace {

struct Line {
    // The one-based line number in the script text, counting blank and comment lines as well.
    int number = 0;
    QStringList words;
    QString rest; // the text after the first two words, for formulas
};

Failure lineError(const Line& line, const QString& what) {
    // applySheetScript recognises tagged failures by this "Template line" prefix, so the two texts
    // must stay the same.
    return Failure(QStringLiteral("Template line %1: %2").arg(line.number).arg(what));
}

// Words are split on whitespace; a word that starts with a quote runs to its closing quote and may
// hold spaces, and a doubled quote inside it becomes one quote, so `"Say ""hi"""` gives the word
// Say "hi". A quote in the middle of a bare word is kept as it is.
QStringList splitWords(const QString& text, int number) {
    QStringList words;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        if (text[i] == u'"') {
            QString word;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'"') {
                    // A quote followed by another quote is an escaped quote, not the end of the
                    // text.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        word += u'"';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                word += text[i++];
            }
            if (!closed)
                throw Failure(QStringLiteral("Template line %1: a text is not closed").arg(number));
            words.append(word);
            continue;
        }
        int start = i;
        while (i < n && !text[i].isSpace())
            ++i;
        words.append(text.mid(start, i - start));
    }
    return words;
}

QColor colorOf(const Line& line, const QString& name) {
    static const QList<QPair<QString, QColor>> named = {
        {QStringLiteral("black"), QColor(0, 0, 0)},
        {QStringLiteral("white"), QColor(255, 255, 255)},
        {QStringLiteral("blue"), QColor(0, 0, 255)},
        {QStringLiteral("teal"), QColor(0x33, 0xCC, 0xCC)},
        {QStringLiteral("silver"), QColor(192, 192, 192)},
        {QStringLiteral("red"), QColor(255, 0, 0)},
    };
    // The listed names are checked first; anything else must start with "#" and parse as a QColor,
    // so other colour names that Qt knows are still refused.
    for (const auto& [n, c] : named)
        if (n == name)
            return c;
    QColor c(name);
    if (!name.startsWith(u'#') || !c.isValid())
        throw lineError(line, QStringLiteral("unknown colour \"%1\"").arg(name));
    return c;
}

bool onOff(const Line& line, int index) {
    // Only the exact lowercase words "on" and "off" are accepted.
    if (line.words.size() <= index)
        throw lineError(line, QStringLiteral("on or off is missing"));
    const QString& w = line.words[index];
    if (w == u"on")
        return true;
    if (w == u"off")
        return false;
    throw lineError(line, QStringLiteral("\"%1\" is neither on nor off").arg(w));
}

int number(const Line& line, int index) {
    bool ok = false;
    // value() gives an empty string past the end of the list, which fails toInt, so a missing word
    // and a non-number give the same error; negative numbers are accepted.
    int n = line.words.value(index).toInt(&ok);
    if (!ok)
        throw lineError(line, QStringLiteral("a whole number is missing"));
    return n;
}

// "a", "b:i", "b,d,f" for columns; "8", "1:11", "3,5" for rows; as ranges.
QStringList bandRanges(const Line& line, const QString& bands, bool columns) {
    // Each comma part becomes one range: columns are pinned to row 1 and rows to column a, so
    // "b:i" gives "b1:i1" and "3,5" gives "a3:a3" and "a5:a5". An empty part, as in "b,,d", or one
    // with two colons throws.
    QStringList ranges;
    for (const QString& part : bands.split(u',')) {
        QStringList ends = part.split(u':');
        if (ends.size() > 2 || part.isEmpty())
            throw lineError(line, QStringLiteral("\"%1\" names no columns or rows").arg(bands));
        QString first = ends[0], last = ends.value(1, ends[0]);
        ranges.append(columns ? first + QStringLiteral("1:") + last + QStringLiteral("1")
                              : QStringLiteral("a") + first + QStringLiteral(":a") + last);
    }
    return ranges;
}

void copyBlock(Sheet& sheet, const CellRange& from, const CellRef& to) {
    // Every cell moves by the same offset: copying B2:C3 to E5 gives dr = 3 and dc = 3, so B2
    // lands on E5 and C3 on F6.
    const int dr = to.row - from.top, dc = to.column - from.left;
    for (int row = from.top; row <= from.bottom; ++row) {
        for (int column = from.left; column <= from.right; ++column) {
            const int r = row + dr, c = column + dc;
            const QString target = cellName(r, c);
            QString f = sheet.formula(row, column);
            if (!f.isEmpty()) {
                // A formula is re-parsed and shifted by the same offset before it is stored at the
                // target.
                sheet.setFormula(target, Formula::parse(f).shifted(dr, dc));
            } else {
                CellValue v = sheet.cellValue(row, column);
                // Numbers are stored as numbers and everything else as text, so a copied value is
                // not read again as typed input.
                if (v.isNumber())
                    sheet.setValue(r, c, v.number());
                else
                    sheet.setText(target, v.text());
            }
            CellStyle style = sheet.style(row, column);
            // The target's whole style is replaced, not merged with what it had.
            sheet.changeStyle(target, [&style](CellStyle& s) { s = style; });
        }
    }
    // Only merges lying wholly inside the source are copied; a merge that crosses the source's
    // edge is left out.
    for (const CellRange& m : sheet.merges())
        if (from.contains(m))
            sheet.merge(rangeName({m.top + dr, m.left + dc, m.bottom + dr, m.right + dc}));
}

// w[0] always exists here, since applySheetScript passes only non-empty trimmed lines and
// splitWords yields at least one word for them.
void run(Sheet& sheet, const Line& line) {
    const QStringList& w = line.words;
    const QString& command = w[0];
    // The count includes the command word itself: need(3) means a command, an address and one more
    // word.
    auto need = [&](int count) {
        if (w.size() < count)
            throw lineError(line, QStringLiteral("\"%1\" needs more words").arg(command));
    };

    if (command == u"text") {
        need(3);
        sheet.setText(w[1], w[2]);
    } else if (command == u"value") {
        need(3);
        sheet.setValue(w[1], w[2]);
    } else if (command == u"formula") {
        need(3);
        // The formula is taken from line.rest, the raw text after the address, so its spaces and
        // quotes reach the sheet unsplit.
        sheet.setFormula(w[1], line.rest);
    } else if (command == u"format") {
        need(3);
        sheet.setNumberFormat(w[1], w[2]);
    } else if (command == u"font") {
        need(2);
        // The font words are collected first and applied in one changeStyle, so a bad word throws
        // before the range is touched; later words win, so "bold plain" ends plain.
        QList<std::function<void(CellStyle&)>> edits;
        for (int i = 2; i < w.size(); ++i) {
            const QString& word = w[i];
            if (word == u"bold" || word == u"plain") {
                bool on = word == u"bold";
                edits.append([on](CellStyle& s) { s.bold = on; });
            } else if (word == u"italic" || word == u"upright") {
                bool on = word == u"italic";
                edits.append([on](CellStyle& s) { s.italic = on; });
            } else if (word == u"underline") {
                edits.append([](CellStyle& s) { s.underline = true; });
            } else if (word == u"name" && i + 1 < w.size()) {
                QString name = w[++i];
                edits.append([name](CellStyle& s) { s.fontName = name; });
            } else if (word == u"size" && i + 1 < w.size()) {
                bool ok = false;
                double size = w[++i].toDouble(&ok);
                // Sizes below 1 point are refused along with words that are not numbers.
                if (!ok || size < 1)
                    throw lineError(line, QStringLiteral("bad font size"));
                edits.append([size](CellStyle& s) { s.fontSize = size; });
            } else if (word == u"color" && i + 1 < w.size()) {
                QColor color = colorOf(line, w[++i]);
                edits.append([color](CellStyle& s) { s.color = color; });
            } else {
                throw lineError(line, QStringLiteral("unknown font word \"%1\"").arg(word));
            }
        }
        sheet.changeStyle(w[1], [&edits](CellStyle& s) {
            for (const auto& e : edits)
                e(s);
        });
    } else if (command == u"fill") {
        need(3);
        QColor color = colorOf(line, w[2]);
        sheet.changeStyle(w[1], [color](CellStyle& s) { s.background = color; });
    } else if (command == u"align") {
        need(3);
        QList<std::function<void(CellStyle&)>> edits;
        for (int i = 2; i < w.size(); ++i) {
            using H = CellStyle::HAlign;
            using V = CellStyle::VAlign;
            const QString& word = w[i];
            if (word == u"left" || word == u"center" || word == u"right" || word == u"general") {
                H h = word == u"left"     ? H::Left
                      : word == u"center" ? H::Center
                      : word == u"right"  ? H::Right
                                          : H::General;
                edits.append([h](CellStyle& s) { s.hAlign = h; });
            } else if (word == u"top" || word == u"middle" || word == u"bottom") {
                // "middle" maps to VAlign::Center.
                V v = word == u"top" ? V::Top : word == u"middle" ? V::Center : V::Bottom;
                edits.append([v](CellStyle& s) { s.vAlign = v; });
            } else {
                throw lineError(line, QStringLiteral("unknown alignment \"%1\"").arg(word));
            }
        }
        sheet.changeStyle(w[1], [&edits](CellStyle& s) {
            for (const auto& e : edits)
                e(s);
        });
    } else if (command == u"lines") {
        need(3);
        // The range is parsed once for every line word; unlike font and align, each word is
        // applied at once, so a bad word throws after the earlier ones have changed the sheet.
        CellRange r = parseRange(w[1]);
        for (int i = 2; i < w.size(); ++i) {
            const QString& word = w[i];
            // A "no" prefix turns a side off: "noleft" clears lineLeft. "noframe" has no meaning
            // and is refused.
            bool on = !word.startsWith(u"no");
            QString side = on ? word : word.mid(2);
            if (side == u"frame") {
                if (!on)
                    throw lineError(line, QStringLiteral("\"noframe\" is not a line"));
                sheet.frame(w[1]);
            } else if (side == u"left") {
                sheet.changeStyle(r, [on](CellStyle& s) { s.lineLeft = on; });
            } else if (side == u"top") {
                sheet.changeStyle(r, [on](CellStyle& s) { s.lineTop = on; });
            } else if (side == u"right") {
                sheet.changeStyle(r, [on](CellStyle& s) { s.lineRight = on; });
            } else if (side == u"bottom") {
                sheet.changeStyle(r, [on](CellStyle& s) { s.lineBottom = on; });
            } else {
                throw lineError(line, QStringLiteral("unknown line \"%1\"").arg(word));
            }
        }
    } else if (command == u"merge") {
        need(2);
        sheet.merge(w[1]);
    } else if (command == u"lock") {
        need(3);
        sheet.setLocked(w[1], onOff(line, 2));
    } else if (command == u"width" || command == u"height") {
        need(3);
        // The pixel count is read before the bands, so "width b,d 80" sets columns B and D through
        // two single-column ranges.
        int pixels = number(line, 2);
        for (const QString& r : bandRanges(line, w[1], command == u"width")) {
            if (command == u"width")
                sheet.setColumnWidth(r, pixels);
            else
                sheet.setRowHeight(r, pixels);
        }
    } else if (command == u"defaultwidth") {
        need(2);
        sheet.setDefaultColumnWidth(number(line, 1));
    } else if (command == u"defaultheight") {
        need(2);
        sheet.setDefaultRowHeight(number(line, 1));
    } else if (command == u"view") {
        need(2);
        // The display settings are read, changed and written back whole, so the settings a command
        // does not name keep their values.
        SheetDisplay d = sheet.display();
        d.viewable = parseRange(w[1]);
        sheet.setDisplay(d);
    } else if (command == u"headings" || command == u"hscroll" || command == u"vscroll" ||
               command == u"gridlines") {
        need(2);
        SheetDisplay d = sheet.display();
        bool on = onOff(line, 1);
        // "headings" switches row and column headings together.
        if (command == u"headings")
            d.rowHeadings = d.columnHeadings = on;
        else if (command == u"hscroll")
            d.horizontalScrollBar = on;
        else if (command == u"vscroll")
            d.verticalScrollBar = on;
        else
            d.gridlines = on;
        sheet.setDisplay(d);
    } else if (command == u"freeze") {
        need(3);
        SheetDisplay d = sheet.display();
        // The first number is rows and the second columns.
        d.frozenRows = number(line, 1);
        d.frozenColumns = number(line, 2);
        sheet.setDisplay(d);
    } else if (command == u"calc") {
        need(2);
        if (w[1] != u"auto" && w[1] != u"manual")
            throw lineError(line, QStringLiteral("calc is auto or manual"));
        sheet.setAutomaticCalculation(w[1] == u"auto");
    } else if (command == u"protect") {
        need(2);
        sheet.setProtected(onOff(line, 1));
    } else if (command == u"visible") {
        need(2);
        sheet.setVisible(onOff(line, 1));
    } else if (command == u"select") {
        need(2);
        sheet.select(w[1]);
    } else if (command == u"copy") {
        need(3);
        CellRange from = parseRange(w[1]);
        // Each destination is copied in turn, so a later copy sees what earlier ones wrote.
        for (int i = 2; i < w.size(); ++i)
            copyBlock(sheet, from, parseCell(w[i]));
    } else {
        throw lineError(line, QStringLiteral("unknown command \"%1\"").arg(command));
    }
}

} // namespace

void applySheetScript(Sheet& sheet, const QString& script) {
    // Lines are split on '\n' only; a trailing '\r' goes with trimmed().
    const QStringList lines = script.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString text = lines[i].trimmed();
        if (text.isEmpty() || text.startsWith(u'#'))
            continue;
        Line line;
        line.number = i + 1;
        line.words = splitWords(text, line.number);
        // The rest after command and address, for formulas.
        QStringList raw = text.split(QRegularExpression(QStringLiteral("\\s+")));
        if (raw.size() >= 3)
            line.rest = text.section(QRegularExpression(QStringLiteral("\\s+")), 2);
        try {
            run(sheet, line);
        } catch (const Failure& f) {
            // A failure that already names its line is re-thrown unchanged, so the number is not
            // added twice; any other Failure, such as one from the sheet or from parseRange, gets
            // the line added.
            if (f.message().startsWith(QLatin1String("Template line")))
                throw;
            throw lineError(line, f.message());
        }
    }
}

} // namespace platform
