/*
 * Builds the main window's fixed layout of menus, plot, labels, tabs and buttons at pixel
 * positions, and connects each control to its handler. Handlers change the shared AcquisitionState
 * directly or through the analyser link's queue (OverLink, Change and their -For forms). The
 * queue's completion callbacks run the caller's follow-up and then ShowReadouts. Wire does the
 * same for direct handlers, so the widgets are refreshed from the state after each event.
 * ShowReadouts also starts and stops Timer1 to match the state. The timer's ticks pass through
 * TickWhenAllowed and the single-shot pace timer, and closing stops the timer and closes the link.
 */
#include "window/main_window.h"

#include "device/analyser_link.h"
#include "device/bridge_choice.h"
#include "device/usb_bridge.h"
#include "drawing/canvas.h"
#include "results/background_recorder.h"
#include "window/about_box.h"
#include "window/color_box.h"
#include "window/plot_box.h"
#include "window/up_down_box.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

namespace {

// Fixed size of the central widget; the constructor adds the menu bar's height to get the window
// size.
constexpr int ClientWidth = 729;
constexpr int ClientHeight = 402;
// Positions moved by one page click on ScrollBar1. It is applied by hand in WireHandlers, because
// the bar's own page step is set to 0.
constexpr int ScrollLargeChange = 10;

// Gives a new widget its object name and geometry and returns it typed as given, so each builder
// line creates, names and places a control in one expression.
template <typename W>
W* Named(W* widget, const char* name, QRect geometry)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, QRect geometry)
{
    return Named(new QPushButton(QString::fromLatin1(caption), parent), name, geometry);
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* caption, QRect geometry)
{
    return Named(new QCheckBox(QString::fromLatin1(caption), parent), name, geometry);
}

QLineEdit* EditField(QWidget* parent, const char* name, const char* text, QRect geometry)
{
    return Named(new QLineEdit(QString::fromLatin1(text), parent), name, geometry);
}

// A label gets a position only; adjustSize makes it as wide as its text, and ShowReadouts repeats
// that after texts change.
QLabel* Caption(QWidget* parent, const char* name, const char* text, QPoint at)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(at);
    label->adjustSize();
    return label;
}

// Three tab captions must fit the 169-pixel tab controls side by side.
void CompactTabs(QTabWidget* tabs)
{
    // Tight padding and no scroll buttons keep all three captions visible at once; the palette()
    // roles keep the tabs in the current colour scheme.
    tabs->setStyleSheet(QStringLiteral(
        "QTabBar::tab { padding: 2px 3px; border: 1px solid palette(mid); border-bottom: none;"
        " background: palette(button); margin-right: 1px; }"
        "QTabBar::tab:selected { background: palette(window); border-top: 2px solid palette(highlight); }"));
    tabs->setUsesScrollButtons(false);
}

// The page is created without a parent; addTab reparents it into the tab widget, which then owns
// it.
QWidget* Page(QTabWidget* tabs, const char* name, const char* caption)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    tabs->addTab(page, QString::fromLatin1(caption));
    return page;
}

// Maps a QAbstractSlider action to the handler's scroll code; SliderNoAction and any other value
// become Position.
ScrollCode ToScrollCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollCode::LineLeft;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollCode::LineRight;
    case QAbstractSlider::SliderPageStepSub: return ScrollCode::PageLeft;
    case QAbstractSlider::SliderPageStepAdd: return ScrollCode::PageRight;
    case QAbstractSlider::SliderToMinimum: return ScrollCode::Leftmost;
    case QAbstractSlider::SliderToMaximum: return ScrollCode::Rightmost;
    case QAbstractSlider::SliderMove: return ScrollCode::Track;
    default: return ScrollCode::Position;
    }
}

}  // namespace

// Delegates to the bridge constructor with the bridge MakeBridge picks from the options, so
// widgets, link and a default recorder exist before the options' own register and link settings
// are applied.
TForm1::TForm1(AppOptions options, std::shared_ptr<const Clock> clock, QWidget* parent)
    : TForm1(MakeBridge(options), std::move(clock), parent)
{
    // main() has refused a location that is none; one given here anyway
    // keeps the register chosen without it.
    QString error;
    if (const auto location = ChooseRegisterLocation(options.Results, &error))
        Results = std::make_unique<BackgroundRecorder>(std::make_unique<ResultRecorder>(*location, ResultsDataFolder()));
    // Link options are applied only on this path; the bridge constructor leaves the link at its
    // defaults.
    UseLinkOptions(options);
}

TForm1::TForm1(std::unique_ptr<UsbBridge> bridge, std::shared_ptr<const Clock> clock, QWidget* parent)
    : QMainWindow(parent), Clock_(std::move(clock))
{
    // Link_ keeps a reference to State_. State_ is declared before Link_, so it is built first and
    // destroyed last.
    Link_ = std::make_unique<AnalyserLink>(State_, std::move(bridge));
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Nexel Tolvane Controll Program"));
    setFont(UiFont());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    // The builders fill the member pointers that WireHandlers and ShowReadouts use, so they must
    // all run before those two.
    BuildMenus();
    BuildPlotArea(client);
    BuildUpperTabs(client);
    BuildViewPanel(client);
    BuildLowerTabs(client);

    // Timer1 is created stopped; ShowReadouts starts it once State_.Timer1Enabled is set.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(State_.Timer1Interval);
    // Single-shot: each tick that had to wait arms it once, and its timeout runs that tick.
    PaceTimer_ = new QTimer(this);
    PaceTimer_->setSingleShot(true);

    McaAbout = new TMcaAbout(this);
    // The profile dialog's browse button goes through FileChooser, so a test that replaces
    // FileChooser also controls that dialog's file choice.
    FileChooser = [this](FileDialogKind kind) { return ChooseFile(this, kind); };
    ProfileChooser = [this](const ProfileAnswer& fields) -> std::optional<ProfileAnswer> {
        ProfileDialog dialog(this, fields.Path, fields.Mass, [this] { return FileChooser(FileDialogKind::ProfileDialog); });
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return ProfileAnswer{dialog.Path(), dialog.Mass()};
    };
    QString error;
    // With no option given, the location comes from the remaining sources. When none resolves, a
    // default RegisterLocation is used, so Results is set either way.
    const auto location = ChooseRegisterLocation(std::nullopt, &error);
    Results = std::make_unique<BackgroundRecorder>(
        std::make_unique<ResultRecorder>(location.value_or(RegisterLocation{}), ResultsDataFolder()));
    // Results that waited for the register since the last run go to it
    // once the window is up.
    QTimer::singleShot(0, this, [this] {
        if (Results)
            Results->DeliverSpool();
    });

    // Wiring needs every widget built; the first paint and readout copy then fill the plot and
    // labels from the initial state.
    WireHandlers();
    PaintBox1Paint();
    ShowReadouts();
    // A fixed window: the client area plus the menu bar, not resizable.
    setFixedSize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
}

TForm1::~TForm1()
{
    // Stops ticks before the members and child widgets are torn down.
    Timer1->stop();
}

void TForm1::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Both helpers give the new menu or action an object name, so each can be found by name like
    // the other components.
    auto menu = [bar](const char* name, const char* title) {
        QMenu* m = bar->addMenu(QString::fromLatin1(title));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto item = [](QMenu* m, const char* name, const char* caption) {
        QAction* a = m->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    QMenu* file1 = menu("File1", "&File");
    Read1 = item(file1, "Read1", "&Read");
    Write2 = item(file1, "Write2", "&AsciiWrite");
    Write1 = item(file1, "Write1", "&Write");
    Export1 = item(file1, "Export1", "E&xport...");
    Results1 = item(file1, "Results1", "&Results...");
    Profiles1 = item(file1, "Profiles1", "&Profiles...");
    QC1 = item(file1, "QC1", "&QC...");
    item(file1, "BlankItem", "");  // an item with an empty caption that does nothing
    file1->addSeparator()->setObjectName(QStringLiteral("N1"));
    Exit1 = item(file1, "Exit1", "&Exit");

    QMenu* config1 = menu("Config1", "&System");
    ClockSYNC1 = item(config1, "ClockSYNC1", "&ClockSYNC");
    Utility = item(config1, "Utility", "&Utility");
    DefaultVal1 = item(config1, "DefaultVal1", "&DefaultParam.");
    Option1 = item(config1, "Option1", "&Option");

    QMenu* connect1 = menu("Connect1", "&Connect");
    Open1 = item(connect1, "Open1", "&OpenMca");
    Scan1 = item(connect1, "Scan1", "&ScanMca");

    QMenu* calic = menu("ACalic1", "Calic");
    DaTaSmooth1 = item(calic, "DaTaSmooth1", "Data Smooth");
    PeakFind1 = item(calic, "PeakFind1", "Peak Find");
    BqCalic1 = item(calic, "BqCalic1", "Bq Calic");
    BGSubtruct1 = item(calic, "BGSubtruct1", "BGSubtruct");
    DataComp1 = item(calic, "DataComp1", "DataComp");
    // Screening is a submenu rather than an action; BuildScreeningMenu fills its items.
    Screening1 = calic->addMenu(QStringLiteral("Screening"));
    Screening1->setObjectName(QStringLiteral("Screening1"));
    BuildScreeningMenu(Screening1);

    QMenu* help1 = menu("Help1", "&Help");
    About1 = item(help1, "About1", "&About");
}

void TForm1::BuildPlotArea(QWidget* client)
{
    // The plot box draws from State_.Bitmaps, the same images that Exit1Click releases.
    PaintBox1 = Named(new PlotBox(State_.Bitmaps, client), "PaintBox1", QRect(5, 4, PlotBox::Width, PlotBox::Height));

    // These texts stand only until the first ShowReadouts, which sets them from the state and
    // resizes the labels; Label5, Label6 and Label10 keep theirs.
    Label1 = Caption(client, "Label1", "0000ch", {18, 346});
    Label3 = Caption(client, "Label3", "@1024", {138, 346});
    Label5 = Caption(client, "Label5", "[", {180, 346});
    Label8 = Caption(client, "Label8", "0.00", {200, 346});
    Label9 = Caption(client, "Label9", "keV", {248, 346});
    Label6 = Caption(client, "Label6", "]", {280, 346});
    Label7 = Caption(client, "Label7", "12345678", {296, 346});
    Label10 = Caption(client, "Label10", "Counts", {352, 346});
    Label2 = Caption(client, "Label2", "2047ch", {490, 346});

    ScrollBar1 = Named(new QScrollBar(Qt::Horizontal, client), "ScrollBar1", QRect(8, 360, 523, 16));
    ScrollBar1->setRange(0, 1);
    // Qt sizes the thumb by the page step, and a page of 10 over a range of
    // 0..1 fills the whole track. The thumb gets the page of 0 (the smallest
    // thumb); the large change of 10 is applied where the bar is wired.
    ScrollBar1->setPageStep(0);
    ScrollBar1->setSingleStep(1);

    // A status bar placed as a child at the bottom 19 pixels of the client area, not the main
    // window's own status bar.
    StatusBar1 = Named(new QStatusBar(client), "StatusBar1", QRect(0, ClientHeight - 19, ClientWidth, 19));
    StatusBar1->setSizeGripEnabled(false);

    Bevel2 = Named(new QFrame(client), "Bevel2", QRect(542, 6, 185, 376));
    Bevel2->setFrameShape(QFrame::Box);
    Bevel2->setFrameShadow(QFrame::Sunken);
    // lower() puts the bevel behind the controls that lie over it.
    Bevel2->lower();

    Edit1 = EditField(client, "Edit1", "Status", QRect(550, 356, 169, 20));
    // The filter lets a left press on the status field run Edit1Click (see eventFilter).
    Edit1->installEventFilter(this);
}

void TForm1::BuildUpperTabs(QWidget* client)
{
    AXFM = Named(new QTabWidget(client), "AXFM", QRect(550, 8, 169, 125));
    CompactTabs(AXFM);

    SXFM = Page(AXFM, "SXFM", "SXFM Mode");
    Edit4 = EditField(SXFM, "Edit4", "ScanCount", QRect(4, 6, 84, 20));
    Caption(SXFM, "Label4", "scans", {94, 9});
    SxfmStart = Button(SXFM, "SxfmStart", "Start", QRect(4, 34, 50, 22));
    SxfmStop = Button(SXFM, "SxfmStop", "Abort", QRect(56, 34, 50, 22));
    SxfmClear = Button(SXFM, "SxfmClear", "Clear", QRect(108, 34, 50, 22));
    Button7 = Button(SXFM, "Button7", "SetUp", QRect(4, 62, 70, 22));
    CheckBox1 = CheckBox(SXFM, "CheckBox1", "TestRun", QRect(84, 64, 74, 18));

    XMCA = Page(AXFM, "XMCA", "  MCA ");
    McaOpen = Button(XMCA, "McaOpen", "OpenMCA", QRect(4, 5, 76, 22));
    Edit2 = EditField(XMCA, "Edit2", "Dev#", QRect(86, 6, 72, 20));
    McaStart = Button(XMCA, "McaStart", "Start", QRect(4, 34, 50, 22));
    McaStop = Button(XMCA, "McaStop", "Stop", QRect(56, 34, 50, 22));
    McaClear = Button(XMCA, "McaClear", "Clear", QRect(108, 34, 50, 22));
    Button10 = Button(XMCA, "Button10", "SetUp", QRect(4, 62, 76, 22));

    ROISet = Page(AXFM, "ROISet", " ROI");
    ROINoSelect = Named(new QComboBox(ROISet), "ROINoSelect", QRect(4, 4, 84, 20));
    // Captions hold the number right-aligned in two places, e.g. r = 3 gives "ROI # 3" and r = 12
    // gives "ROI #12".
    for (int r = 0; r < RoiCount; ++r)
        ROINoSelect->addItem(QStringLiteral("ROI #%1").arg(r, 2));
    ROINoSelect->setMaxVisibleItems(RoiCount);
    // No item is selected at first, so the first choice changes the index and runs
    // ROINoSelectChange.
    ROINoSelect->setCurrentIndex(-1);
    ROIOnCheck = CheckBox(ROISet, "ROIOnCheck", "ON", QRect(96, 5, 60, 18));
    Element = EditField(ROISet, "Element", "Element", QRect(4, 28, 72, 20));
    ROIColor = Named(new ColorBox(ROISet), "ROIColor", QRect(80, 28, 78, 20));
    ROIColor->Select(ColorBlue);
    ROILowCh = CheckBox(ROISet, "ROILowCh", "L_Ch", QRect(4, 53, 56, 18));
    EditROILow = EditField(ROISet, "EditROILow", "", QRect(62, 52, 96, 20));
    ROIHighCh = CheckBox(ROISet, "ROIHighCh", "H_Ch ", QRect(4, 77, 56, 18));
    EditROIHigh = EditField(ROISet, "EditROIHigh", "", QRect(62, 76, 96, 20));

    // The MCA tab is the one shown at start.
    AXFM->setCurrentWidget(XMCA);
}

void TForm1::BuildViewPanel(QWidget* client)
{
    Panel1 = Named(new QFrame(client), "Panel1", QRect(550, 134, 169, 97));
    // Panel1 is declared as a QWidget, so the cast is needed to set the frame shape.
    static_cast<QFrame*>(Panel1)->setFrameShape(QFrame::StyledPanel);

    auto* vfs = Named(new QGroupBox(QStringLiteral("VFS"), Panel1), "GroupVfs", QRect(3, 2, 70, 92));
    UpDown1 = Named(new UpDownBox(vfs), "UpDown1", QRect(6, 18, 18, 44));
    AutoVfs = Button(vfs, "AutoVfs", "Auto", QRect(28, 18, 38, 22));
    LogDisp = Button(vfs, "LogDisp", "LOG", QRect(28, 42, 38, 22));

    auto* xAxis = Named(new QGroupBox(QStringLiteral("X-Axis"), Panel1), "GroupXAxis", QRect(76, 2, 90, 92));
    Expand = Button(xAxis, "Expand", "<< >>", QRect(6, 18, 78, 22));
    Compres = Button(xAxis, "Compres", ">> <<", QRect(6, 42, 78, 22));
    SnapPeak = Button(xAxis, "SnapPeak", "Snap Peak", QRect(6, 66, 78, 22));
}

void TForm1::BuildLowerTabs(QWidget* client)
{
    PageControl1 = Named(new QTabWidget(client), "PageControl1", QRect(550, 232, 169, 122));
    CompactTabs(PageControl1);

    TabSheet1 = Page(PageControl1, "TabSheet1", "Eng.Calib");
    LengCh = CheckBox(TabSheet1, "LengCh", "L_Ch.", QRect(4, 5, 56, 18));
    LowCh = EditField(TabSheet1, "LowCh", "Low Ch", QRect(62, 4, 96, 20));
    HengCh = CheckBox(TabSheet1, "HengCh", "H_Ch.", QRect(4, 29, 56, 18));
    HiCh = EditField(TabSheet1, "HiCh", "High Ch", QRect(62, 28, 96, 20));
    LoEng = EditField(TabSheet1, "LoEng", "Low Energy", QRect(4, 52, 76, 20));
    HiEng = EditField(TabSheet1, "HiEng", "Hi Energy", QRect(82, 52, 76, 20));
    Caption(TabSheet1, "Unit", "Unit:", {4, 79});
    ChKev = EditField(TabSheet1, "ChKev", "keV", QRect(34, 76, 40, 20));
    EngCalib = Button(TabSheet1, "EngCalib", "Exec Calib", QRect(80, 75, 78, 22));

    TabSheet2 = Page(PageControl1, "TabSheet2", " Print");
    auto* mem = Named(new QGroupBox(QStringLiteral("Mem"), TabSheet2), "GroupMem", QRect(2, 0, 68, 94));
    McaMem = Named(new QRadioButton(QStringLiteral("MCA"), mem), "McaMem", QRect(6, 16, 58, 18));
    Mem1Spec = Named(new QRadioButton(QStringLiteral("Mem1"), mem), "Mem1Spec", QRect(6, 34, 58, 18));
    Mem2Spec = Named(new QRadioButton(QStringLiteral("Mem2"), mem), "Mem2Spec", QRect(6, 52, 58, 18));
    Mem3Spec = Named(new QRadioButton(QStringLiteral("Mem3"), mem), "Mem3Spec", QRect(6, 70, 58, 18));
    // MCA is the checked memory at start.
    McaMem->setChecked(true);
    FWHM = Button(TabSheet2, "FWHM", "FWHM Calic.", QRect(74, 3, 86, 22));
    FwhmVal = EditField(TabSheet2, "FwhmVal", "Ch [ keV ]", QRect(74, 27, 86, 20));
    OverLapON = Button(TabSheet2, "OverLapON", "SnapShot", QRect(74, 49, 86, 22));
    PrintSpec = Button(TabSheet2, "PrintSpec", "H.Copy", QRect(74, 73, 42, 22));
    PlotLpt = Button(TabSheet2, "PlotLpt", "Plot", QRect(118, 73, 42, 22));

    TabSheet3 = Page(PageControl1, "TabSheet3", " Bq. Calic");
    SaveSpec = Button(TabSheet3, "SaveSpec", "SaveSpec", QRect(4, 4, 76, 22));
    ReadSpec = Button(TabSheet3, "ReadSpec", "ReadSpec", QRect(82, 4, 76, 22));
    BGfile = Button(TabSheet3, "BGfile", "BG File", QRect(4, 30, 76, 22));
    ExpertMode = Button(TabSheet3, "ExpertMode", "Re Calic", QRect(82, 30, 76, 22));
    BqCalic = Button(TabSheet3, "BqCalic", "  Bq. Calic", QRect(4, 58, 154, 32));

    // The Bq. Calic tab is the one shown at start.
    PageControl1->setCurrentWidget(TabSheet3);
}

// Adapts a rule with no result to OverLinkFor by returning 0, and runs `then` only when one was
// given.
void TForm1::OverLink(std::function<void(AcquisitionState&, UsbBridge&)> rule, std::function<void()> then)
{
    OverLinkFor(
        [rule = std::move(rule)](AcquisitionState& s, UsbBridge& b) {
            rule(s, b);
            return 0;
        },
        [then = std::move(then)](int) {
            if (then)
                then();
        });
}

void TForm1::OverLinkFor(std::function<int(AcquisitionState&, UsbBridge&)> rule, std::function<void(int)> then)
{
    // On completion the caller's `then` runs first, then ShowReadouts, so the readouts show the
    // rule's effect and whatever `then` did.
    Link_->Submit(std::move(rule), [this, then = std::move(then)](int result) {
        if (then)
            then(result);
        ShowReadouts();
    });
}

void TForm1::Change(std::function<void(AcquisitionState&)> change, std::function<void()> then)
{
    ChangeFor(
        [change = std::move(change)](AcquisitionState& s) {
            change(s);
            return 0;
        },
        [then = std::move(then)](int) {
            if (then)
                then();
        });
}

void TForm1::ChangeFor(std::function<int(AcquisitionState&)> change, std::function<void(int)> then)
{
    // Same completion order as OverLinkFor, for a change that the link applies in its queue after
    // everything submitted before it.
    Link_->SubmitChange(std::move(change), [this, then = std::move(then)](int result) {
        if (then)
            then(result);
        ShowReadouts();
    });
}

// Signal arguments are dropped; the handler runs, then ShowReadouts, for each emission.
template <typename Sender, typename Signal>
void TForm1::Wire(Sender* sender, Signal signal, void (TForm1::*handler)())
{
    connect(sender, signal, this, [this, handler] {
        (this->*handler)();
        ShowReadouts();
    });
}

void TForm1::WireHandlers()
{
    // What the operator types into a read-out field is kept in the state,
    // so the next tick's copy of the read-outs does not take it away.
    for (auto [field, text] : {std::pair{Edit1, &Readouts::Edit1}, std::pair{Edit2, &Readouts::Edit2},
                               std::pair{Edit4, &Readouts::Edit4}, std::pair{FwhmVal, &Readouts::FwhmVal}})
        connect(field, &QLineEdit::textEdited, this, [this, text](const QString& typed) {
            // The count rises on each keystroke and falls as that change is applied; ShowReadouts
            // leaves these four fields alone while it is above zero.
            ++TypedQueued_;
            ChangeFor(
                [text, typed](AcquisitionState& s) {
                    // The pointer to member picks which Readouts text this field writes, so one
                    // lambda serves all four fields.
                    s.Readouts.*text = typed;
                    return 0;
                },
                [this](int) { --TypedQueued_; });
        });

    // Menu items; "&Option", "&OpenMca", "&ScanMca" and the blank item have no handler.
    Wire(Read1, &QAction::triggered, &TForm1::Read1Click);
    Wire(Write2, &QAction::triggered, &TForm1::Write2Click);
    Wire(Write1, &QAction::triggered, &TForm1::Write1Click);
    Wire(Export1, &QAction::triggered, &TForm1::Export1Click);
    Wire(Results1, &QAction::triggered, &TForm1::Results1Click);
    Wire(Profiles1, &QAction::triggered, &TForm1::Profiles1Click);
    Wire(QC1, &QAction::triggered, &TForm1::QC1Click);
    // Connected directly rather than through Wire, so no ShowReadouts runs after the images have
    // been released and the window closed.
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    Wire(ClockSYNC1, &QAction::triggered, &TForm1::ClockSYNC1Click);
    Wire(Utility, &QAction::triggered, &TForm1::UtilityClick);
    Wire(DefaultVal1, &QAction::triggered, &TForm1::DefaultVal1Click);
    Wire(DaTaSmooth1, &QAction::triggered, &TForm1::DataSmmth);
    Wire(PeakFind1, &QAction::triggered, &TForm1::PeakFund);
    Wire(BqCalic1, &QAction::triggered, &TForm1::BqCalic1Click);
    Wire(BGSubtruct1, &QAction::triggered, &TForm1::BGSubtruct1Click);
    Wire(DataComp1, &QAction::triggered, &TForm1::DataComp1Click);
    Wire(About1, &QAction::triggered, &TForm1::About1Click);

    Wire(McaOpen, &QPushButton::clicked, &TForm1::McaOpenClick);
    Wire(McaStart, &QPushButton::clicked, &TForm1::McaStartClick);
    Wire(McaStop, &QPushButton::clicked, &TForm1::McaStopClick);
    Wire(McaClear, &QPushButton::clicked, &TForm1::McaClearClick);
    Wire(Button10, &QPushButton::clicked, &TForm1::Button10Click);
    Wire(SxfmStart, &QPushButton::clicked, &TForm1::SxfmStartClick);
    Wire(SxfmStop, &QPushButton::clicked, &TForm1::SxfmStopClick);
    Wire(SxfmClear, &QPushButton::clicked, &TForm1::SxfmClearClick);
    Wire(Button7, &QPushButton::clicked, &TForm1::Button7Click);

    // The timer's ticks go through the pace check rather than straight to Timer1Timer.
    Wire(Timer1, &QTimer::timeout, &TForm1::TickWhenAllowed);
    connect(PaceTimer_, &QTimer::timeout, this, [this] {
        // A delayed tick runs only if one was missed and the timer is still running; a stop in
        // between drops it.
        if (TickMissed_ && Timer1->isActive()) {
            Timer1Timer();
            ShowReadouts();
        }
    });
    // The plot box reports presses through this callback rather than a signal; the readouts follow
    // each one.
    PaintBox1->OnMouseDown = [this](Qt::MouseButton button, int x, int y) {
        PaintBox1MouseDown(button, x, y);
        ShowReadouts();
    };

    connect(UpDown1, &UpDownBox::Clicked, this, [this](UpDownButton button) {
        UpDown1Click(button);
        ShowReadouts();
    });
    Wire(AutoVfs, &QPushButton::clicked, &TForm1::AutoVfsClick);
    Wire(LogDisp, &QPushButton::clicked, &TForm1::LogDispClick);
    Wire(Expand, &QPushButton::clicked, &TForm1::ExpandClick);
    Wire(Compres, &QPushButton::clicked, &TForm1::CompresClick);
    connect(ScrollBar1, &QScrollBar::actionTriggered, this, [this](int action) {
        // For page clicks the position is computed here, because a page step of 0 leaves the
        // slider where it was. For example, position 5 on 0..100 gives 15 after a page right,
        // clamped to the range.
        int position = ScrollBar1->sliderPosition();
        if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub)
            position = std::clamp(position + (action == QAbstractSlider::SliderPageStepAdd ? 1 : -1) * ScrollLargeChange,
                                  ScrollBar1->minimum(), ScrollBar1->maximum());
        ScrollBar1Scroll(ToScrollCode(action), position);
    });
    // ScrollBar1Change does nothing, but Wire still refreshes the readouts after every value
    // change.
    Wire(ScrollBar1, &QScrollBar::valueChanged, &TForm1::ScrollBar1Change);
    Wire(SnapPeak, &QPushButton::clicked, &TForm1::SnapPeakClick);

    Wire(McaMem, &QRadioButton::clicked, &TForm1::McaMemClick);
    Wire(Mem1Spec, &QRadioButton::clicked, &TForm1::Mem1SpecClick);
    Wire(Mem2Spec, &QRadioButton::clicked, &TForm1::Mem2SpecClick);
    Wire(Mem3Spec, &QRadioButton::clicked, &TForm1::Mem3SpecClick);
    Wire(OverLapON, &QPushButton::clicked, &TForm1::OverLapONClick);

    // Check boxes and edit fields that the program itself sets must run
    // their handlers as a click or a keystroke would: toggled and
    // textChanged fire for programmatic changes too.
    Wire(ROINoSelect, &QComboBox::currentIndexChanged, &TForm1::ROINoSelectChange);
    Wire(ROIOnCheck, &QCheckBox::toggled, &TForm1::ROIOnCheckClick);
    Wire(ROILowCh, &QCheckBox::toggled, &TForm1::ROILowChClick);
    Wire(ROIHighCh, &QCheckBox::toggled, &TForm1::ROIHighChClick);
    Wire(EditROILow, &QLineEdit::textChanged, &TForm1::EditROILowChange);
    Wire(EditROIHigh, &QLineEdit::textChanged, &TForm1::EditROIHighChange);
    // The element label and the colour have no logic of their own until
    // "ON" is switched on, but the tab's mirror follows them at once.
    connect(Element, &QLineEdit::textChanged, this, &TForm1::ReadRoiTab);
    // ColorBox's index change is connected twice. Qt runs slots in connection order, so the mirror
    // is updated before ROIColorChange and the readouts.
    connect(ROIColor, &QComboBox::currentIndexChanged, this, &TForm1::ReadRoiTab);
    Wire(ROIColor, &QComboBox::currentIndexChanged, &TForm1::ROIColorChange);

    Wire(LengCh, &QCheckBox::toggled, &TForm1::LengChClick);
    Wire(HengCh, &QCheckBox::toggled, &TForm1::HengChClick);
    Wire(EngCalib, &QPushButton::clicked, &TForm1::EngCalibClick);
    Wire(LowCh, &QLineEdit::textChanged, &TForm1::LowChChange);
    Wire(HiCh, &QLineEdit::textChanged, &TForm1::HiChChange);

    Wire(FWHM, &QPushButton::clicked, &TForm1::FWHMClick);
    Wire(BqCalic, &QPushButton::clicked, &TForm1::BqCalicClick);
    Wire(ExpertMode, &QPushButton::clicked, &TForm1::ExpertModeClick);
    Wire(SaveSpec, &QPushButton::clicked, &TForm1::SaveSpecClick);
    Wire(ReadSpec, &QPushButton::clicked, &TForm1::ReadSpecClick);
    Wire(BGfile, &QPushButton::clicked, &TForm1::BGfileClick);
    Wire(PlotLpt, &QPushButton::clicked, &TForm1::PlotLptClick);
    Wire(PrintSpec, &QPushButton::clicked, &TForm1::PrintSpecClick);
}

// Each text is set only when it differs, so a field whose text already matches keeps its cursor
// and selection.
void TForm1::ShowReadouts()
{
    const Readouts& r = State_.Readouts;
    auto setText = [](auto* widget, const QString& text) {
        if (widget->text() != text)
            widget->setText(text);
    };
    // While typing waits in the queue the fields are ahead of the state; the
    // last of it to be applied shows the outcome, so the cursor stays put.
    const bool typing = TypedQueued_ > 0;
    // Edit1 is handled apart from the others because a new message also resets the cursor and the
    // tooltip.
    if (!typing && Edit1->text() != r.Edit1) {
        Edit1->setText(r.Edit1);
        // A message longer than the field shows its beginning, and the whole
        // of it when the pointer rests on the field.
        Edit1->setCursorPosition(0);
        Edit1->setToolTip(r.Edit1);
    }
    if (!typing) {
        setText(Edit2, r.Edit2);
        setText(Edit4, r.Edit4);
        setText(FwhmVal, r.FwhmVal);
    }
    setText(Label1, r.Label1);
    setText(Label2, r.Label2);
    setText(Label3, r.Label3);
    setText(Label7, r.Label7);
    setText(Label8, r.Label8);
    setText(Label9, r.Label9);
    ShowRoiTab();
    // Labels were sized to their placeholder text, so each is resized after its text may have
    // changed.
    for (QLabel* label : {Label1, Label2, Label3, Label7, Label8, Label9})
        label->adjustSize();

    McaStart->setEnabled(r.McaStartEnabled);
    McaStop->setEnabled(r.McaStopEnabled);
    McaClear->setEnabled(r.McaClearEnabled);
    SxfmStart->setEnabled(r.SxfmStartEnabled);
    SxfmStop->setEnabled(r.SxfmStopEnabled);
    SxfmClear->setEnabled(r.SxfmClearEnabled);

    // start() is called only when the timer's running state differs from the state, so a running
    // timer is not restarted by every call.
    if (Timer1->interval() != State_.Timer1Interval)
        Timer1->setInterval(State_.Timer1Interval);
    if (State_.Timer1Enabled != Timer1->isActive()) {
        if (State_.Timer1Enabled)
            Timer1->start();
        else
            Timer1->stop();
    }
    PaintBox1->ShowChanges();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Closing ends the program; no tick may run into a half-destroyed window.
    // Queued ticks are dropped, but the commands still queued (a "Stop" the
    // link had not sent yet) reach the analyser, within a bounded time;
    // nothing more is applied to the window.
    Timer1->stop();
    // The state is switched off too, so a later ShowReadouts does not start the timer again.
    State_.Timer1Enabled = false;
    // The link is closed before the base handler accepts the close.
    Link_->Close();
    QMainWindow::closeEvent(event);
}

void TForm1::mousePressEvent(QMouseEvent* event)
{
    // A click on the form's own free background reaches the same handler as
    // one on the plot, with X measured from the client area. Clicks that Qt
    // passes up from labels, frames, group boxes or tab pages are not the
    // background and must not move the cursor.
    const QPoint at = event->position().toPoint();
    // childAt gives null for a point with no child. Only that, or the central widget itself,
    // counts as background.
    QWidget* under = childAt(at);
    if (under != nullptr && under != centralWidget())
        return;
    // Converted to client-area coordinates, the same frame as the plot's own presses.
    const QPoint client = centralWidget()->mapFrom(this, at);
    PaintBox1MouseDown(event->button(), client.x(), client.y());
    ShowReadouts();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The press is not consumed; the base result lets the field take it as well.
    if (watched == Edit1 && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Edit1Click();
        ShowReadouts();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::Exit1Click()
{
    // The timer goes first, so no tick draws into a released image. Nothing
    // is saved, and nothing is sent to the analyser but the commands
    // already handed to the link (see closeEvent).
    Timer1->stop();
    State_.Timer1Enabled = false;
    // Every offscreen image is replaced by a null one, releasing its pixels before the window
    // closes.
    OffscreenBitmaps& b = State_.Bitmaps;
    for (QImage* image : {&b.PlotBitmap, &b.PlotBackground, &b.BlankPlot, &b.BlankYAxis, &b.YAxisBitmap,
                          &b.BlankXAxis, &b.XAxisBitmap})
        *image = QImage();
    // close() leads to closeEvent, which closes the link.
    close();
}

void TForm1::About1Click()
{
    McaAbout->exec();
}

void TForm1::Edit1Click()
{
    // The time is read at the click, and the text is applied in queue order after earlier changes;
    // ShowReadouts then shows it in the field.
    Change([text = DateTimeText(Clock_->Now())](AcquisitionState& s) { s.Readouts.Edit1 = text; });
}

// Menu items that do nothing.
void TForm1::UtilityClick() {}
void TForm1::DefaultVal1Click() {}
// These two also run through Wire, so they still trigger a readout refresh.
void TForm1::ScrollBar1Change() {}
void TForm1::ROIColorChange() {}
