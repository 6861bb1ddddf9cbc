/*
 * Builds the fixed-layout MCA set-up dialog over a McaSettingsRecord held by reference. It fills
 * the fields from that record through LoadMcaSetup and writes them back through StoreMcaSetup. The
 * five channel buttons are paired with their counts by ChannelButtons, which both the load and the
 * read of the fields use. Ok stores and then accepts; every close, Cancel included, passes through
 * done, which stores again and keeps the dialog open while the store reports an error.
 */
#include "window/mca_setup_dialog.h"

#include "state/acquisition_state.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

using setup_dialog::Caption;
using setup_dialog::Place;

// Settings_ is a reference, so the record must outlive the dialog: every store writes into it.
TXMCA1SetUp::TXMCA1SetUp(McaSettingsRecord& settings, QWidget* parent) : QDialog(parent), Settings_(settings)
{
    setObjectName(QStringLiteral("RIDO1SetUp"));
    setWindowTitle(QStringLiteral("RIDO1 SetUp"));
    // Every widget below sits at an absolute rectangle inside this 396 by 179 area; no layout
    // moves or resizes them.
    setFixedSize(396, 179);

    McaMemory = Place(new QGroupBox(QStringLiteral("McaMemory"), this), "McaMemory", QRect(8, 4, 100, 136));
    // The three arrays run in parallel, index for index, with names, captions and the member each
    // new button is written to.
    const char* names[] = {"m256ch", "m512ch", "m1024ch", "m2048ch", "m4096ch"};
    const char* captions[] = {"256  ch", "512  ch", "1024 ch", "2048 ch", "4096 ch"};
    QRadioButton** buttons[] = {&m256ch, &m512ch, &m1024ch, &m2048ch, &m4096ch};
    // Buttons stack 22 pixels apart from y 20: the fifth, 4096 ch, starts at 20 + 22 * 4 = 108 and
    // ends at 128, inside the 136-high group box.
    for (int i = 0; i < 5; ++i)
        *buttons[i] = Place(new QRadioButton(QString::fromLatin1(captions[i]), McaMemory), names[i],
                            QRect(10, 20 + 22 * i, 84, 20));
    // This default holds only until FormCreate applies the loaded channel choice.
    m2048ch->setChecked(true);

    Caption(this, "Preset Time", {118, 13});
    PresetRT = Place(new QLineEdit(QStringLiteral("1000.0"), this), "PresetRT", QRect(250, 10, 80, 21));
    Caption(this, "sec", {336, 13});
    Caption(this, "Dead Time per Event", {118, 40});
    DeadTime = Place(new QLineEdit(QStringLiteral("1.2"), this), "DeadTime", QRect(250, 37, 80, 21));
    Caption(this, "usec", {336, 40});
    Caption(this, "McaData ", {118, 64});
    Caption(this, "Comment", {118, 77});
    SpcLabel1 = Place(new QLineEdit(this), "SpcLabel1", QRect(184, 68, 204, 21));
    Caption(this, "Sample", {118, 98});
    Caption(this, "ID. Code", {118, 111});
    SpcLabel2 = Place(new QLineEdit(this), "SpcLabel2", QRect(184, 102, 204, 21));
    // The limit is set before FormCreate, so a longer stored label is cut to 31 characters when it
    // is loaded.
    for (QLineEdit* label : {SpcLabel1, SpcLabel2})
        label->setMaxLength(31);

    OkButton = Place(new QPushButton(QStringLiteral("Ok"), this), "OkButton", QRect(222, 146, 80, 25));
    CancelButton = Place(new QPushButton(QStringLiteral("Cancel"), this), "CancelButton", QRect(308, 146, 80, 25));
    // With neither button auto-default and no default button set, Enter in a field presses neither
    // button.
    OkButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    connect(OkButton, &QPushButton::clicked, this, &TXMCA1SetUp::OkButtonClick);
    // "Cancel" only closes; the close stores the fields as any close does.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Store calls this only when it is set, so an empty function silences the reports.
    ReportError = [this](const QString& text) {
        QMessageBox::critical(this, QCoreApplication::applicationName(), text);
    };
    // FormCreate comes last because it writes into every field created above.
    FormCreate();
}

// Channel counts in ascending order with their buttons, for the setup_dialog helpers that check
// and read them; the buttons must already exist.
std::array<setup_dialog::ChannelButton, 5> TXMCA1SetUp::ChannelButtons() const
{
    return {{{256, m256ch}, {512, m512ch}, {1024, m1024ch}, {2048, m2048ch}, {4096, m4096ch}}};
}

void TXMCA1SetUp::FormCreate()
{
    const McaSetupFields f = LoadMcaSetup(Settings_);
    setup_dialog::CheckChannels(ChannelButtons(), f.CheckedChannels);
    PresetRT->setText(f.PresetRT);
    DeadTime->setText(f.DeadTime);
    SpcLabel1->setText(f.SpcLabel1);
    SpcLabel2->setText(f.SpcLabel2);
}

// Reads only the widgets and never the record; Store hands the result to StoreMcaSetup.
McaSetupFields TXMCA1SetUp::Fields() const
{
    McaSetupFields f;
    f.CheckedChannels = setup_dialog::CheckedChannels(ChannelButtons());
    f.PresetRT = PresetRT->text();
    f.DeadTime = DeadTime->text();
    f.SpcLabel1 = SpcLabel1->text();
    f.SpcLabel2 = SpcLabel2->text();
    return f;
}

// True when StoreMcaSetup returns no error; otherwise the message is shown once and false tells
// the caller not to close.
bool TXMCA1SetUp::Store()
{
    const std::optional<QString> error = StoreMcaSetup(Fields(), Settings_);
    if (error && ReportError)
        ReportError(*error);
    return !error;
}

void TXMCA1SetUp::OkButtonClick()
{
    // One report for one mistake: a failed store does not go on to the
    // close, which would store and report again.
    if (Store())
        accept();
}

// Reached from accept and reject alike, so Cancel stores too; when the store fails the base done
// is skipped and the fields stay as typed.
void TXMCA1SetUp::done(int result)
{
    if (!Store())
        return;
    QDialog::done(result);
}
