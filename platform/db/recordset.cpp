#include "platform/db/recordset.h"

#include "platform/value/failure.h"

namespace platform {

struct Recordset::Impl {};

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
void Recordset::open(const QString&, Connection&, LockMode) {
    throw Failure(QStringLiteral("Not built yet"));
}
void Recordset::close() {}
bool Recordset::isOpen() const {
    return false;
}
QString Recordset::table() const {
    return {};
}
bool Recordset::eof() const {
    return true;
}
void Recordset::moveFirst() {}
void Recordset::moveNext() {}
void Recordset::moveLast() {}
int Recordset::fieldCount() const {
    return 0;
}
QString Recordset::fieldName(int) const {
    return {};
}
int Recordset::fieldIndex(const QString&) const {
    return -1;
}
QString Recordset::value(const QString&) const {
    return {};
}
QString Recordset::value(int) const {
    return {};
}
void Recordset::setValue(const QString&, const QString&) {}
void Recordset::setValue(int, const QString&) {}
void Recordset::addNew() {}
void Recordset::update() {}
void Recordset::cancelUpdate() {}
void Recordset::remove() {}

} // namespace platform
