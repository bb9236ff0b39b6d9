/*
 * Converts stored figures between six units of account, each a magnitude of 1, 1000 or 1000000 in
 * euro or dollar. buildFactors turns a reference unit and a stored exchange rate into one scale
 * and currency factor per source unit, and pickFactors picks one source unit's entry. An unknown
 * unit, or an unreadable rate that a currency change needs, gives nothing.
 */
#include "app/analysis/conversion.h"

#include "platform/value/value.h"

namespace valdrix {

namespace {

struct UnitInfo {
    double magnitude;
    bool dollar;
};

// The order matches figuresUnits(), so an index from unitIndex addresses this array directly.
constexpr std::array<UnitInfo, 6> kUnits{{
    {1, false},
    {1000, false},
    {1000000, false},
    {1, true},
    {1000, true},
    {1000000, true},
}};

} // namespace

const std::array<QString, 6>& figuresUnits() {
    static const std::array<QString, 6> units{
        QStringLiteral("EURO"),
        QStringLiteral("thousands of EURO"),
        QStringLiteral("millions of EURO"),
        QStringLiteral("DOLLARS"),
        QStringLiteral("thousands of DOLLARS"),
        QStringLiteral("millions of DOLLARS"),
    };
    return units;
}

int unitIndex(const QString& unit) {
    const auto& units = figuresUnits();
    for (int i = 0; i < int(units.size()); ++i)
        if (units[i] == unit)
            return i;
    return -1;
}

// Zero, whether stored as "0" or read as zero, gives 1, so 1.0 / *rate in buildFactors never
// divides by zero; unreadable text gives nothing.
std::optional<double> usableRate(const QString& storedRate) {
    if (storedRate == QLatin1String("0"))
        return 1.0;
    auto rate = platform::readStoredFigure(storedRate);
    if (!rate)
        return std::nullopt;
    // "0.00" is as much "no rate given" as "0"; dividing by it would be a fault.
    if (*rate == 0)
        return 1.0;
    return rate;
}

std::array<std::optional<UnitFactors>, 6> buildFactors(const QString& refunit,
                                                       const QString& storedRate) {
    std::array<std::optional<UnitFactors>, 6> table;
    const int ref = unitIndex(refunit);
    if (ref < 0)
        return table;
    const std::optional<double> rate = usableRate(storedRate);
    for (int src = 0; src < 6; ++src) {
        UnitFactors f;
        // Written as the quotients the table shows (1/1000, not 0.001 by
        // chance of rounding): 1000 / 1000000 is the double nearest 0.001.
        f.scale = kUnits[src].magnitude / kUnits[ref].magnitude;
        // With reference thousands of EURO and source DOLLARS, scale is 1/1000 and currency
        // 1/rate; an unreadable rate leaves that entry empty.
        if (kUnits[src].dollar != kUnits[ref].dollar) {
            if (!rate)
                continue;
            // The converted balance sheet's own rate, in both directions.
            f.currency = kUnits[src].dollar ? 1.0 / *rate : *rate;
        }
        table[src] = f;
    }
    return table;
}

std::optional<UnitFactors> pickFactors(const QString& refunit, const QString& srcunit,
                                       const QString& storedRate) {
    const int src = unitIndex(srcunit);
    if (src < 0)
        return std::nullopt;
    return buildFactors(refunit, storedRate)[src];
}

} // namespace valdrix
