/*
 * Holds the charts of a chart space, each with its series and its one value axis, and turns a
 * chart into a ChartDescription read from the data source sheet. The setters check their
 * arguments, throw Failure on bad ones and tell the owning space through notifyChanged. A series
 * stores range texts, not values, so describe reads the cells at the time it is called. describe
 * gathers the category texts and the series values, turns 100 % stacked columns into shares, finds
 * the axis span, gridline step and labels, and toText prints the result line by line.
 */
#include "platform/chart/chartspace.h"
#include "platform/sheet/sheet.h"
#include "platform/value/failure.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// More gridlines than this and a fixed major unit is not applied.
constexpr double kMaxTicks = 50;
// More labels than this and only every few gridlines carry one: any graph
// of the program holds that many one above the other.
constexpr int kMaxLabelIntervals = 12;

struct NamedConstant {
    const char* name;
    int value;
};
// The names ChartConstants::operator[] accepts, each mapped to the constant that has the same
// name.
constexpr NamedConstant kConstants[] = {
    {"chDimSeriesNames", chDimSeriesNames},
    {"chDimCategories", chDimCategories},
    {"chDimValues", chDimValues},
    {"chAxisPositionBottom", chAxisPositionBottom},
    {"chAxisPositionLeft", chAxisPositionLeft},
};

// The cells of a one-row or one-column range, in order.
QList<CellRef> cellsOf(const CellRange& r) {
    QList<CellRef> cells;
    // Rows come first, then columns, so a one-row range gives its cells left to right and a
    // one-column range gives them top to bottom.
    for (int row = r.top; row <= r.bottom; ++row)
        for (int column = r.left; column <= r.right; ++column)
            cells.append({row, column});
    return cells;
}

// The smallest step of 1, 2 or 5 times a power of ten that spans the values
// in at most ten gridlines.
double niceStep(double span) {
    // span must be above 0, which describe makes sure of; for span 37 the power is 1 and the
    // multipliers 1 and 2 give 37 and 18.5 gridlines, so the step is 5.
    double power = std::pow(10.0, std::floor(std::log10(span / 10)));
    for (double m : {1.0, 2.0, 5.0, 10.0, 20.0})
        if (span / (m * power) <= 10)
            return m * power;
    return 20 * power;
}

// The axis from the multiple of step at or below lo to the one at or above
// hi, at least one step long.
std::pair<double, double> spanOf(double lo, double hi, double step) {
    // The 1e-9 keeps a bound that sits a hair off a multiple from being pushed out a whole step;
    // lo -3, hi 37 and step 5 give -5 to 40.
    const double mn = std::floor(lo / step + 1e-9) * step;
    double mx = std::ceil(hi / step - 1e-9) * step;
    // lo and hi on the same multiple, such as both 0, would otherwise give an empty axis.
    if (mx <= mn)
        mx = mn + step;
    return {mn, mx};
}

// Decimals that show a distance between labels whole, so that neighbouring
// labels never round to the same or misleading figures (a unit of 4.69 must
// not read 5, 9, 14); a distance with no short exact form gets three
// significant decimals.
int decimalsFor(double step) {
    // Zero, negative, NaN and infinite steps get no decimals.
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    // The first power of ten that makes the step whole wins: 0.25 is whole at 25, so it gets 2
    // decimals.
    for (int d = 0; d <= 6; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, scaled))
            return d;
    }
    // A step such as 1/3 never becomes whole: ceil(0.477) is 1, plus 2 gives 3 decimals.
    return std::clamp(int(std::ceil(-std::log10(step))) + 2, 0, 6);
}

// Twelve significant digits, with no trailing zeros.
QString numberText(double n) {
    return QString::number(n, 'g', 12);
}

} // namespace

// Linear search through the table; an unknown name throws Failure.
int ChartConstants::operator[](const QString& name) const {
    for (const NamedConstant& c : kConstants)
        if (name == QLatin1String(c.name))
            return c.value;
    throw Failure(QStringLiteral("The chart component has no constant \"%1\"").arg(name));
}

// Only data source 0 exists; the range must lie in one row or one column, and the dimension
// decides which of the three range texts it replaces.
void ChartSeries::setData(int dimension, int dataSourceIndex, const QString& range) {
    if (dimension != chDimSeriesNames && dimension != chDimCategories && dimension != chDimValues)
        throw Failure(QStringLiteral("Unknown data dimension %1").arg(dimension));
    if (dataSourceIndex != 0)
        throw Failure(QStringLiteral("There is no data source %1").arg(dataSourceIndex));
    if (!m_space->dataSource())
        throw Failure(QStringLiteral("The chart has no data source"));
    CellRange r = parseRange(range);
    if (r.rows() > 1 && r.columns() > 1)
        throw Failure(QStringLiteral("The range %1 is not one row or one column").arg(range));
    if (dimension == chDimSeriesNames)
        m_name = range;
    else if (dimension == chDimCategories)
        m_categories = range;
    else
        m_values = range;
    m_space->notifyChanged();
}

void ChartAxis::setMajorUnit(double unit) {
    // The negated comparison also turns away NaN.
    if (!(unit > 0) || std::isinf(unit))
        throw Failure(QStringLiteral("The major unit must be above 0"));
    m_majorUnit = unit;
    m_space->notifyChanged();
}

// 0 is clustered, 1 stacked and 2 100 % stacked, as the texts of toText name them.
void Chart::setType(int type) {
    if (type < 0 || type > 2)
        throw Failure(QStringLiteral("Unknown chart type %1").arg(type));
    m_type = type;
    m_space->notifyChanged();
}

ChartSeries& Chart::addSeries() {
    // Each series lives in its own allocation, so references returned earlier stay valid when the
    // vector grows.
    m_series.push_back(std::unique_ptr<ChartSeries>(new ChartSeries(m_space)));
    m_space->notifyChanged();
    return *m_series.back();
}

ChartSeries& Chart::series(int index) {
    if (index < 0 || index >= seriesCount())
        throw Failure(QStringLiteral("There is no series %1").arg(index));
    return *m_series[size_t(index)];
}

// The left axis is the only value axis there is.
ChartAxis& Chart::axis(int position) {
    if (position != chAxisPositionLeft)
        throw Failure(QStringLiteral("There is no value axis at position %1").arg(position));
    return m_valueAxis;
}

ChartSpace::ChartSpace(QObject* parent) : QObject(parent) {}

ChartSpace::~ChartSpace() = default;

// Destroys every chart, so references taken from chart() or addChart() no longer hold.
void ChartSpace::clear() {
    m_charts.clear();
    emit changed();
}

Chart& ChartSpace::addChart() {
    m_charts.push_back(std::unique_ptr<Chart>(new Chart(this)));
    emit changed();
    return *m_charts.back();
}

Chart& ChartSpace::chart(int index) {
    if (index < 0 || index >= chartCount())
        throw Failure(QStringLiteral("There is no chart %1").arg(index));
    return *m_charts[size_t(index)];
}

const Chart& ChartSpace::chart(int index) const {
    // The non-const overload only checks the index and returns the chart, so sharing it changes
    // nothing.
    return const_cast<ChartSpace*>(this)->chart(index);
}

void ChartSpace::setDataSource(Sheet* sheet) {
    // The old sheet's cell changes stop reaching this space before the new sheet is connected.
    if (m_sourceConnection)
        disconnect(m_sourceConnection);
    m_source = sheet;
    if (sheet)
        m_sourceConnection = connect(sheet, &Sheet::cellsChanged, this, &ChartSpace::changed);
    emit changed();
}

void ChartSpace::setHasChartSpaceLegend(bool on) {
    m_legend = on;
    emit changed();
}

void ChartSpace::setVisible(bool visible) {
    // Emits only when the visibility really changes.
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit visibilityChanged(visible);
}

ChartDescription ChartSpace::describe(int index) const {
    const Chart& c = chart(index);
    ChartDescription d;
    d.type = c.m_type;
    d.legend = m_legend;
    d.majorUnit = c.m_valueAxis.majorUnit();
    const Sheet* sheet = m_source.data();
    if (sheet)
        d.locale = sheet->locale();

    // Category places: the first series' categories, or as many as values.
    QList<CellRef> categoryCells;
    // Only the first series that has a category range gives the category places.
    for (const auto& s : c.m_series) {
        if (!s->m_categories.isEmpty()) {
            categoryCells = cellsOf(parseRange(s->m_categories));
            break;
        }
    }
    // There are as many places as the longest of the category range and every value range: 3
    // categories and 5 values give 5 places, the last two with empty labels.
    int places = int(categoryCells.size());
    for (const auto& s : c.m_series)
        if (!s->m_values.isEmpty())
            places = std::max(places, int(cellsOf(parseRange(s->m_values)).size()));
    // With no category range at all the places are numbered from 1; with no sheet, listed
    // categories give empty texts.
    for (int i = 0; i < places; ++i)
        d.categories.append(sheet && i < categoryCells.size()
                                ? sheet->displayText(categoryCells[i].row, categoryCells[i].column)
                                : (categoryCells.isEmpty() ? QString::number(i + 1) : QString()));

    for (size_t i = 0; i < c.m_series.size(); ++i) {
        const ChartSeries& s = *c.m_series[i];
        ChartDescription::Series out;
        // The default name holds until a sheet and a name range exist; several name cells are
        // joined with blanks.
        out.name = QStringLiteral("Series%1").arg(i + 1);
        if (sheet && !s.m_name.isEmpty()) {
            QStringList parts;
            for (const CellRef& cell : cellsOf(parseRange(s.m_name)))
                parts.append(sheet->displayText(cell.row, cell.column));
            out.name = parts.join(u' ');
        }
        QList<CellRef> valueCells =
            s.m_values.isEmpty() ? QList<CellRef>() : cellsOf(parseRange(s.m_values));
        // A missing or non-numeric cell leaves values empty (printed as "-") and draws as 0.
        for (int p = 0; p < places; ++p) {
            std::optional<double> v;
            if (sheet && p < valueCells.size()) {
                CellValue cv = sheet->cellValue(valueCells[p].row, valueCells[p].column);
                if (cv.isNumber())
                    v = cv.number();
            }
            out.values.append(v);
            out.drawn.append(v.value_or(0));
        }
        d.series.append(out);
    }

    // 100 % stacked: each part as its share of the column, by size; a column
    // whose parts sum to 0 draws nothing.
    if (d.type == 2) {
        // Shares are taken of the sum of sizes: parts 3, -1 and 4 sum to 8 and become 0.375,
        // -0.125 and 0.5.
        for (int p = 0; p < places; ++p) {
            double total = 0;
            for (const auto& s : d.series)
                total += std::fabs(s.drawn[p]);
            for (auto& s : d.series)
                s.drawn[p] = total == 0 ? 0 : s.drawn[p] / total;
        }
    }

    // The span the value axis must show.
    double lo = 0, hi = 0;
    // Clustered columns need only the extremes of single values; stacked columns add positive and
    // negative parts separately in each column. lo and hi start at 0, so the axis always includes
    // 0.
    for (int p = 0; p < places; ++p) {
        double up = 0, down = 0;
        for (const auto& s : d.series) {
            double v = s.drawn[p];
            if (d.type == 0) {
                hi = std::max(hi, v);
                lo = std::min(lo, v);
            } else if (v >= 0) {
                up += v;
            } else {
                down += v;
            }
        }
        if (d.type != 0) {
            hi = std::max(hi, up);
            lo = std::min(lo, down);
        }
    }
    // A 100 % column with any positive part reaches at least the full 1, which is 100 %.
    if (d.type == 2 && hi > 0)
        hi = std::max(hi, 1.0);
    // All values at 0 give a span of 0 to 1, so niceStep never gets a zero span.
    if (hi == lo)
        hi = lo + 1;

    // A span of 1000 with a unit of 10 would need 100 gridlines, so the nice step of 100 is used
    // instead.
    d.majorUnitApplied = d.majorUnit && (hi - lo) / *d.majorUnit <= kMaxTicks;
    d.tickInterval = d.majorUnitApplied ? *d.majorUnit : niceStep(hi - lo);
    // A unit taken from one series while another runs far beyond it gives
    // more gridlines than labels fit: every n-th carries one, counted from 0,
    // and the axis ends on labelled gridlines.
    double labelStep = d.tickInterval;
    // The label step grows by whole gridlines until at most 12 intervals remain: 0 to 470 with
    // unit 10 tries steps 10, 20 and 30 (47, 24 and 16 intervals) and stops at 40 with an axis
    // from 0 to 480. The bounds are multiples of the label step, so 0 is labelled whenever the
    // axis crosses it.
    for (int n = 1;; ++n) {
        labelStep = n * d.tickInterval;
        auto [mn, mx] = spanOf(lo, hi, labelStep);
        d.axisMinimum = mn;
        d.axisMaximum = mx;
        if (std::lround((mx - mn) / labelStep) <= kMaxLabelIntervals)
            break;
    }
    const bool percent = d.type == 2;
    const double scale = percent ? 100 : 1;
    // Decimals follow the step as shown, so a 100 % step of 0.25 reads 25 % with none.
    const int decimals = decimalsFor(labelStep * scale);
    // Rounding absorbs floating-point error in the division.
    const int labels = int(std::lround((d.axisMaximum - d.axisMinimum) / labelStep));
    for (int i = 0; i <= labels; ++i) {
        double value = d.axisMinimum + i * labelStep;
        // Float error can leave values such as 1e-17 where 0 belongs.
        if (std::fabs(value) < labelStep * 1e-9)
            value = 0; // never "-0"
        // The sheet's locale is used when there is a data source; otherwise it is the default one
        // of the description.
        QString text = d.locale.toString(value * scale, 'f', decimals);
        if (percent)
            text += u'%';
        d.valueLabels.append({value, text});
    }
    return d;
}

QString ChartDescription::toText() const {
    static const char* kTypes[] = {"clustered columns", "stacked columns", "100% stacked columns"};
    QStringList lines;
    // The clamp keeps the name lookup inside the table even for an unchecked type.
    lines << QStringLiteral("type %1 (%2)")
                 .arg(type)
                 .arg(QLatin1String(kTypes[std::clamp(type, 0, 2)]));
    lines << QStringLiteral("legend %1").arg(legend ? u"on" : u"off");
    QStringList quoted;
    for (const QString& c : categories)
        quoted << u'"' + c + u'"';
    lines << QStringLiteral("categories %1").arg(quoted.join(u' '));
    for (const Series& s : series) {
        QStringList values;
        for (const auto& v : s.values)
            values << (v ? numberText(*v) : QStringLiteral("-"));
        lines << QStringLiteral("series \"%1\": %2").arg(s.name, values.join(u' '));
    }
    // A unit that was set but would have needed more than 50 gridlines is reported as not applied.
    lines << QStringLiteral("major unit %1%2")
                 .arg(majorUnit ? numberText(*majorUnit) : QStringLiteral("automatic"),
                      majorUnit && !majorUnitApplied ? QStringLiteral(" (not applied)")
                                                     : QString());
    lines << QStringLiteral("axis %1 to %2 step %3")
                 .arg(numberText(axisMinimum), numberText(axisMaximum), numberText(tickInterval));
    QStringList labels;
    for (const AxisLabel& label : valueLabels)
        labels << u'"' + label.text + u'"';
    lines << QStringLiteral("labels %1").arg(labels.join(u' '));
    return lines.join(u'\n');
}

} // namespace platform
