// Random edits of the data panel's boxes by every road text takes (typed
// keys, the paste keys, the context menu, a drop, an input method's commit
// and preedit, an assistive technology's insertion and whole text, undo and
// redo, cut, the caret and the selection), over the panel's own text and
// over another program's stored texts after Edit ("1.000", "1,000", "1,5",
// "12,50", " 7", "1e3", "", NULL, "abc", thirty digits and more). After
// every edit each number box must show a number, the one Save stores: the
// stored text untouched, or a text that the one reading of figures
// (readStoredFigure, which the analysis uses) reads as the number Save
// stores. A digit typed or taken away edits the number's digits where it
// stood and a separator moves no digit but by the point it makes, so one
// key never rescales the figure (a comma the user typed into a price, read
// again once a point follows, is said on the hint line); a key typed at
// the end leaves the caret at the end. Each name box holds no character
// that steers text unseen. Every few edits the panel is saved, and what
// was stored is held against what the boxes showed, and read back as the
// analysis reads it.
//
// Run by hand, never by ctest (a million edits take minutes):
//   fuzz_entry [--edits N] [--seed S] [--episode N]
// A broken rule prints the episode's edits and the state, and the run ends
// with status 1.

#include "app/data/datafile.h"
#include "app/shell/form1.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/system/settingsstore.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/textentry.h"
#include "platform/value/enterednumber.h"
#include "platform/value/value.h"
#include "tests/platform/ui/textroads.h"
#include "tests/support/sandbox.h"

#include "ui_form1.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <optional>
#include <random>

using namespace valdrix;

namespace {

enum class Kind { Name, Digits, DigitsMinus, Decimal };

struct Box {
    const char* name;
    Kind kind;
    int column; // in tab2
};

const Box kBoxes[] = {
    {"Text11", Kind::Name, 0},       {"Text10", Kind::Name, 1},
    {"Text9", Kind::Digits, 2},      {"Text8", Kind::DigitsMinus, 3},
    {"Text5", Kind::DigitsMinus, 4}, {"Text1", Kind::DigitsMinus, 5},
    {"Text2", Kind::DigitsMinus, 6}, {"Text3", Kind::Digits, 7},
    {"Text4", Kind::Digits, 8},      {"Text12", Kind::Digits, 9},
    {"Text13", Kind::Digits, 10},    {"Text14", Kind::Digits, 11},
    {"Text15", Kind::Digits, 12},    {"Text16", Kind::Decimal, 13},
    {"Text17", Kind::Decimal, 15},   {"Text6", Kind::Name, 16},
    {"Text7", Kind::Name, 17},
};

// Texts other programs store in number columns.
const char* const kStored[] = {
    "12,5",        "1,5",   "1.000",
    "1,234",       "",      " 7",
    "1e3",         "abc",   "3,75",
    "-5",          "0",     "1,08",
    "1.234,50",    "0,925", "12-",
    "(100)",       "1 000", "5.",
    ".5",          "007",   "12345678901234",
    "99999999999", "1,2,3", "-0",
    "+3",          "NULL",  "1,000",
    "10.000",      "12,50", "123456789012345678901234567890",
};

platform::LoneSeparator loneOf(Kind kind) {
    return kind == Kind::Decimal ? platform::LoneSeparator::Decimal
                                 : platform::LoneSeparator::Thousands;
}

// The number a box shows, in its shortest form: "" and what only begins a
// number ("-", ",", ".") are 0; none for a text that reads as no number.
std::optional<QString> shownNumber(const QString& shown, Kind kind) {
    static const QRegularExpression begins(QStringLiteral("^(-|[.,])?$"));
    if (begins.match(shown.trimmed()).hasMatch())
        return QStringLiteral("0");
    const std::optional<platform::EnteredNumber> n = platform::readFigure(shown, loneOf(kind));
    if (!n)
        return std::nullopt;
    return n->plain();
}

// A place the user can put the caret: never inside a character.
int boundary(const QString& text, int at) {
    if (at > 0 && at < text.size() && text[at].isLowSurrogate())
        return at - 1;
    return at;
}

// What Save stores from a box that is not untouched stored text.
QString savedFrom(const QString& shown, Kind kind) {
    return platform::storedNumberText(platform::readStoredFigure(shown, loneOf(kind)).value_or(0));
}

// The number the analysis reads from a stored text, as the shortest text
// of the double it computes with.
QString analysisReads(const QString& stored, Kind kind) {
    const std::optional<double> n = platform::readStoredFigure(stored, loneOf(kind));
    if (!n)
        return QStringLiteral("(unreadable)");
    return platform::storedNumberText(*n);
}

// A number the box shows, as the analysis computes with it.
QString asComputed(const std::optional<QString>& shown) {
    return shown ? platform::storedNumberText(shown->toDouble()) : QStringLiteral("(none)");
}

bool isDigitCharacter(char32_t c) {
    const char32_t plain = platform::plainNumberCharacter(c);
    return plain >= U'0' && plain <= U'9';
}

// A number's digits and where its point stands among them.
struct Digits {
    QString digits;
    qsizetype point = 0;
    bool negative = false;
};

std::optional<Digits> digitsOf(const QString& text, Kind kind) {
    static const QRegularExpression begins(QStringLiteral("^(-|[.,])?$"));
    if (begins.match(text.trimmed()).hasMatch())
        return Digits{};
    const std::optional<platform::EnteredNumber> n = platform::readFigure(text, loneOf(kind));
    if (!n || n->exponent)
        return std::nullopt;
    return Digits{n->whole + n->fraction, n->whole.size(), n->negative};
}

QString plainOf(const Digits& d) {
    const QString text = (d.negative ? QStringLiteral("-") : QString()) + d.digits.left(d.point) +
                         QStringLiteral(".") + d.digits.mid(d.point);
    const std::optional<platform::EnteredNumber> n = platform::readEnteredNumber(
        text == QLatin1String(".") ? QStringLiteral("0") : text, platform::LoneSeparator::Decimal);
    return n ? n->plain() : QStringLiteral("0");
}

class Fuzz {
public:
    Fuzz(quint64 seed, const QString& folder) : m_random(seed), m_db(folder + "/fuzz.mdb") {
        CreateBalanceSheetDatabase(m_db);
        m_dialogs.install();
        platform::SaveSetting("Valdrix 2.0", "recenti", "help share quantity", "1");
        m_w = std::make_unique<Form1>();
        m_w->show();
        QApplication::setActiveWindow(m_w.get());
        m_w->setCurrentDatabase(m_db);
    }

    // One episode: a mode entered, edits, a save checked. False on a
    // broken rule.
    bool episode(int edits, qint64& done) {
        m_log.clear();
        m_untouched.clear();
        if (pick(3) == 0)
            startEdit();
        else
            startInsert();
        int traced = 0;
        for (int i = 0; i < edits; ++i) {
            const Box& box = kBoxes[pick(int(std::size(kBoxes)))];
            if (m_mode == QLatin1String("INSERT") && chance(8) && !roadsAgree(box))
                return false;
            edit(box);
            if (m_trace)
                for (const QString& step : m_log.mid(traced))
                    std::printf("%s\n", qPrintable(step)), std::fflush(stdout);
            traced = int(m_log.size());
            ++done;
            QCoreApplication::processEvents();
            if (!check(box))
                return false;
        }
        const bool saved = checkSave();
        m_dialogs.clear();
        return saved;
    }

    int refusals() const { return m_refusals; }
    // Every step printed as it is made (to find where a run crashes).
    bool m_trace = qEnvironmentVariableIsSet("FUZZ_TRACE");

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool chance(int inN) { return pick(inN) == 0; }
    Ui::Form1& ui() const { return m_w->ui(); }
    QLineEdit* line(const Box& box) const {
        return m_w->findChild<QLineEdit*>(QString::fromLatin1(box.name));
    }

    void startInsert() {
        m_w->on_mnudatins_triggered();
        m_mode = "INSERT";
    }

    // A balance sheet another program stored, shown and opened by Edit.
    void startEdit() {
        sql("DELETE FROM tab1");
        sql("DELETE FROM tab2");
        QStringList row{QStringLiteral("Firm"), QStringLiteral("2024")};
        QStringList nulls;
        for (int c = 2; c < 18; ++c) {
            QString text = QString::fromLatin1(kStored[pick(int(std::size(kStored)))]);
            if (c == 14)
                text = QStringLiteral("EURO");
            if (c >= 16)
                text = QStringLiteral("0");
            if (text == QLatin1String("NULL")) {
                nulls << Tab2Columns().at(c);
                text = QStringLiteral("0");
            }
            row << text;
        }
        m_stored = row;
        {
            platform::Connection cn;
            platform::Recordset rs;
            cn.setConnectionString(platform::Connection::prefix() + m_db);
            cn.open();
            OpenTable(cn, rs, Tab1, platform::LockMode::Write);
            rs.addNew();
            rs.setValue(0, row[0]);
            rs.setValue(1, row[1]);
            rs.update();
            rs.close();
            OpenTable(cn, rs, Tab2, platform::LockMode::Write);
            rs.addNew();
            for (int i = 0; i < row.size(); ++i)
                rs.setValue(i, row[i]);
            for (const QString& column : nulls)
                rs.setNull(column);
            rs.update();
            rs.close();
            cn.close();
        }
        for (const QString& column : nulls)
            m_stored[Tab2Columns().indexOf(column)] = QString();
        m_w->on_mnudatmod_triggered();
        m_w->BuildDatabaseTree();
        QTreeWidgetItem* root = ui().TreeView1->topLevelItem(0);
        QTreeWidgetItem* node = root && root->childCount() ? root->child(0)->child(0) : nullptr;
        if (!node)
            return;
        ui().TreeView1->setCurrentItem(node);
        m_w->ShowNodeInPanel(node);
        m_w->on_Command12_clicked();
        for (const Box& box : kBoxes)
            if (box.kind != Kind::Name)
                m_untouched.insert(box.name, line(box)->text());
        m_mode = "EDIT over " + row.mid(2, 14).join('|');
    }

    void sql(const QString& statement) {
        platform::Connection cn;
        cn.setConnectionString(platform::Connection::prefix() + m_db);
        cn.open();
        cn.execute(statement);
        cn.close();
    }

    // Random number text as people paste it.
    QString numberText() {
        static const char* const pieces[] = {
            "0",  "1",  "12",     "123",    "1234",   "5",      "007",    ",",      ".",
            ",",  ".",  " ",      "'",      "-",      "+",      "(",      ")",      "e",
            "E3", "$",  "\u20ac", "\u2212", "\u066b", "\u0661", "\uff15", "\u200b", "\u200d",
            "\n", "\t", "a",      "x",      "%",      "\x7f",   ",000",   ".000",   "000",
        };
        QString text;
        const int n = pick(6);
        for (int i = 0; i < n; ++i)
            text += QString::fromUtf8(pieces[pick(int(std::size(pieces)))]);
        return text;
    }
    QString nameText() {
        static const char* const pieces[] = {
            "Acme",       " ",   "\u200c", "\u200d", "\u202e",
            "\ufeff",     "\n",  "\u2028", "\x7f",   "\u0645\u06cc",
            "\U0001F469", "/p/", ".png",   "\u00e9", "0",
        };
        QString text;
        const int n = pick(4);
        for (int i = 0; i < n; ++i)
            text += QString::fromUtf8(pieces[pick(int(std::size(pieces)))]);
        return text;
    }
    QString someText(const Box& box) { return box.kind == Kind::Name ? nameText() : numberText(); }

    // The key typed last into a figure box, as its check needs it.
    struct KeyTyped {
        bool valid = false;
        QString before;
        int at = 0;    // where it was typed, or the place taken away
        QString added; // the character typed, plain; empty: taken away
        QChar removed; // the character Backspace took away
        bool atEnd = false;
    } m_key;

    void noteKey(QLineEdit* field, const QString& added, bool backspace) {
        m_key = {};
        if (field->hasSelectedText())
            return;
        const QString text = field->text();
        const int caret = field->cursorPosition();
        if (backspace) {
            if (caret == 0 || text.at(caret - 1).isSurrogate())
                return;
            m_key = {true, text, caret - 1, QString(), text.at(caret - 1), false};
        } else {
            m_key = {true, text, caret, added, QChar(), caret == text.size()};
        }
        m_w->setHint(QString());
    }

    // A key the user may type into a figure box, with its text.
    void typeKey(QLineEdit* field) {
        m_key = {};
        static const char* const characters[] = {
            "0", "1", "2", "5",      "9",      ".",      ",",      "-",      "+",
            "e", " ", "a", "\u0661", "\uff15", "\uff0c", "\uff0e", "\u2212", "\u200d",
        };
        const int which = pick(int(std::size(characters)) + 12);
        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = {}) {
            QTest::keyClick(field, k, m);
            m_log << QStringLiteral("key %1 %2").arg(int(k), 0, 16).arg(int(m), 0, 16);
        };
        switch (which - int(std::size(characters))) {
        case 0:
            noteKey(field, QString(), true);
            return key(Qt::Key_Backspace);
        case 1:
            return key(Qt::Key_Delete);
        case 2:
            return key(Qt::Key_Left);
        case 3:
            return key(Qt::Key_Right);
        case 4:
            return key(Qt::Key_Home, Qt::ShiftModifier);
        case 5:
            return key(Qt::Key_End);
        case 6:
            m_log << "Ctrl+Z";
            return textroads::controlKey(field, Qt::Key_Z);
        case 7:
            m_log << "Ctrl+Shift+Z";
            return textroads::controlKey(field, Qt::Key_Z, Qt::ShiftModifier);
        case 8:
            m_log << "Ctrl+Y";
            return textroads::controlKey(field, Qt::Key_Y);
        case 9:
            m_log << "Ctrl+X";
            return textroads::controlKey(field, Qt::Key_X);
        case 10:
            m_log << "Ctrl+A";
            return textroads::controlKey(field, Qt::Key_A);
        case 11:
            m_log << "DEL typed";
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_Delete, QString(QChar(0x7f)), {});
            return;
        default:
            break;
        }
        const QString text = QString::fromUtf8(characters[which]);
        const char32_t plain = platform::plainNumberCharacter(text.toUcs4().first());
        if ((plain >= U'0' && plain <= U'9') || plain == U'.' || plain == U',')
            noteKey(field, QString::fromUcs4(&plain, 1), false);
        m_log << "typed " + quote(text);
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text, {});
    }

    static QString quote(const QString& text) {
        QString out = QStringLiteral("\"");
        for (char32_t c : text.toUcs4()) {
            if (c < 0x20 || c == 0x7f || c > 0x7e)
                out += QStringLiteral("\\u{%1}").arg(uint(c), 0, 16);
            else
                out += QString::fromUcs4(&c, 1);
        }
        return out + u'"';
    }

    void edit(const Box& box) {
        QLineEdit* field = line(box);
        field->setFocus();
        // The caret or a selection somewhere first.
        const int size = int(field->text().size());
        const QString text = field->text();
        if (chance(3)) {
            const int from = boundary(text, pick(size + 1));
            const int length = boundary(text, from + pick(size - from + 1)) - from;
            field->setSelection(from, length);
            m_log << QStringLiteral("%1: select %2,%3").arg(box.name).arg(from).arg(length);
        } else if (chance(2)) {
            const int at = boundary(text, pick(size + 1));
            field->setCursorPosition(at);
            m_log << QStringLiteral("%1: caret %2").arg(box.name).arg(at);
        }
        m_log << QStringLiteral("%1 holds %2").arg(box.name, quote(field->text()));
        if (m_trace)
            std::printf("%s\n", qPrintable(m_log.join(QStringLiteral("\n")))), std::fflush(stdout),
                m_log.clear();
        const int road = pick(20);
        m_key = {};
        if (road < 9) {
            typeKey(field);
        } else if (road < 11) {
            const QString text = someText(box);
            m_log << "paste keys " + quote(text);
            textroads::enter(field, text, textroads::Road::PasteKeys);
        } else if (road < 12) {
            const QString text = someText(box);
            m_log << "drop " + quote(text);
            textroads::enter(field, text, textroads::Road::Drop);
        } else if (road < 15) {
            const QString text = chance(2) ? someText(box).left(1) : someText(box);
            const int from = pick(9) - 4, length = pick(5);
            m_log << QStringLiteral("input method %1 at %2,%3")
                         .arg(quote(text))
                         .arg(from)
                         .arg(length);
            QInputMethodEvent event;
            event.setCommitString(text, from, length);
            QApplication::sendEvent(field, &event);
        } else if (road < 16) {
            const QString preedit = someText(box);
            m_log << "preedit " + quote(preedit);
            QInputMethodEvent event(preedit, {});
            QApplication::sendEvent(field, &event);
        } else if (road < 18) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
            const QString text = someText(box);
            if (chance(2)) {
                const int at = pick(int(field->text().size()) + 1);
                m_log << QStringLiteral("accessible insert %1 at %2").arg(quote(text)).arg(at);
                // (Anywhere: an assistive technology may name any place.)
                a->editableTextInterface()->insertText(at, text);
            } else {
                m_log << "accessible text " + quote(text);
                a->setText(QAccessible::Value, text);
            }
        } else if (road < 19) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
            const int from = pick(size + 1), to = from + pick(size - from + 1);
            m_log << QStringLiteral("accessible delete %1,%2").arg(from).arg(to);
            a->editableTextInterface()->deleteText(from, to);
        } else if (chance(20)) {
            const QString text = someText(box);
            m_log << "context menu paste " + quote(text);
            QGuiApplication::clipboard()->setText(text);
            textroads::pasteFromContextMenu(field);
        } else {
            const bool undo = chance(2);
            m_log << (undo ? "context menu undo" : "context menu redo");
            textroads::clickContextMenu(field,
                                        undo ? QStringLiteral("&Undo") : QStringLiteral("&Redo"));
        }
    }

    // The same text entered where the caret stands gives the same box by
    // every road that enters text whole (one character from an input
    // method is a key, and keys have filters of their own).
    bool roadsAgree(const Box& box) {
        QLineEdit* field = line(box);
        field->setFocus();
        const QString before = field->text();
        const int caret = boundary(before, pick(int(before.size()) + 1));
        QString text = someText(box);
        while (text.size() < 2)
            text += QStringLiteral("1");
        // An assistive technology sets the whole text, and where the text
        // it inserted starts or ends as its neighbours do, the change can be
        // read at more than one place: cut to a name's length, the
        // characters cut can differ.
        if (box.kind == Kind::Name && box.column < 2 && before.size() + text.size() > 18)
            return true;
        QStringList results;
        const char* const names[] = {"paste keys", "input method", "accessible insert"};
        for (int road = 0; road < 3; ++road) {
            platform::ui::setProgramText(field, before);
            field->setCursorPosition(caret);
            if (road == 0) {
                textroads::enter(field, text, textroads::Road::PasteKeys);
            } else if (road == 1) {
                QInputMethodEvent event;
                event.setCommitString(text);
                QApplication::sendEvent(field, &event);
            } else {
                QAccessible::queryAccessibleInterface(field)->editableTextInterface()->insertText(
                    caret, text);
            }
            QCoreApplication::processEvents();
            results << field->text();
        }
        if (results[0] == results[1] && results[0] == results[2])
            return true;
        m_log << QStringLiteral("%1 holds %2, caret %3, %4 entered:")
                     .arg(box.name, quote(before))
                     .arg(caret)
                     .arg(quote(text));
        for (int road = 0; road < 3; ++road)
            m_log << QStringLiteral("  by %1: %2")
                         .arg(QString::fromLatin1(names[road]), quote(results[road]));
        return fail(box, "the roads disagree");
    }

    bool fail(const Box& box, const QString& why) {
        std::printf("BROKEN in %s: %s\n  mode: %s\n", box.name, qPrintable(why),
                    qPrintable(m_mode));
        for (const QString& step : m_log)
            std::printf("  %s\n", qPrintable(step));
        return false;
    }

    bool check(const Box& box) {
        const QString shown = line(box)->text();
        m_log << QStringLiteral("  -> %1").arg(quote(shown));
        for (const Box& any : kBoxes)
            if (line(any)->cursorPosition() > line(any)->text().size())
                return fail(any, QStringLiteral("its caret stands at %1, past its text %2")
                                     .arg(line(any)->cursorPosition())
                                     .arg(quote(line(any)->text())));
        if (box.kind == Kind::Name) {
            for (char32_t c : shown.toUcs4())
                if (platform::isSteeringCharacter(c))
                    return fail(box, "a name holds a character that steers text unseen");
            return true;
        }
        if (m_untouched.contains(box.name) && shown == m_untouched.value(box.name))
            return true;
        const std::optional<QString> number = shownNumber(shown, box.kind);
        if (!number)
            return fail(box, "shows " + quote(shown) + ", which reads as no number");
        if (analysisReads(savedFrom(shown, box.kind), box.kind) != asComputed(number))
            return fail(box, "shows " + quote(shown) + " (" + *number + "), Save stores " +
                                 savedFrom(shown, box.kind));
        return keyKeptTheScale(box, shown);
    }

    // A digit typed or taken away edits the number's digits where it stood;
    // a separator typed or taken away moves no digit but by the point it
    // makes or takes. A typed comma read again once a point follows it is
    // said on the hint line.
    bool keyKeptTheScale(const Box& box, const QString& shown) {
        if (!m_key.valid || shown == m_key.before)
            return true;
        const KeyTyped key = std::exchange(m_key, KeyTyped{});
        QLineEdit* field = line(box);
        if (key.atEnd && field->cursorPosition() != shown.size())
            return fail(box, QStringLiteral("a key typed at the end left the caret at %1 of %2")
                                 .arg(field->cursorPosition())
                                 .arg(quote(shown)));
        const std::optional<Digits> was = digitsOf(key.before, box.kind);
        const std::optional<Digits> now = digitsOf(shown, box.kind);
        const std::optional<platform::EnteredNumber> read =
            platform::readEnteredNumber(key.before, loneOf(box.kind));
        if (!was || !now || (!read && !key.before.trimmed().isEmpty()))
            return true;
        // Digits and the decimal point before the place.
        qsizetype digits = 0;
        bool pastPoint = false;
        for (char32_t c : key.before.left(key.at).toUcs4()) {
            if (isDigitCharacter(c))
                ++digits;
            else if (read && !read->decimalMark.isNull() &&
                     platform::plainNumberCharacter(c) == read->decimalMark.unicode())
                pastPoint = true;
        }
        QStringList expected;
        Digits d = *was;
        d.negative = now->negative;
        if (!key.added.isEmpty() && key.added.at(0).isDigit()) {
            d.digits.insert(digits, key.added);
            d.point += pastPoint ? 0 : 1;
            expected << plainOf(d);
        } else if (!key.added.isEmpty()) {
            expected << plainOf(d);
            d.point = digits;
            expected << plainOf(d);
        } else if (isDigitCharacter(key.removed.unicode())) {
            d.digits.remove(digits, 1);
            d.point -= pastPoint ? 0 : 1;
            expected << plainOf(d);
        } else {
            expected << plainOf(d);
            d.point = d.digits.size();
            expected << plainOf(d);
        }
        const QString number = plainOf(*now);
        if (expected.contains(number) || m_w->hint().contains(QLatin1String("now reads as")))
            return true;
        return fail(box, QStringLiteral("one key made %1 (%2) into %3 (%4), where %5 was due")
                             .arg(quote(key.before), plainOf(*was), quote(shown), number,
                                  expected.join(QStringLiteral(" or "))));
    }

    // Saves the panel and holds what was stored against what was shown.
    bool checkSave() {
        if (ui().Frame9->isHidden() && ui().Frame11->isHidden())
            return true;
        const bool insert = !ui().Frame9->isHidden();
        if (Form1::isLocked(ui().Text11))
            return true; // Edit found nothing to open
        QHash<int, QString> shown;
        for (const Box& box : kBoxes)
            if (box.kind != Kind::Name)
                shown.insert(box.column, line(box)->text());
        ui().Text11->setText(QStringLiteral("Firm"));
        ui().Text10->setText(insert ? QStringLiteral("I%1").arg(++m_saves)
                                    : QStringLiteral("2024"));
        if (insert) {
            sql("DELETE FROM tab1");
            sql("DELETE FROM tab2");
            m_w->on_Command6_clicked();
        } else {
            m_w->on_Command10_clicked();
        }
        QCoreApplication::processEvents();
        platform::Connection cn;
        platform::Recordset rs;
        cn.setConnectionString(platform::Connection::prefix() + m_db);
        cn.open();
        OpenTable(cn, rs, Tab2, platform::LockMode::Read);
        QStringList row;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            row.clear();
            for (int i = 0; i < rs.fieldCount(); ++i)
                row << rs.value(i);
        }
        rs.close();
        cn.close();
        if (row.isEmpty())
            return fail(kBoxes[0], "nothing was saved");
        for (const Box& box : kBoxes) {
            if (box.kind == Kind::Name)
                continue;
            const QString text = shown.value(box.column);
            const QString stored = row.value(box.column);
            const bool untouched =
                !insert && m_untouched.contains(box.name) && text == m_untouched.value(box.name);
            const QString expected =
                untouched ? m_stored.value(box.column) : savedFrom(text, box.kind);
            if (stored != expected)
                return fail(box, "showed " + quote(text) + ", Save stored " + quote(stored) +
                                     " where " + quote(expected) + " was due");
            // The analysis reads what Save stored as the number shown.
            if (!untouched &&
                analysisReads(stored, box.kind) != asComputed(shownNumber(text, box.kind)))
                return fail(box, "showed " + quote(text) + ", the analysis reads " +
                                     analysisReads(stored, box.kind) + " from " + quote(stored));
        }
        return true;
    }

    std::mt19937_64 m_random;
    QString m_db;
    platform::ui::ScriptedDialogs m_dialogs;
    std::unique_ptr<Form1> m_w;
    QStringList m_log;
    QString m_mode;
    QStringList m_stored;
    QHash<QString, QString> m_untouched;
    int m_saves = 0;
    int m_refusals = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qint64 edits = 1000000;
    quint64 seed = 1;
    int perEpisode = 40;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option = argv[i];
        if (option == "--edits")
            edits = QByteArray(argv[i + 1]).toLongLong();
        else if (option == "--seed")
            seed = QByteArray(argv[i + 1]).toULongLong();
        else if (option == "--episode")
            perEpisode = QByteArray(argv[i + 1]).toInt();
    }
    QTemporaryDir folder;
    testsupport::enterSandbox(folder.path());
    QApplication app(argc, argv);
    testsupport::enterSandbox(folder.path());
    Fuzz fuzz(seed, folder.path());
    QElapsedTimer clock;
    clock.start();
    qint64 done = 0;
    qint64 episodes = 0;
    while (done < edits) {
        ++episodes;
        if (!fuzz.episode(perEpisode, done)) {
            std::printf("seed %llu, episode %lld, after %lld edits\n",
                        static_cast<unsigned long long>(seed), episodes, done);
            return 1;
        }
        if (episodes % 2500 == 0) {
            std::printf("%lld edits, %lld saves checked, %.0f s\n", done, episodes,
                        clock.elapsed() / 1000.0);
            std::fflush(stdout);
        }
    }
    std::printf("%lld edits in %lld episodes, every save checked: the boxes showed what Save "
                "stored (seed %llu, %.0f s)\n",
                done, episodes, static_cast<unsigned long long>(seed), clock.elapsed() / 1000.0);
    return 0;
}
