/*
 * Parses spreadsheet formula text into a tree of FormulaNode values, computes that tree through a
 * caller's cell reader, and rewrites its references when the formula moves. Formula::parse trims
 * the text and tokenize splits what follows the "=". Parser then builds the tree by recursive
 * descent, collecting each in-grid reference into precedents. evaluate walks the tree through
 * eval, turning operands into numbers or errors with toOperand and apply. shifted works again from
 * the stored text rather than from the tree. Nodes are shared pointers to const, so copies of a
 * Formula share one tree.
 */
#include "platform/sheet/formula.h"
#include "platform/value/failure.h"

#include <cmath>
#include <vector>

namespace platform {

QString errorText(CellError error) {
    switch (error) {
    case CellError::DivideByZero:
        return QStringLiteral("#DIV/0!");
    case CellError::Value:
        return QStringLiteral("#VALUE!");
    case CellError::Name:
        return QStringLiteral("#NAME?");
    case CellError::Ref:
        return QStringLiteral("#REF!");
    case CellError::Num:
        return QStringLiteral("#NUM!");
    }
    return QStringLiteral("#VALUE!");
}

struct FormulaNode {
    // A chain is a run of operators of one precedence, taken left to right:
    // args[0] ops[0] args[1] ops[1] args[2] ... Keeping it flat lets a long
    // sum be parsed, computed and freed without a level per term.
    enum Kind { Number, Reference, Negate, Plus, Chain, Function, BadName, BadRef, TooDeep };
    // Which fields matter depends on kind: number for Number, ref for Reference, name for Function
    // (upper-cased) and BadName, and args for Negate, Plus, Chain and Function. ops is used for
    // Chain only and holds one operator character fewer than there are args.
    Kind kind = Number;
    double number = 0;
    CellRef ref;
    QString ops;
    QString name;
    std::vector<std::shared_ptr<const FormulaNode>> args;
};

namespace {

using NodePtr = std::shared_ptr<const FormulaNode>;

struct Token {
    enum Kind { Number, Name, Op, End } kind = End;
    double number = 0;
    QString text; // name or operator, as written
    int start = 0;
    int end = 0;
};

Failure notAFormula(const QString& text) {
    return Failure(QStringLiteral("\"%1\" is not a valid formula").arg(text));
}

// Splits the text from index from into numbers, names and one-character operators; blanks only
// separate tokens. Each token records its span, so shifted can copy the text around it. A final
// End token sits at text.size(), so a reader may always look one token ahead. Any other character,
// such as ":" or "&", throws.
std::vector<Token> tokenize(const QString& text, int from) {
    std::vector<Token> tokens;
    int i = from;
    const int n = int(text.size());
    while (i < n) {
        QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.start = i;
        if (c.isDigit() || (c == u'.' && i + 1 < n && text[i + 1].isDigit())) {
            int j = i;
            while (j < n && (text[j].isDigit() || text[j] == u'.'))
                ++j;
            if (j < n && (text[j] == u'e' || text[j] == u'E')) {
                int k = j + 1;
                if (k < n && (text[k] == u'+' || text[k] == u'-'))
                    ++k;
                if (k < n && text[k].isDigit()) {
                    while (k < n && text[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            bool ok = false;
            t.number = text.mid(i, j - i).toDouble(&ok);
            if (!ok)
                throw notAFormula(text);
            t.kind = Token::Number;
            i = j;
        } else if (text.mid(i, 5).compare(QStringLiteral("#REF!"), Qt::CaseInsensitive) == 0) {
            t.kind = Token::Name;
            t.text = text.mid(i, 5);
            i += 5;
        } else if (c.isLetter() || c == u'$' || c == u'_') {
            int j = i;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == u'$' || text[j] == u'_'))
                ++j;
            t.kind = Token::Name;
            t.text = text.mid(i, j - i);
            i = j;
        } else if (QStringLiteral("+-*/^(),").contains(c)) {
            t.kind = Token::Op;
            t.text = c;
            ++i;
        } else {
            throw notAFormula(text);
        }
        t.end = i;
        tokens.push_back(t);
    }
    Token end;
    end.start = end.end = n;
    tokens.push_back(end);
    return tokens;
}

// A reference name split into its parts, for parsing and for shifting.
struct RefParts {
    bool absColumn = false;
    bool absRow = false;
    int column = 0;
    int row = 0;
};

// Reads an optional $, one to three ASCII letters, an optional $ and one to seven digits, with
// nothing left over, so A1B, ABCD1 or a bare name fail. Column and row are not checked against the
// grid here: B0 and ZZZ1 read, and callers test them with inGrid.
bool readRef(const QString& name, RefParts* parts) {
    int i = 0;
    const int n = int(name.size());
    RefParts p;
    if (i < n && name[i] == u'$') {
        p.absColumn = true;
        ++i;
    }
    int letters = 0;
    long column = 0;
    while (i < n && name[i].isLetter() && name[i].unicode() < 128) {
        if (++letters > 3)
            return false; // past the grid's last column "XFD"
        column = column * 26 + (name[i].toUpper().unicode() - u'A' + 1);
        ++i;
    }
    if (letters == 0)
        return false;
    if (i < n && name[i] == u'$') {
        p.absRow = true;
        ++i;
    }
    int digits = 0;
    long row = 0;
    while (i < n && name[i].isDigit()) {
        row = row * 10 + name[i].digitValue();
        if (++digits > 7)
            return false;
        ++i;
    }
    if (digits == 0 || i != n)
        return false;
    p.column = int(column);
    p.row = int(row);
    *parts = p;
    return true;
}

bool inGrid(int row, int column) {
    return row >= 1 && row <= kMaxRows && column >= 1 && column <= kMaxColumns;
}

// How deep parentheses, signs and function calls may nest: far beyond any
// formula a person writes, well within what the stack holds.
constexpr int kMaxNesting = 100;

// Thrown inside the parser when a formula nests deeper than that.
struct NestedTooDeep {};

// Recursive descent, with one method per precedence level from additive down to primary. Each
// method leaves m_pos on the first token it did not use. Only signs, parentheses and function
// calls nest, each counted by a Level, because chain keeps a run of one level flat.
class Parser {
public:
    Parser(const QString& text, std::vector<Token> tokens)
        : m_text(text), m_tokens(std::move(tokens)) {}

    // A formula nested too deeply is kept, and computes to #VALUE!.
    NodePtr parseAll() {
        try {
            NodePtr node = additive();
            if (peek().kind != Token::End)
                throw notAFormula(m_text);
            return node;
        } catch (const NestedTooDeep&) {
            // The partial tree is dropped, and the references read so far go with it, so a formula
            // too deep to compute reads no cells. The rest of the text is not examined.
            precedents.clear();
            auto node = std::make_shared<FormulaNode>();
            node->kind = FormulaNode::TooDeep;
            return node;
        }
    }
    QList<CellRef> precedents;

private:
    // Counts one level of nesting for as long as it lives.
    class Level {
    public:
        explicit Level(int& depth) : m_depth(depth) {
            if (++m_depth > kMaxNesting)
                throw NestedTooDeep();
        }
        ~Level() { --m_depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        int& m_depth;
    };

    const Token& peek() const { return m_tokens[m_pos]; }
    bool isOp(const char* op) const {
        return peek().kind == Token::Op && peek().text == QLatin1String(op);
    }
    Token take() { return m_tokens[m_pos++]; }

    // operand (op operand)* for the operators given, left to right.
    template <class Next> NodePtr chain(const char* a, const char* b, Next operand) {
        NodePtr first = operand();
        if (!isOp(a) && !isOp(b))
            return first;
        auto node = std::make_shared<FormulaNode>();
        node->kind = FormulaNode::Chain;
        node->args.push_back(std::move(first));
        while (isOp(a) || isOp(b)) {
            node->ops += take().text[0];
            node->args.push_back(operand());
        }
        return node;
    }

    NodePtr additive() {
        return chain("+", "-", [this] { return multiplicative(); });
    }
    NodePtr multiplicative() {
        return chain("*", "/", [this] { return power(); });
    }
    // Excel binds the sign tighter than "^" (=-2^2 is 4) and takes "^" left to right.
    NodePtr power() {
        // Passing "^" twice makes chain match one operator only, so 2^3^2 reads as (2^3)^2, which
        // is 64.
        return chain("^", "^", [this] { return unary(); });
    }
    // Signs recurse, so --5 is Negate of Negate of 5, and each sign counts one nesting level.
    NodePtr unary() {
        if (isOp("-") || isOp("+")) {
            Level level(m_depth);
            bool minus = take().text == u"-";
            auto node = std::make_shared<FormulaNode>();
            node->kind = minus ? FormulaNode::Negate : FormulaNode::Plus;
            node->args = {unary()};
            return node;
        }
        return primary();
    }
    NodePtr primary() {
        Token t = take();
        auto node = std::make_shared<FormulaNode>();
        if (t.kind == Token::Number) {
            node->number = t.number;
            return node;
        }
        if (t.kind == Token::Op && t.text == u"(") {
            Level level(m_depth);
            NodePtr inner = additive();
            if (!isOp(")"))
                throw notAFormula(m_text);
            take();
            return inner;
        }
        if (t.kind == Token::Name) {
            // A name followed by "(" is always a call. An unknown one such as SUM still parses and
            // only evaluates to #NAME?. An empty list, as in ABS(), gives a node with no args.
            if (isOp("(")) {
                Level level(m_depth);
                take();
                node->kind = FormulaNode::Function;
                node->name = t.text.toUpper();
                if (!isOp(")")) {
                    node->args.push_back(additive());
                    while (isOp(",")) {
                        take();
                        node->args.push_back(additive());
                    }
                }
                if (!isOp(")"))
                    throw notAFormula(m_text);
                take();
                return node;
            }
            RefParts parts;
            if (readRef(t.text, &parts)) {
                // A reference outside the grid, such as ZZZ1 or A0, parses to BadRef and is left
                // out of precedents.
                if (!inGrid(parts.row, parts.column)) {
                    node->kind = FormulaNode::BadRef;
                    return node;
                }
                node->kind = FormulaNode::Reference;
                node->ref = {parts.row, parts.column};
                // A reference is appended once per occurrence, so =A1+A1 lists A1 twice.
                precedents.append(node->ref);
                return node;
            }
            if (t.text.compare(QStringLiteral("#REF!"), Qt::CaseInsensitive) == 0) {
                node->kind = FormulaNode::BadRef;
                return node;
            }
            node->kind = FormulaNode::BadName;
            node->name = t.text;
            return node;
        }
        throw notAFormula(m_text);
    }

    const QString& m_text;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;
};

// An operand as a number, or the error it carries.
struct Operand {
    double number = 0;
    bool failed = false;
    CellError error = CellError::Value;
};

// Empty cells count as 0 and errors pass through unchanged. Text gives #VALUE!, even text that
// looks like a number.
Operand toOperand(const CellValue& v) {
    if (v.isNumber())
        return {v.number()};
    if (v.isEmpty())
        return {0};
    if (v.isError())
        return {0, true, v.error()};
    return {0, true, CellError::Value};
}

// NaN and infinities become #NUM!, and a negative zero, as from 0 * -1, becomes plain 0.
CellValue checked(double r) {
    if (std::isnan(r) || std::isinf(r))
        return CellError::Num;
    return r == 0 ? 0.0 : r;
}

// Subtraction is checked as the sum a plus -b. 5/0 gives #DIV/0!, and so does 0^-1, where pow
// would give infinity. (-8)^(1/3) gets NaN from pow, so it gives #NUM!.
CellValue apply(QChar op, double a, double b) {
    switch (op.unicode()) {
    case u'+':
        if (sumLosesWholeUnits(a, b))
            return CellError::Num;
        return checked(a + b);
    case u'-':
        if (sumLosesWholeUnits(a, -b))
            return CellError::Num;
        return checked(a - b);
    case u'*':
        return checked(a * b);
    case u'/':
        if (b == 0)
            return CellError::DivideByZero;
        return checked(a / b);
    case u'^':
        if (a == 0 && b < 0)
            return CellError::DivideByZero;
        return checked(std::pow(a, b));
    }
    return CellError::Value;
}

CellValue eval(const FormulaNode& node, const std::function<CellValue(const CellRef&)>& read) {
    switch (node.kind) {
    case FormulaNode::Number:
        return node.number;
    case FormulaNode::Reference:
        // A formula that is only a reference shows what the cell holds, text too;
        // an empty cell shows 0.
        {
            CellValue v = read(node.ref);
            return v.isEmpty() ? CellValue(0.0) : v;
        }
    case FormulaNode::BadName:
        return CellError::Name;
    case FormulaNode::BadRef:
        return CellError::Ref;
    case FormulaNode::Negate:
    case FormulaNode::Plus: {
        Operand a = toOperand(eval(*node.args[0], read));
        if (a.failed)
            return a.error;
        return checked(node.kind == FormulaNode::Negate ? -a.number : a.number);
    }
    case FormulaNode::Chain: {
        // Left to right; the first error met is the result.
        CellValue result = eval(*node.args[0], read);
        // An error already in result returns before the next operand is evaluated. For =1/0+A1 the
        // chain stops at #DIV/0! and A1 is never read.
        for (size_t i = 1; i < node.args.size(); ++i) {
            Operand a = toOperand(result);
            if (a.failed)
                return a.error;
            Operand b = toOperand(eval(*node.args[i], read));
            if (b.failed)
                return b.error;
            result = apply(node.ops[qsizetype(i - 1)], a.number, b.number);
        }
        return result;
    }
    case FormulaNode::TooDeep:
        return CellError::Value;
    // Only ABS is known, and it takes exactly one argument. Any other name gives #NAME? without
    // evaluating its arguments.
    case FormulaNode::Function: {
        if (node.name == u"ABS") {
            if (node.args.size() != 1)
                return CellError::Value;
            Operand a = toOperand(eval(*node.args[0], read));
            if (a.failed)
                return a.error;
            return checked(std::fabs(a.number));
        }
        return CellError::Name;
    }
    }
    return CellError::Value;
}

} // namespace

// After trimming, the text needs an "=" and at least one character after it, so "=" alone throws.
// The trimmed text is what text() returns and what shifted works from.
Formula Formula::parse(const QString& text) {
    QString t = text.trimmed();
    if (!t.startsWith(u'=') || t.size() < 2)
        throw notAFormula(text);
    Parser parser(t, tokenize(t, 1));
    Formula f;
    f.m_root = parser.parseAll();
    f.m_precedents = parser.precedents;
    f.m_text = t;
    return f;
}

CellValue Formula::evaluate(const std::function<CellValue(const CellRef&)>& read) const {
    // A default-constructed Formula has no tree and gives #VALUE!.
    if (!m_root)
        return CellError::Value;
    return eval(*m_root, read);
}

// Worked example: =B3+$C$4 moved 1 row and 2 columns gives =D4+$C$4. Text between references,
// blanks included, is copied as written, and columns come out upper-case. A row or column pushed
// below 1 or past the grid becomes #REF!, as with =A1 moved up one row.
QString Formula::shifted(int rows, int columns) const {
    const std::vector<Token> tokens = tokenize(m_text, 1);
    QString out;
    out.reserve(m_text.size());
    int copied = 0; // m_text up to here is in out
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.kind != Token::Name)
            continue;
        const Token& next = tokens[k + 1]; // the last token is the end
        if (next.kind == Token::Op && next.text == u"(")
            continue; // a function name
        RefParts p;
        // Names that are not references, #REF! among them, stay as written.
        if (!readRef(t.text, &p))
            continue;
        int row = p.absRow ? p.row : p.row + rows;
        int column = p.absColumn ? p.column : p.column + columns;
        out += QStringView(m_text).mid(copied, t.start - copied);
        if (!inGrid(row, column)) {
            out += QStringLiteral("#REF!");
        } else {
            out += (p.absColumn ? QStringLiteral("$") : QString()) + columnName(column) +
                   (p.absRow ? QStringLiteral("$") : QString()) + QString::number(row);
        }
        copied = t.end;
    }
    out += QStringView(m_text).mid(copied);
    return out;
}

// Zero and non-finite operands return false here and are left to checked. Worked example:
// 9007199254740991 + 2 is exactly 2^53 + 1, which rounds to 2^53; the two-sum error is 1, so the
// result is true. For 0.1 + 0.2 the error is far below 0.5, so the result is false.
bool sumLosesWholeUnits(double a, double b) {
    if (a == 0 || b == 0 || !std::isfinite(a) || !std::isfinite(b))
        return false;
    if (std::fabs(a) >= kEveryWholeNumberBelow || std::fabs(b) >= kEveryWholeNumberBelow)
        return true;
    // The rounding of the sum, exactly (two-sum): s + error is a + b.
    const double s = a + b;
    const double bPart = s - a;
    const double error = (a - (s - bPart)) + (b - bPart);
    return std::fabs(error) >= 0.5;
}

} // namespace platform
