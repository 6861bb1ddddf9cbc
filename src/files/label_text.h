#pragma once

#include "state/acquisition_state.h"

#include <QString>
#include <QStringList>

// The two labels of a spectrum (data comment and sample ID) are stored in
// the .dat header as 8-bit text of at most 31 characters, while the
// operator, other programs and the exports may hold any text. Whatever a
// conversion cuts or replaces is described, so nothing changes unnoticed.

inline constexpr int HeaderLabelLength = SpectrumHeader::LabelSize - 1;

struct LabelChange {
    bool Cut = false;   // longer than the header holds
    int Replaced = 0;   // characters the 8-bit text cannot hold, stored as "?"
    bool Any() const { return Cut || Replaced > 0; }
};

// What storing `text` as a header label changes.
LabelChange HeaderLabelChange(const QString& text);

// "the sample ID was cut to 31 characters", "the data comment had 2
// characters replaced by \"?\"", ... `label` names the label ("the sample ID").
QString DescribeLabelChange(const QString& label, const LabelChange& change);

// The characters an export writes as spaces, since its labels are single
// lines of text: control characters (line breaks, tabs) and the two that
// XML forbids outright.
inline bool IsControlCharacter(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0xfffe || c.unicode() == 0xffff;
}
int ControlCharacters(const QString& text);
// "the sample ID had 1 control character replaced by a space".
QString DescribeControlCharacters(const QString& label, int count);

// After "&Write": the labels typed in the set-up that the saved header holds
// changed, each described. Labels that came from elsewhere (a file read
// since) are not the set-up's and say nothing.
QStringList SavedLabelChanges(const AcquisitionState& state);

// Puts the changes, if any, into the status field; false when there were none.
bool ReportLabelChanges(AcquisitionState& state, const QStringList& changes);
