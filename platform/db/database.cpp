#include "platform/db/database.h"

#include "platform/value/failure.h"

namespace platform {

void createDatabase(const QString&, const std::vector<TableDefinition>&) {
    throw Failure(QStringLiteral("Not built yet"));
}
void compactDatabase(const QString&, const QString&) {
    throw Failure(QStringLiteral("Not built yet"));
}

} // namespace platform
