#include "app/main_window.h"

// Handlers of the analysis tabs: ROIs, energy calibration, FWHM, smoothing.

void TForm1::ROINoSelectChange() {}

void TForm1::ROIOnCheckClick() {}

void TForm1::ROILowChClick() {}

void TForm1::ROIHighChClick() {}

void TForm1::EditROILowChange() {}

void TForm1::EditROIHighChange() {}

void TForm1::LengChClick() {}

void TForm1::HengChClick() {}

void TForm1::EngCalibClick() {}

void TForm1::LowChChange() {}

void TForm1::HiChChange() {}

void TForm1::FWHMClick() {}

void TForm1::DataSmmth() {}

void TForm1::PeakFund() {}

