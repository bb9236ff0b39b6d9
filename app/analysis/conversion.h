#pragma once

#include <QString>

#include <array>
#include <optional>

namespace valdrix {

// The six "figures in" texts, in the order the factor table uses.
const std::array<QString, 6>& figuresUnits();

// Position of a unit text among the six (exact, case-sensitive), or -1.
int unitIndex(const QString& unit);

// One (scale, currency) pair: a stored money figure is converted as
// figure * scale * currency, a share quantity as quantity * scale.
struct UnitFactors {
    double scale = 1;
    double currency = 1;
};

// The exchange rate of a balance sheet as the conversion uses it: dollars per
// euro, read as stored figures are (the stored form, else the user's
// regional format); a stored "0" (or any text reading as zero) means no rate
// was given and counts as 1. Text that neither reading takes gives no rate.
std::optional<double> usableRate(const QString& storedRate);

// The factor pair for every source unit, for a reference unit and the rate of
// the balance sheet being converted. Entries that cannot be built (unknown
// reference, a cross-currency pair without a usable rate) are empty.
std::array<std::optional<UnitFactors>, 6> buildFactors(const QString& refunit,
                                                       const QString& storedRate);

// The pair that converts a balance sheet stored in srcunit with storedRate
// into refunit, or nothing when it cannot be determined.
std::optional<UnitFactors> pickFactors(const QString& refunit, const QString& srcunit,
                                       const QString& storedRate);

} // namespace valdrix
