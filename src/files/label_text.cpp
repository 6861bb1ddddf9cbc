/*
 * Works out how a typed label changes when stored in the header's label field, and words those
 * changes for the user. HeaderLabelChange finds the cut and the characters beyond Latin-1.
 * DescribeLabelChange and DescribeControlCharacters turn those counts into phrases.
 * SavedLabelChanges checks the two header labels against the set-up's text, and ReportLabelChanges
 * joins the phrases into the first readout line.
 */
#include "files/label_text.h"

namespace {

QString Characters(int n) { return n == 1 ? QStringLiteral("1 character") : QStringLiteral("%1 characters").arg(n); }

// The label as the header stores it.
QString StoredLabel(const QString& text)
{
    // toLatin1 turns each character above 0xFF into "?" and fromLatin1 reads the bytes back, so
    // the result equals what the header holds.
    return QString::fromLatin1(text.left(HeaderLabelLength).toLatin1());
}

}  // namespace

LabelChange HeaderLabelChange(const QString& text)
{
    LabelChange change;
    const QString kept = text.left(HeaderLabelLength);
    // The cut is measured in UTF-16 units, the same units that left() keeps.
    change.Cut = kept.size() < text.size();
    // Counted by character, so a character outside the basic plane (two
    // UTF-16 units, and two "?" in the header) is one replaced character.
    for (char32_t c : kept.toUcs4())
        if (c > 0xff)
            ++change.Replaced;
    return change;
}

QString DescribeLabelChange(const QString& label, const LabelChange& change)
{
    QStringList parts;
    if (change.Cut)
        parts << QStringLiteral("was cut to %1 characters").arg(HeaderLabelLength);
    if (change.Replaced > 0)
        parts << QStringLiteral("had %1 outside Latin-1 replaced by \"?\"").arg(Characters(change.Replaced));
    // With both changes, it reads like: the sample ID was cut to N characters and had 2 characters
    // outside Latin-1 replaced by "?".
    return parts.isEmpty() ? QString() : label + QLatin1Char(' ') + parts.join(QStringLiteral(" and "));
}

int ControlCharacters(const QString& text)
{
    int n = 0;
    for (QChar c : text)
        if (IsControlCharacter(c))
            ++n;
    return n;
}

QString DescribeControlCharacters(const QString& label, int count)
{
    if (count == 0)
        return QString();
    const QString what =
        count == 1 ? QStringLiteral("1 control character") : QStringLiteral("%1 control characters").arg(count);
    return QStringLiteral("%1 had %2 replaced by a space").arg(label, what);
}

QStringList SavedLabelChanges(const AcquisitionState& s)
{
    QStringList changes;
    const QString typed[2] = {s.McaSettings.SpectrumLabels[0], s.McaSettings.SpectrumLabels[1]};
    // The three arrays pair by index: 0 is the data comment and 1 is the sample ID, so their
    // orders must agree.
    const QString stored[2] = {s.ShownHeader.DataComment(), s.ShownHeader.SampleId()};
    const QString names[2] = {QStringLiteral("the data comment"), QStringLiteral("the sample ID")};
    for (int i = 0; i < 2; ++i) {
        // Only a header label that is exactly what the set-up's text became
        // was changed by storing it.
        if (stored[i] != StoredLabel(typed[i]))
            continue;
        const QString said = DescribeLabelChange(names[i], HeaderLabelChange(typed[i]));
        if (!said.isEmpty())
            changes << said;
    }
    return changes;
}

bool ReportLabelChanges(AcquisitionState& s, const QStringList& changes)
{
    if (changes.isEmpty())
        return false;
    QString text = changes.join(QStringLiteral("; "));
    // Each phrase starts with a lower-case label, so only the first letter of the joined text is
    // raised.
    text[0] = text[0].toUpper();
    s.Readouts.Edit1 = text;
    return true;
}
