#pragma once

#include "acquisition/sxfm_setup.h"

#include "window/setup_dialog_widgets.h"

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
struct SxfmSettingsRecord;

// The SXFM set-up dialog: channels per bank, scan preset and refresh
// interval, over the SxfmSettings record it is given. "OK" stores; "Cancel"
// and the close box store nothing, and "Cancel" lets go of the file chosen
// under "Save Spectrum Data". The mapping controls and the blank-skip
// option are there but have no effect.
class TSXFMSetUp : public QDialog {
    Q_OBJECT
public:
    explicit TSXFMSetUp(SxfmSettingsRecord& settings, QWidget* parent = nullptr);

    SxfmSetupFields Fields() const;

    // Shows a conversion error; a message box unless replaced.
    std::function<void(const QString&)> ReportError;
    // The file-open dialog of "Save Spectrum Data" (no filter); returns
    // the chosen path, or nothing when cancelled.
    std::function<QString()> OpenDialog1;

    void FormCreate();
    void OkButtonClick();
    void CancelButtonClick();
    void SaveRawDataClick();

    QWidget *MainPanel = nullptr, *BottomPanel = nullptr;
    QGroupBox *McaMemSize = nullptr, *McaTimers = nullptr, *XrayMapPara = nullptr;
    QRadioButton *MemSize512 = nullptr, *MemSize1024 = nullptr, *MemSize2048 = nullptr;
    QLineEdit *SXFMPreSetTime = nullptr, *DispRefTimer = nullptr, *Edit3 = nullptr;
    QLineEdit *XMapSize = nullptr, *YMapSize = nullptr;
    QCheckBox *ScanSkipOption = nullptr, *SaveRawData = nullptr, *ElementMapON = nullptr;
    QCheckBox* MapROI[8] = {};
    QPushButton *OkButton = nullptr, *CancelButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::array<setup_dialog::ChannelButton, 3> ChannelButtons() const;

    SxfmSettingsRecord& Settings_;
};
