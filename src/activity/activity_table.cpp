#include "activity/activity_table.h"

#include "analysis/roi_record.h"
#include "drawing/canvas.h"
#include "drawing/fixed_text.h"
#include "drawing/text_stamps.h"

#include <QPainter>
#include <cmath>

const ActivityFactorSet& ActivityFactorsFor(std::int32_t altFactors)
{
    return ActivityFactor[altFactors == 1 ? 1 : 0];
}

std::optional<ActivityTable> ComputeActivityTable(const std::array<RoiSum, RoiCount>& sums, std::int32_t headerReal,
                                                  std::int32_t altFactors)
{
    if (headerReal <= 0)
        return std::nullopt;
    const double seconds = headerReal * 0.1;
    const ActivityFactorSet& f = ActivityFactorsFor(altFactors);
    // Each figure: the count over the real time, rounded to single
    // precision, then times the line's factor.
    auto perSecond = [seconds](double count) { return float(count / seconds); };
    auto activity = [&](int roi, float factor) { return perSecond(sums[size_t(roi)].NetSum) * factor; };
    auto uncertainty = [&](int roi, float factor) {
        // A gross sum below zero (a difference spectrum taken as the sample)
        // has no counting statistics of its own; the square root of its size
        // keeps the row a number instead of "nan".
        return perSecond(std::sqrt(std::abs(double(sums[size_t(roi)].GrossSum)))) * factor;
    };

    const float csAll = activity(1, f.CsAll);
    const float cs134 = activity(2, f.Cs134);
    const float csAllU = uncertainty(1, f.CsAll);
    float k40 = activity(0, f.K40) - cs134;
    if (k40 < 0)
        k40 = 0;
    return ActivityTable{{
        {ActivityRowNames[0], 1, 1, csAll, csAllU},
        {ActivityRowNames[1], 2, 2, cs134, uncertainty(2, f.Cs134)},
        {ActivityRowNames[2], 3, 1, csAll - cs134, csAllU},
        {ActivityRowNames[3], 0, 0, k40, uncertainty(0, f.K40)},
    }};
}

std::optional<int> ActivityRowNamed(const QString& name)
{
    for (std::size_t i = 0; i < ActivityRowNames.size(); ++i)
        if (name.compare(QLatin1String(ActivityRowNames[i]), Qt::CaseInsensitive) == 0)
            return int(i);
    return std::nullopt;
}

QString ActivityText(float value)
{
    return FixedText(double(value), 12, 1);
}

void DrawActivityTable(AcquisitionState& state, QPainter& painter, StampedText& text)
{
    if (state.BqValid != 1)
        return;
    const std::optional<ActivityTable> table =
        ComputeActivityTable(state.RoiSums, state.Mem1Header.HeaderReal(), state.AltFactors);
    if (!table)
        return;
    namespace at = activity_layout;
    const QColor figures = ToQColor(ColorCyan);
    const QString unit = QStringLiteral("Bq/Kg");
    int row = 1;
    for (const ActivityRow& r : *table) {
        const int y = at::RowY(row++);
        SetElementName(state.RoiTable[size_t(r.LabelRoi)], QString::fromLatin1(r.Label));

        painter.setPen(ToQColor(ColorRef(state.RoiTable[size_t(r.ColorRoi)].Color)));
        text.Out(painter, at::LabelX, y, QString::fromLatin1(r.Label));
        painter.setPen(figures);
        text.OutRightAligned(painter, at::ActivityEndX, y, ActivityText(r.Activity));
        text.Out(painter, at::ActivityUnitX, y, unit);
        text.Out(painter, at::PlusMinusX, y, QStringLiteral("+/-"));
        text.OutRightAligned(painter, at::UncertaintyEndX, y, ActivityText(r.Uncertainty));
        text.Out(painter, at::UncertaintyUnitX, y, unit);
    }
}
