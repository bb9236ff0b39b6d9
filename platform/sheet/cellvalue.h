#pragma once

#include <QString>

#include <variant>

namespace platform {

// The error values a formula can give, shown as the spreadsheet shows them.
enum class CellError { DivideByZero, Value, Name, Ref, Num };

QString errorText(CellError error);

// What a cell holds, or a formula gives: nothing, a number, a text or an error.
class CellValue {
public:
    CellValue() = default;
    CellValue(double number) : m_v(number) {}
    CellValue(const QString& text) : m_v(text) {}
    CellValue(CellError error) : m_v(error) {}

    bool isEmpty() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isNumber() const { return std::holds_alternative<double>(m_v); }
    bool isText() const { return std::holds_alternative<QString>(m_v); }
    bool isError() const { return std::holds_alternative<CellError>(m_v); }

    double number() const { return isNumber() ? std::get<double>(m_v) : 0; }
    QString text() const { return isText() ? std::get<QString>(m_v) : QString(); }
    CellError error() const { return isError() ? std::get<CellError>(m_v) : CellError::Value; }

    friend bool operator==(const CellValue&, const CellValue&) = default;

private:
    std::variant<std::monostate, double, QString, CellError> m_v;
};

} // namespace platform
