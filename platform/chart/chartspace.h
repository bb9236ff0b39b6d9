#pragma once

#include "platform/sheet/sheet.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

class ChartSpace;

// The named constants of the chart component, read by name from
// ChartSpace::constants().
enum ChartConstant : int {
    chDimSeriesNames = 0,
    chDimCategories = 1,
    chDimValues = 2,
    chAxisPositionBottom = -2,
    chAxisPositionLeft = -3,
};

class ChartConstants {
public:
    // The value of a constant by its name ("chDimValues"); Failure for a name
    // the component does not have.
    int operator[](const QString& name) const;
};

// One series: where its name, categories and values come from in the data
// sheet, as range texts ("a2", "b1:i1", "b2:i2").
class ChartSeries {
public:
    // Binds one dimension to a range of data source 0. Failure (and no change)
    // for an unknown dimension, another data source, no data sheet, a bad
    // address or a range that is not one row or one column.
    void setData(int dimension, int dataSourceIndex, const QString& range);
    QString nameRange() const { return m_name; }
    QString categoriesRange() const { return m_categories; }
    QString valuesRange() const { return m_values; }

private:
    friend class ChartSpace;
    friend class Chart;
    explicit ChartSeries(ChartSpace* space) : m_space(space) {}
    ChartSpace* m_space;
    QString m_name;
    QString m_categories;
    QString m_values;
};

// The value axis: a fixed distance between major gridlines, or automatic.
class ChartAxis {
public:
    // Failure (and no change) for a unit that is not above 0.
    void setMajorUnit(double unit);
    std::optional<double> majorUnit() const { return m_majorUnit; }

private:
    friend class Chart;
    explicit ChartAxis(ChartSpace* space) : m_space(space) {}
    ChartSpace* m_space;
    std::optional<double> m_majorUnit;
};

// One chart of a chart space: columns of type 0 (clustered), 1 (stacked) or
// 2 (100 % stacked), its series, its value axis.
class Chart {
public:
    int type() const { return m_type; }
    // Failure for a type other than 0, 1, 2.
    void setType(int type);
    ChartSeries& addSeries();
    ChartSeries& series(int index);
    int seriesCount() const { return int(m_series.size()); }
    // The axis at a position; only the value axis at chAxisPositionLeft has a
    // major unit to set.
    ChartAxis& axis(int position);

private:
    friend class ChartSpace;
    explicit Chart(ChartSpace* space) : m_space(space), m_valueAxis(space) {}
    ChartSpace* m_space;
    int m_type = 0;
    std::vector<std::unique_ptr<ChartSeries>> m_series;
    ChartAxis m_valueAxis;
};

// What a chart shows, worked out from its data sheet at the moment it is asked
// for: the plain description that tests check and that rendering draws.
struct ChartDescription {
    struct Series {
        QString name;
        QList<std::optional<double>> values; // one per category place; none where no number
        // What each column segment stands for: the value, or for type 2 its share
        // of the column (0 where the parts sum to 0).
        QList<double> drawn;
    };
    int type = 0;
    bool legend = false;
    QStringList categories; // one label per place, empty and repeated labels kept
    QList<Series> series;
    std::optional<double> majorUnit; // as set
    bool majorUnitApplied = false;   // false: the axis chose its own
    double axisMinimum = 0;
    double axisMaximum = 1;
    double tickInterval = 1; // distance between the gridlines as drawn
    // The labelled gridlines, bottom up: every one, or every few where the
    // unit gives more gridlines than a graph can label. For 100 % stacked
    // columns the values are shares (0 to 1) and the texts percentages.
    struct AxisLabel {
        double value = 0;
        QString text;
    };
    QList<AxisLabel> valueLabels;
    // The locale the axis shows numbers in: the data sheet's, the default
    // locale (the user's own unless a test set another) when there is none.
    QLocale locale = QLocale();

    // A plain multi-line text of all the above.
    QString toText() const;
};

// A chart space: the graph control of the analysis window. It holds charts
// (the passes use one, chart 0) whose series read a sheet bound as its data
// source. Every operation that fails throws Failure and changes nothing.
class ChartSpace : public QObject {
    Q_OBJECT
public:
    explicit ChartSpace(QObject* parent = nullptr);
    ~ChartSpace() override;

    // Removes every chart.
    void clear();
    Chart& addChart();
    Chart& chart(int index);
    const Chart& chart(int index) const;
    int chartCount() const { return int(m_charts.size()); }
    ChartConstants constants() const { return {}; }

    void setDataSource(Sheet* sheet);
    Sheet* dataSource() const { return m_source; }
    void setHasChartSpaceLegend(bool on);
    bool hasChartSpaceLegend() const { return m_legend; }

    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }

    // What chart `index` shows now.
    ChartDescription describe(int index = 0) const;

    // Called by the parts when a chart changes.
    void notifyChanged() { emit changed(); }

signals:
    // The charts, the legend, or the data they read changed.
    void changed();
    void visibilityChanged(bool visible);

private:
    std::vector<std::unique_ptr<Chart>> m_charts;
    QPointer<Sheet> m_source;
    QMetaObject::Connection m_sourceConnection;
    bool m_legend = false;
    bool m_visible = true;
};

} // namespace platform
