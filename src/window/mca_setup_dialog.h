#pragma once

#include "acquisition/mca_setup.h"

#include "window/setup_dialog_widgets.h"

#include <QDialog>
#include <array>
#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct McaSettingsRecord;

// The MCA set-up dialog: channel count, preset time, dead time per event
// and the two spectrum labels. It edits the McaSettings record it is given:
// loaded when created, stored on "Ok" and again on every close, whichever
// way it is closed. A number that does not parse is reported and keeps the
// dialog open until the operator corrects it.
class TXMCA1SetUp : public QDialog {
    Q_OBJECT
public:
    explicit TXMCA1SetUp(McaSettingsRecord& settings, QWidget* parent = nullptr);

    // The fields as the load and store rules see them.
    McaSetupFields Fields() const;

    // Shows a conversion error; a message box unless replaced.
    std::function<void(const QString&)> ReportError;

    void FormCreate();
    void OkButtonClick();

    // Every close passes here (Ok, Cancel, Escape, the close box): the
    // fields are stored, and a store that fails keeps the dialog open.
    void done(int result) override;

    QGroupBox* McaMemory = nullptr;
    QRadioButton *m256ch = nullptr, *m512ch = nullptr, *m1024ch = nullptr, *m2048ch = nullptr, *m4096ch = nullptr;
    QLineEdit *PresetRT = nullptr, *DeadTime = nullptr, *SpcLabel1 = nullptr, *SpcLabel2 = nullptr;
    QPushButton *OkButton = nullptr, *CancelButton = nullptr;

private:
    bool Store();
    std::array<setup_dialog::ChannelButton, 5> ChannelButtons() const;

    McaSettingsRecord& Settings_;
};
