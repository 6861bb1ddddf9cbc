/*
 * Forms the activity table from the state's window sums and paints it on the plot. WindowSumsOf
 * takes RoiSums 0 to 2; ShownActivityTable passes them, with the real times of Mem1 and Mem2, to
 * the profile's rows when a profile is held, else to the built-in factor set AltFactors picks.
 * DrawActivityTable forms the table afresh on every call.
 */
#include "activity/activity_table.h"

#include "analysis/roi_record.h"
#include "drawing/canvas.h"
#include "drawing/fixed_text.h"
#include "drawing/text_stamps.h"

#include <QPainter>

WindowSums WindowSumsOf(const AcquisitionState& state)
{
    return {state.RoiSums[0], state.RoiSums[1], state.RoiSums[2]};
}

std::optional<ActivityTable> ShownActivityTable(const AcquisitionState& state)
{
    if (state.Profile) {
        const auto rows = ComputeProfileRows(WindowSumsOf(state), state.Mem1Header.HeaderReal(),
                                             state.Mem2Header.HeaderReal(), state.Profile->Profile,
                                             state.Profile->MassKg);
        return rows ? std::optional<ActivityTable>(rows->Table) : std::nullopt;
    }
    return ComputeActivityTable(WindowSumsOf(state), state.Mem1Header.HeaderReal(), state.AltFactors);
}

QString ActivityText(float value)
{
    return FixedText(double(value), 12, 1);
}

void DrawActivityTable(AcquisitionState& state, QPainter& painter, StampedText& text)
{
    // Nothing is drawn unless BqValid is exactly 1.
    if (state.BqValid != 1)
        return;
    const std::optional<ActivityTable> table = ShownActivityTable(state);
    // No table without a positive sample real time or when the profile's rows do not solve; then
    // nothing is drawn.
    if (!table)
        return;
    namespace at = activity_layout;
    const QColor figures = ToQColor(ColorCyan);
    const QString unit = QStringLiteral("Bq/Kg");
    // Rows count from 1, so the first stands at y 112 (100 + 12) and the fourth at 148.
    int row = 1;
    for (const ActivityRow& r : *table) {
        const int y = at::RowY(row++);
        // LabelRoi runs 1, 2, 3, 0, so the Cs-137 label also names ROI 3, which has no window of
        // its own.
        SetElementName(state.RoiTable[size_t(r.LabelRoi)], QString::fromLatin1(r.Label));

        // Cs-137 takes ROI 1's colour, the Cs-All window it is worked out from.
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
