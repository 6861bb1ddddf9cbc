/*
 * Converts an ROI record's fixed-size, zero-terminated Latin-1 label to and from QString.
 */
#include "analysis/roi_record.h"

#include <algorithm>
#include <cstring>

QString ElementNameText(const RoiRecord& roi)
{
    const char* name = roi.ElementName.data();
    // Without a zero byte, the whole array is read.
    const auto length = std::find(name, name + roi.ElementName.size(), '\0') - name;
    return QString::fromLatin1(name, length);
}

void SetElementName(RoiRecord& roi, const QString& text)
{
    const QByteArray latin1 = text.left(int(roi.ElementName.size()) - 1).toLatin1();
    // Clearing first leaves zeros after a shorter label. Cutting to size - 1 characters keeps room
    // for the terminator.
    roi.ElementName.fill('\0');
    std::memcpy(roi.ElementName.data(), latin1.constData(), size_t(latin1.size()));
}
