#pragma once

#include <QString>

#include <stdexcept>
#include <utility>

namespace platform {

// The one exception type that platform operations throw. The message is
// written so that a user could read it in a message box.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A trapping handler runs its body through trap(): any failure ends the body
// and trap() returns false, so the handler can show its one fixed message.
template <class F> bool trap(F&& body) noexcept {
    try {
        std::forward<F>(body)();
        return true;
    } catch (...) {
        return false;
    }
}

// Like trap(), but hands back the failure's own text (for handlers that show
// the error's description instead of a fixed message).
template <class F> bool trap(F&& body, QString* description) noexcept {
    try {
        std::forward<F>(body)();
        return true;
    } catch (const Failure& f) {
        if (description)
            *description = f.message();
    } catch (const std::exception& e) {
        if (description)
            *description = QString::fromLocal8Bit(e.what());
    } catch (...) {
        if (description)
            *description = QStringLiteral("Unknown error");
    }
    return false;
}

// A skipping handler runs each of its statements through skip(): a failing
// statement is passed over and the handler goes on with the next one.
// Returns whether the statement ran to its end, for the few places where a
// failing test runs the steps it guards.
template <class F> bool skip(F&& statement) noexcept {
    return trap(std::forward<F>(statement));
}

} // namespace platform
