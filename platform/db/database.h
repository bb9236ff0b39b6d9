#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace platform {

// A table to create: its name and its columns in order. Every column is
// text with default "0", without index or key.
struct TableDefinition {
    QString name;
    QStringList columns;
};

// Makes a new database file with the given empty tables. Fails with Failure
// when the file already exists or cannot be written; a half-made file is
// removed.
void createDatabase(const QString& path, const std::vector<TableDefinition>& tables);

// Copies a database into a new, compacted file, keeping every table, its
// rows and their order. The destination must not exist.
void compactDatabase(const QString& source, const QString& destination);

} // namespace platform
