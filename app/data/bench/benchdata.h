// The benchmarks' database, made as the program makes its rows: firms of
// 40 balance sheets each, filled through the table operations.

#pragma once

#include "app/data/datafile.h"
#include "bench/support/bare.h"
#include "bench/support/benchsupport.h"

#include <QString>

#include <functional>
#include <vector>

namespace benchsupport {

// A balance sheet with figures spread over seven digits, in thousands of
// EURO at an exchange rate of 1.1.
valdrix::BalanceSheetRow sampleRow(int firm, int period);

using RowMaker = std::function<valdrix::BalanceSheetRow(int firm, int period)>;
enum class Tables { FirmsAndSheets, SheetsOnly };

// Makes the database and fills it with firms x Periods balance sheets in
// one transaction: tab1 first (one row a firm, every slot taken) unless
// only the sheets are asked for, then tab2 in firm order.
void makeDatabase(const QString& file, int firms, Tables tables = Tables::FirmsAndSheets,
                  const RowMaker& makeRow = sampleRow);
// The same with the firms of these numbers alone, as the larger database
// has them.
void makeDatabaseOf(const QString& file, const std::vector<int>& firms,
                    Tables tables = Tables::FirmsAndSheets, const RowMaker& makeRow = sampleRow);

// The yearly database's file in the benchmark's folder.
QString databaseFile(const BenchFolder& folder);

// The firm's names of tab2 (balance sheets) and tab1 (firms) that the
// information panel counts, the least way (bare::countFirmNames).
bare::FirmNameCounts countFirmNames(const QString& file);

// The least way of the program's copy (bare::copyDatabase), of both tables.
void copyDatabase(const QString& source, const QString& target);

} // namespace benchsupport
