#pragma once

#include "acquisition/reading_pace.h"
#include "activity/screening.h"
#include "report/report_output.h"
#include "state/acquisition_state.h"
#include "state/app_options.h"
#include "state/clock.h"
#include "state/scroll_code.h"
#include "window/file_choice_dialog.h"
#include "files/spectrum_files.h"
#include "window/profile_dialog.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QStatusBar;
class QTabWidget;
class QTimer;
class QWidget;
class ColorBox;
class PlotBox;
class UpDownBox;
class TMcaAbout;
class UsbBridge;
class AnalyserLink;
class BackgroundRecorder;
enum class ReadOutcome;
enum class SpectrumSource;

// The main window. It owns the program's state and maps every control to
// its handler. Handlers stay short: they read the controls, call the logic
// of their subsystem on the state, redraw the plot (PaintBox1Paint) when the
// logic changed what it shows, and leave the readouts to ShowReadouts, which
// runs after every handler and every timer tick.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(AppOptions options = {}, std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>(),
                    QWidget* parent = nullptr);
    // With the analyser link given rather than chosen from the options.
    TForm1(std::unique_ptr<UsbBridge> bridge, std::shared_ptr<const Clock> clock, QWidget* parent = nullptr);
    ~TForm1() override;

    AcquisitionState& State() { return State_; }
    AnalyserLink& Link() { return *Link_; }
    // The link's options: the latency timer every open sets, and the share
    // of one core the readings may take. The options' constructor takes
    // them from its options; the other has the default latency timer and
    // no limit on the share until this is called.
    void UseLinkOptions(const AppOptions& options);

    // Where "Plot" and "H.Copy" print; tests send their pages to a
    // temporary folder.
    ReportOutput Printing;
    // Shows a file dialog and gives the chosen path, empty when cancelled.
    // Tests put a chooser of their own here.
    std::function<QString(FileDialogKind)> FileChooser;
    // Shows "Profiles..." with the fields given and gives what was
    // answered, nothing when cancelled. Tests put their own here.
    std::function<std::optional<ProfileAnswer>(const ProfileAnswer&)> ProfileChooser;
    ProfileAnswer ProfileFields;  // as last answered
    bool QcLocked = false;        // "QC...": a start waits for a good last check
    // Where every "Bq Calic" and "Re Calic" result is recorded: --results,
    // else TOLVANE_RESULTS, else the SQLite file in the data folder; on a
    // thread of its own, so the register never holds the window.
    std::unique_ptr<BackgroundRecorder> Results;
    // The record of the result shown, which a "Re Calic" replaces.
    QString ShownResultUuid;
    // The screening rule set chosen under "Calic", "Screening"; none at first.
    std::optional<ScreeningRule> Screening;
    QString ShownVerdict;  // the status line ShowScreening wrote last

    // Copies the readouts, enabled states and timer setting from the state
    // onto the widgets and has the paint box show the finished images again.
    void ShowReadouts();

    // Handlers, named after their control and event.
    // Menu
    void Read1Click();
    void Write2Click();
    void Write1Click();
    void Export1Click();
    void Results1Click();
    // "&Profiles...": a calibration profile and the sample's mass for the
    // next "Bq Calic", or the built-in factors.
    void Profiles1Click();
    void QC1Click();
    // With the QC lock on: why a run may not start now, else nothing.
    std::optional<QString> QcRefusal() const;
    void Exit1Click();
    void ClockSYNC1Click();
    void UtilityClick();
    void DefaultVal1Click();
    void DataSmmth();
    void PeakFund();
    void BqCalic1Click();
    void BGSubtruct1Click();
    void DataComp1Click();
    void About1Click();
    // "  MCA " and "SXFM Mode" tabs
    void McaOpenClick();
    void McaStartClick();
    void McaStopClick();
    void McaClearClick();
    void Button10Click();
    void SxfmStartClick();
    void SxfmStopClick();
    void SxfmClearClick();
    void Button7Click();
    // Acquisition loop and plot
    // A reading now (the link permitting); the timer's own ticks come
    // through TickWhenAllowed, which keeps them within the share of a core.
    void Timer1Timer();
    void PaintBox1Paint();
    void PaintBox1MouseDown(Qt::MouseButton button, int x, int y);
    // View controls
    void UpDown1Click(UpDownButton button);
    void AutoVfsClick();
    void LogDispClick();
    void ExpandClick();
    void CompresClick();
    void ScrollBar1Scroll(ScrollCode code, int scrollPos);
    void ScrollBar1Change();
    void SnapPeakClick();
    // Memories and snapshots
    void McaMemClick();
    void Mem1SpecClick();
    void Mem2SpecClick();
    void Mem3SpecClick();
    void OverLapONClick();
    // " ROI" tab
    void ROINoSelectChange();
    void ROIOnCheckClick();
    void ROILowChClick();
    void ROIHighChClick();
    void EditROILowChange();
    void EditROIHighChange();
    void ROIColorChange();
    // "Eng.Calib" tab
    void LengChClick();
    void HengChClick();
    void EngCalibClick();
    void LowChChange();
    void HiChChange();
    // " Print" and " Bq. Calic" tabs
    void FWHMClick();
    void BqCalicClick();
    void ExpertModeClick();
    void SaveSpecClick();
    void ReadSpecClick();
    void BGfileClick();
    void PlotLptClick();
    void PrintSpecClick();
    // Status field
    void Edit1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildPlotArea(QWidget* client);
    void BuildUpperTabs(QWidget* client);
    void BuildViewPanel(QWidget* client);
    void BuildLowerTabs(QWidget* client);
    void WireHandlers();
    // The " ROI" tab's controls as the operator left them, handed to the
    // state's mirror in the queue's order.
    void ReadRoiTab();
    RoiTabControls RoiTabOnWidgets() const;
    // A rule of the " ROI" tab: the tab's controls as they are now, then
    // the rule; the plot is redrawn when the rule says so.
    void ChangeRoiTab(std::function<bool(AcquisitionState&)> rule);
    void ShowRoiTab();
    SpectrumSource CheckedMemory() const;
    // "&Read"'s dialog and the chosen file's bytes; none when cancelled.
    std::optional<ChosenFile> ChooseFileToRead();
    void RecordResult(const QString& replaces);
    void BuildScreeningMenu(QMenu* menu);
    void ChooseScreening(const std::optional<ScreeningRule>& rule);
    // With a rule set chosen and a result shown, the verdict in the status
    // field; its text, for the record, or empty.
    QString ShowScreening();
    template <typename Sender, typename Signal>
    void Wire(Sender* sender, Signal signal, void (TForm1::*handler)());

    std::shared_ptr<const Clock> Clock_;
    AcquisitionState State_;
    // The analyser link, chosen once from the options; every exchange goes
    // through its own thread.
    std::unique_ptr<AnalyserLink> Link_;
    // Hands a rule that talks to the analyser to the link; `then` runs here
    // once the rule has been applied, and the readouts follow.
    void OverLink(std::function<void(AcquisitionState&, UsbBridge&)> rule, std::function<void()> then = {});
    // The same for a rule that gives a number to act on (whether the plot
    // changed, a scroll position).
    void OverLinkFor(std::function<int(AcquisitionState&, UsbBridge&)> rule, std::function<void(int)> then);
    // A change that needs no exchange, in the same queue, so it takes its
    // turn after what was handed over before it.
    void Change(std::function<void(AcquisitionState&)> change, std::function<void()> then = {});
    void ChangeFor(std::function<int(AcquisitionState&)> change, std::function<void(int)> then);
    // Changes of the " ROI" tab handed over but not applied yet; until they
    // are, the tab's widgets show what the operator did, not the mirror.
    int RoiTabQueued_ = 0;
    int TypedQueued_ = 0;  // typed read-out fields waiting in the queue
    // A timer event found the link busy, or came before the share of a core
    // allowed: the next tick starts once it is free and allowed.
    bool TickMissed_ = false;
    void CatchUpTick();
    // Ticks within the share of a core (--cpu-share), and the timer of a
    // tick that waits for it.
    ReadingPace Pace_;
    QTimer* PaceTimer_ = nullptr;
    // Starts a tick when the pace allows, or has PaceTimer_ start it then.
    void TickWhenAllowed();
    // For a rule that says whether the plot changed.
    std::function<void(int)> RedrawIfAsked();
    // After a view command: the analyser's status at once, during a run.
    void ReadViewStatus();

public:
    // Components under their established names (also their objectName).
    QTimer* Timer1 = nullptr;
    PlotBox* PaintBox1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label5 = nullptr, *Label6 = nullptr,
           *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QLineEdit* Edit1 = nullptr;

    QTabWidget* AXFM = nullptr;
    QWidget *SXFM = nullptr, *XMCA = nullptr, *ROISet = nullptr;
    QLineEdit* Edit4 = nullptr;
    QPushButton *SxfmStart = nullptr, *SxfmStop = nullptr, *SxfmClear = nullptr, *Button7 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* McaOpen = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton *McaStart = nullptr, *McaStop = nullptr, *McaClear = nullptr, *Button10 = nullptr;
    QComboBox* ROINoSelect = nullptr;
    QCheckBox *ROIOnCheck = nullptr, *ROILowCh = nullptr, *ROIHighCh = nullptr;
    QLineEdit *Element = nullptr, *EditROILow = nullptr, *EditROIHigh = nullptr;
    ColorBox* ROIColor = nullptr;

    QWidget* Panel1 = nullptr;
    UpDownBox* UpDown1 = nullptr;
    QPushButton *AutoVfs = nullptr, *LogDisp = nullptr, *Expand = nullptr, *Compres = nullptr, *SnapPeak = nullptr;

    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr;
    QCheckBox *LengCh = nullptr, *HengCh = nullptr;
    QLineEdit *LowCh = nullptr, *HiCh = nullptr, *LoEng = nullptr, *HiEng = nullptr, *ChKev = nullptr;
    QPushButton* EngCalib = nullptr;
    QRadioButton *McaMem = nullptr, *Mem1Spec = nullptr, *Mem2Spec = nullptr, *Mem3Spec = nullptr;
    QPushButton* FWHM = nullptr;
    QLineEdit* FwhmVal = nullptr;
    QPushButton *OverLapON = nullptr, *PrintSpec = nullptr, *PlotLpt = nullptr;
    QPushButton *SaveSpec = nullptr, *ReadSpec = nullptr, *ExpertMode = nullptr, *BGfile = nullptr, *BqCalic = nullptr;

    QAction *Read1 = nullptr, *Write2 = nullptr, *Write1 = nullptr, *Exit1 = nullptr;
    QAction* Export1 = nullptr;
    QAction* Results1 = nullptr;
    QAction* Profiles1 = nullptr;
    QAction* QC1 = nullptr;
    QAction *ClockSYNC1 = nullptr, *Utility = nullptr, *DefaultVal1 = nullptr, *Option1 = nullptr;
    QAction *Open1 = nullptr, *Scan1 = nullptr;
    QAction *DaTaSmooth1 = nullptr, *PeakFind1 = nullptr, *BqCalic1 = nullptr, *BGSubtruct1 = nullptr,
            *DataComp1 = nullptr;
    QMenu* Screening1 = nullptr;
    QAction* About1 = nullptr;

    TMcaAbout* McaAbout = nullptr;
};
