#pragma once

#include "state/acquisition_state.h"

#include <QString>

// The element label of an ROI as text, read up to its terminating zero.
QString ElementNameText(const RoiRecord& roi);

// Stores a label of at most 7 characters (longer text is cut) with its
// terminating zero; the record is never overrun.
void SetElementName(RoiRecord& roi, const QString& text);
