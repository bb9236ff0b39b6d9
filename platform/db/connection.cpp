#include "platform/db/connection.h"

#include "platform/value/failure.h"

namespace platform {

Connection::Connection() = default;
Connection::~Connection() {
    close();
}
QString Connection::prefix() {
    return QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data source=");
}
void Connection::setConnectionString(const QString& text) {
    m_connectionString = text;
}
QString Connection::connectionString() const {
    return m_connectionString;
}
QString Connection::path() const {
    return m_connectionString;
}
void Connection::open(const QString&, const QString&) {
    throw Failure(QStringLiteral("Not built yet"));
}
void Connection::close() {}
bool Connection::isOpen() const {
    return m_db != nullptr;
}
void Connection::beginTransaction() {}
void Connection::commit() {}
void Connection::rollback() {}
bool Connection::inTransaction() const {
    return m_inTransaction;
}
void Connection::execute(const QString&) {}

} // namespace platform
