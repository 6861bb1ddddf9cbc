/*
 * Lays out the SXFM set-up dialog at fixed pixel positions, fills it from the settings record
 * given to the constructor and writes it back on OK. The constructor builds every widget, then
 * calls FormCreate, which loads the channel count, preset time and refresh interval through
 * LoadSxfmSetup. Fields reads those three back, and OkButtonClick hands them to StoreSxfmSetup,
 * which returns an error text when a value is not taken. Cancel, Escape included, closes the raw
 * data file that SaveRawDataClick opened on the same record.
 */
#include "window/sxfm_setup_dialog.h"

#include "state/acquisition_state.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

using setup_dialog::Caption;
using setup_dialog::Place;

namespace {

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* caption, QRect geometry)
{
    return Place(new QCheckBox(QString::fromLatin1(caption), parent), name, geometry);
}

QLineEdit* Field(QWidget* parent, const char* name, const char* text, QRect geometry)
{
    return Place(new QLineEdit(QString::fromLatin1(text), parent), name, geometry);
}

}  // namespace


// Settings_ is held by reference, so the record must outlive the dialog. FormCreate is called last
// because it writes into widgets that only exist once the constructor has built them.
TSXFMSetUp::TSXFMSetUp(SxfmSettingsRecord& settings, QWidget* parent) : QDialog(parent), Settings_(settings)
{
    setObjectName(QStringLiteral("SXFMSetUp"));
    setWindowTitle(QStringLiteral("SXFM SetUp"));
    setFixedSize(372, 317);

    MainPanel = Place(new QWidget(this), "MainPanel", QRect(0, 0, 372, 276));
    BottomPanel = Place(new QWidget(this), "BottomPanel", QRect(0, 276, 372, 41));

    McaMemSize = Place(new QGroupBox(QStringLiteral("MCA Memory Size"), MainPanel), "McaMemSize", QRect(8, 6, 170, 90));
    MemSize512 = Place(new QRadioButton(QStringLiteral(" 512ch x 2 Bank"), McaMemSize), "MemSize512", QRect(10, 20, 150, 20));
    MemSize1024 = Place(new QRadioButton(QStringLiteral("1024ch x 2 Bank"), McaMemSize), "MemSize1024", QRect(10, 42, 150, 20));
    MemSize2048 = Place(new QRadioButton(QStringLiteral("2048ch x 2 Bank"), McaMemSize), "MemSize2048", QRect(10, 64, 150, 20));
    // 1024 is the fallback check: CheckChannels leaves it as it is when the stored count matches
    // no button, for example 4096.
    MemSize1024->setChecked(true);

    McaTimers = Place(new QGroupBox(QStringLiteral("PreSet Time"), MainPanel), "McaTimers", QRect(186, 6, 178, 90));
    Caption(McaTimers, "PreSet Time", {8, 18});
    SXFMPreSetTime = Field(McaTimers, "SXFMPreSetTime", "10", QRect(8, 34, 64, 21));
    SXFMPreSetTime->setMaxLength(8);
    Caption(McaTimers, "[ x 100msec]", {78, 37});
    Caption(MainPanel, "ReFlesh Timer", {194, 104});
    DispRefTimer = Field(MainPanel, "DispRefTimer", "100", QRect(194, 120, 64, 21));
    Caption(MainPanel, "[ Unit : msec]", {264, 123});

    ScanSkipOption = CheckBox(MainPanel, "ScanSkipOption", "Skip Blank[ Ref.ROI # 0 ]", QRect(8, 104, 180, 20));
    // Like the mapping fields and ROI boxes below, this starts disabled, and no code here enables
    // it.
    ScanSkipOption->setEnabled(false);

    XrayMapPara = Place(new QGroupBox(QStringLiteral("Elements Mapping"), MainPanel), "XrayMapPara",
                        QRect(8, 148, 356, 124));
    SaveRawData = CheckBox(XrayMapPara, "SaveRawData", "Save Spectrum Data", QRect(8, 18, 154, 20));
    Edit3 = Field(XrayMapPara, "Edit3", "File Name", QRect(164, 18, 184, 21));
    Edit3->setEnabled(false);
    ElementMapON = CheckBox(XrayMapPara, "ElementMapON", "X-ray Mapping ON", QRect(8, 44, 140, 20));
    Caption(XrayMapPara, "X :", {150, 47});
    XMapSize = Field(XrayMapPara, "XMapSize", "100", QRect(170, 44, 44, 21));
    Caption(XrayMapPara, "Pixs", {218, 47});
    Caption(XrayMapPara, "Y :", {254, 47});
    YMapSize = Field(XrayMapPara, "YMapSize", "100", QRect(274, 44, 44, 21));
    Caption(XrayMapPara, "Pixs", {322, 47});
    for (QLineEdit* size : {XMapSize, YMapSize})
        size->setEnabled(false);
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "MapROI" + QByteArray::number(i + 1);
        const QByteArray caption = "ROI #" + QByteArray::number(i + 1);
        // Four boxes to a row, 86 px apart and 24 px between rows: i = 5 gives column 1, row 1, so
        // x = 94 and y = 96.
        MapROI[i] = CheckBox(XrayMapPara, name.constData(), caption.constData(),
                             QRect(8 + 86 * (i % 4), 72 + 24 * (i / 4), 80, 20));
        MapROI[i]->setEnabled(false);
    }

    OkButton = Place(new QPushButton(QStringLiteral("OK"), BottomPanel), "OkButton", QRect(200, 8, 75, 25));
    CancelButton = Place(new QPushButton(QStringLiteral("Cancel"), BottomPanel), "CancelButton", QRect(284, 8, 75, 25));
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &TSXFMSetUp::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TSXFMSetUp::CancelButtonClick);
    connect(SaveRawData, &QCheckBox::clicked, this, &TSXFMSetUp::SaveRawDataClick);

    // Both defaults are set before FormCreate, and a caller may replace either after construction.
    ReportError = [this](const QString& text) {
        QMessageBox::critical(this, QCoreApplication::applicationName(), text);
    };
    OpenDialog1 = [this] { return QFileDialog::getOpenFileName(this); };
    FormCreate();
}

std::array<setup_dialog::ChannelButton, 3> TSXFMSetUp::ChannelButtons() const
{
    // The pairs are rebuilt on each call from the current button pointers, so FormCreate and
    // Fields use the same mapping.
    return {{{512, MemSize512}, {1024, MemSize1024}, {2048, MemSize2048}}};
}

void TSXFMSetUp::FormCreate()
{
    const SxfmSetupFields f = LoadSxfmSetup(Settings_);
    setup_dialog::CheckChannels(ChannelButtons(), f.CheckedChannels);
    SXFMPreSetTime->setText(f.SXFMPreSetTime);
    DispRefTimer->setText(f.DispRefTimer);
}

SxfmSetupFields TSXFMSetUp::Fields() const
{
    SxfmSetupFields f;
    // This gives 0 when no button is checked. StoreSxfmSetup is left to decide what that means.
    f.CheckedChannels = setup_dialog::CheckedChannels(ChannelButtons());
    f.SXFMPreSetTime = SXFMPreSetTime->text();
    f.DispRefTimer = DispRefTimer->text();
    return f;
}

void TSXFMSetUp::OkButtonClick()
{
    // A number that does not parse keeps the dialog open: closing with OK
    // would send the analyser a preset and channel count the operator has
    // just been told were not taken.
    if (const std::optional<QString> error = StoreSxfmSetup(Fields(), Settings_)) {
        if (ReportError)
            ReportError(*error);
        return;
    }
    accept();
}

void TSXFMSetUp::CancelButtonClick()
{
    // The file is closed before reject(), so a path picked under "Save Spectrum Data" is not kept
    // open after Cancel.
    CloseRawDataFile(Settings_);
    reject();
}

void TSXFMSetUp::SaveRawDataClick()
{
    // An unset OpenDialog1 counts as a cancelled choice, and the early return leaves Edit3 and the
    // record as they were.
    const QString path = OpenDialog1 ? OpenDialog1() : QString();
    if (path.isEmpty())
        return;
    // The name is shown even when the file cannot be opened.
    Edit3->setText(path);
    OpenRawDataFile(Settings_, path);
}

void TSXFMSetUp::keyPressEvent(QKeyEvent* event)
{
    // Escape is the "Cancel" button, file included; the close box only closes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
