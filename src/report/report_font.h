#pragma once

#include <QFont>

// The face of printed reports: Tahoma, or a face with the same metrics.
// Linux has no Tahoma of its own; Debian's fonts-wine ships a
// metric-compatible one outside the font path, which is loaded on first
// use. Without it the sans face the toolkit finds stands in.
QFont ReportFace(int cellHeight);
