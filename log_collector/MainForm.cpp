/*
 * Puts a window around FCollector, which takes the decisions while the code here shows them and
 * passes on what the operator enters. The constructor builds the controls, fills in the translated
 * texts and starts the collector; an accepted configuration is then copied into the controls and
 * the layout is computed from them. A run goes from StartCollection through Timer1 to Timer1Timer,
 * which reads the controls back as TRunOptions and starts the archiver. From then on FPollTimer
 * fetches the progress and hands over cancel requests until ArchiverTerminated shows the outcome
 * and closes the window. Everything happens in the event loop, so dialogs and the desktop capture
 * can run nested loops in which these timers still fire.
 */
#include "log_collector/MainForm.h"

#include "core/CommonGenproc.h"
#include "core/StringConstants.h"
#include "log_collector/ArchiverU.h"
#include "log_collector/CommonGenproc.h"
#include "log_collector/XMLGathrelType.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateEdit>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Section of the translation table that holds control captions, keyed by control name plus
// ".Caption". The message texts live in platform::kStringsSection instead.
const QString kCaptions = QStringLiteral("stCaptions_Unicode");

// The window's own texts in its first language; a translations file adds the others.
platform::TTranslationData BuiltInTable() {
    // The message rows take their values from a default-constructed TGathrelTexts, so the English
    // wording of the messages is written down only in that struct. The keys here must match those
    // UpdateStrings looks up; a new text needs an entry in both places.
    platform::TTranslationData data;
    const TGathrelTexts english;
    const std::pair<const char*, QString> strings[] = {
        {"strcPleaseSelectFile", english.PleaseSelectFile},
        {"strcNoFilename", english.NoFilename},
        {"strcInvalidCFG", english.InvalidCFG},
        {"strcFileHasNoTgt", english.FileHasNoTgt},
        {"strcFileEmpty", english.FileEmpty},
        {"strcFileDoesntExist", english.FileDoesntExist},
        {"strcUnableToLoadCFG", english.UnableToLoadCFG},
        {"strcAreYouSure", english.AreYouSure},
        {"strcLogLocationAt", english.LogLocationAt},
        {"strcErrorsFound", english.ErrorsFound},
        {"strcSavedAlternate", english.SavedAlternate},
        {"strcCollectionCompleted", english.CollectionCompleted},
        {"strcNoFiles", english.NoFiles},
        {"strcCollectionFailed", english.CollectionFailed},
        {"strcTerminatedByUser", english.TerminatedByUser},
        {"strcAbout", english.About},
    };
    // Each row gets a one-element list, which fills only the first language's column.
    for (const auto& [key, text] : strings)
        data.SetRow(platform::kStringsSection, QString::fromLatin1(key), {text});
    const char* const captions[][2] = {
        {"tsConfig.Caption", "Configuration"},
        {"tsProgress.Caption", "Archiving"},
        {"lblArchiveLocation.Caption", "Archive location and filename:"},
        {"btnStart.Caption", "Start"},
        {"cbViewAdvOptions.Caption", "Advanced"},
        {"gbComponents.Caption", " Components "},
        {"gbOptions.Caption", " Options "},
        {"cbIncPwd.Caption", "Password protected"},
        {"cbIncApp.Caption", "Include application screenshot"},
        {"cbIncDsk.Caption", "Include desktop screenshot"},
        {"cbIncCfg.Caption", "Include configuration files"},
        {"cbIncClipboard.Caption", "Include clipboard contents"},
        {"cbIncDateRange.Caption", "Restrict date range:"},
        {"lblStart.Caption", "Start"},
        {"lblEnd.Caption", "End"},
        {"lblProgress.Caption", "Progress:"},
        {"btnCancel.Caption", "Cancel"},
        {"File1.Caption", "&File"},
        {"Exit1.Caption", "E&xit"},
        {"MenuAbout.Caption", "About"},
    };
    for (const auto& row : captions)
        data.SetRow(kCaptions, QString::fromLatin1(row[0]), {QString::fromLatin1(row[1])});
    return data;
}

} // namespace

// The question's text and the title come from the caller, since they depend on the configured
// caption. Yes ends exec() with Accepted, which btnCancelClick takes as a cancel request; No,
// Escape and closing the dialog all give Rejected. Yes is the default button, so Enter confirms.
TfrmCancel::TfrmCancel(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Log Collector Cancellation"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    btnYes = new QPushButton(QStringLiteral("Yes"), this);
    btnNo = new QPushButton(QStringLiteral("No"), this);
    btnYes->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(btnYes);
    buttons->addWidget(btnNo);
    layout->addLayout(buttons);
    connect(btnYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);
}

// The three labels are read from the module's version information when the dialog is built; the
// caller sets the title because it contains the configured caption.
TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(GP_GetModuleVersionValue(QStringLiteral("FileDescription")), this));
    layout->addWidget(new QLabel(GP_GetModuleVersionValue(QStringLiteral("ProductVersion")), this));
    layout->addWidget(new QLabel(GP_GetModuleVersionValue(QStringLiteral("LegalCopyright")), this));
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// The order of the steps matters. The controls must exist before UpdateStrings writes to them, and
// the language is chosen before FCollector.Start so that the collector's texts are already
// translated when it may have to report a refusal. On a refusal the controls are left without
// configuration, because FCollector.Config() cannot be relied on then.
TFormMain::TFormMain(const QStringList& parameters, const QString& workFolderProblem, QWidget* parent)
    : QMainWindow(parent), FDispatcher(TStringConstantsForm::LanguageNames()),
      FsiLang_FormMain(QStringLiteral("TFormMain"), TStringConstantsForm::LanguageNames(), BuiltInTable()) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(520, 320);
    BuildControls();
    // Both callbacks are in place before Start, which opens the message endpoint, so a session end
    // arriving early already finds a window to close.
    FCollector.OnArchiverFinished = [this] { ArchiverTerminated(); };
    FCollector.OnCloseRequest = [this] { close(); };

    // 1. Translations beside the program.
    FsiLang_FormMain.OnChangeLanguage = [this](platform::TTranslator*) { UpdateStrings(); };
    FsiLang_FormMain.SetLangDispatcher(&FDispatcher);
    const QString translations = QCoreApplication::applicationDirPath() + QStringLiteral("/Gathrel.sib");
    // Without the file the built-in table remains the only source of texts.
    if (QFileInfo::exists(translations)) {
        FDispatcher.SetFileName(translations);
        FDispatcher.LoadAllFromFile();
    }

    // 2. Command line and language.
    const TGathrelCommandLine commandLine = ParseGathrelCommandLine(parameters);
    SelectConfiguredLanguage(FDispatcher, commandLine.Language);
    // Called directly as well as through OnChangeLanguage, so the controls get their captions even
    // if selecting the language raised no change.
    UpdateStrings();

    // 3.
    PageControl1->setCurrentWidget(tsConfig);
    // While this is set, clicks on the advanced check box are ignored. It is cleared once
    // ApplyConfiguration has computed FLayout, from which ShowAdvancedOptions takes its heights.
    FApplying = true;

    // 4. and 5.
    std::optional<TNotice> notice;
    if (FCollector.Start(commandLine, notice, workFolderProblem)) {
        ApplyConfiguration();
        FApplying = false;
        // isHidden() is used because the window itself is not on the screen yet: isVisible() would
        // be false for every control here, whatever the configuration says.
        ShowAdvancedOptions(!cbViewAdvOptions->isHidden() && cbViewAdvOptions->isChecked());
        // ShowAdvancedOptions has just set the minimum height to the open or the closed height.
        // Its closed branch does not resize a panel that was never open, so the starting height is
        // set here for both cases.
        resize(width(), minimumHeight());
        // An automatic start skips btnStartClick and with it the check that a component is ticked.
        // The run itself begins only when the event loop runs and Timer1 fires.
        if (FCollector.AutoStart())
            StartCollection();
        else
            btnStart->setFocus();
    } else if (notice) {
        ShowNotice(*notice, QString()); // no caption is known yet
    }
}

TFormMain::~TFormMain() {
    Timer1.stop();
    FPollTimer.stop();
}

// Creates the widgets mostly without text and in no configured state: UpdateStrings supplies the
// captions and ApplyConfiguration the values. Qt's parent ownership deletes them, so the pointers
// kept as members must not be deleted separately.
void TFormMain::BuildControls() {
    auto* menu = menuBar();
    mnuFile = menu->addMenu(QStringLiteral("&File"));
    Exit1 = mnuFile->addAction(QStringLiteral("E&xit"));
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    MenuAbout = menu->addAction(QStringLiteral("About"));
    connect(MenuAbout, &QAction::triggered, this, &TFormMain::MenuAboutClick);

    PageControl1 = new QStackedWidget(this);
    setCentralWidget(PageControl1);

    tsConfig = new QWidget(PageControl1);
    auto* config = new QVBoxLayout(tsConfig);
    config->setContentsMargins(6, 4, 6, 4);
    config->setSpacing(2);
    lblArchiveLocation = new QLabel(tsConfig);
    config->addWidget(lblArchiveLocation);
    auto* nameRow = new QHBoxLayout;
    edTargetFileName = new QLineEdit(tsConfig);
    btnStart = new QPushButton(tsConfig);
    nameRow->addWidget(edTargetFileName, 1);
    nameRow->addWidget(btnStart);
    config->addLayout(nameRow);
    cbViewAdvOptions = new QCheckBox(tsConfig);
    config->addWidget(cbViewAdvOptions);

    pnlAdvanced = new QWidget(tsConfig);
    auto* advanced = new QHBoxLayout(pnlAdvanced);
    advanced->setContentsMargins(0, 0, 0, 0);
    gbComponents = new QGroupBox(pnlAdvanced);
    // Given a parent, the layout installs itself on the group box; BuildModuleBoxes later reaches
    // it through gbComponents->layout().
    new QVBoxLayout(gbComponents);
    gbOptions = new QGroupBox(pnlAdvanced);
    auto* options = new QVBoxLayout(gbOptions);
    cbIncPwd = new QCheckBox(gbOptions);
    cbIncApp = new QCheckBox(gbOptions);
    cbIncDsk = new QCheckBox(gbOptions);
    cbIncCfg = new QCheckBox(gbOptions);
    cbIncClipboard = new QCheckBox(gbOptions);
    for (QCheckBox* box : {cbIncPwd, cbIncApp, cbIncDsk, cbIncCfg, cbIncClipboard})
        options->addWidget(box);
    // The date controls share one panel so that ApplyOptionSettings can show or hide them with a
    // single call.
    pnlDateRange = new QWidget(gbOptions);
    auto* dates = new QGridLayout(pnlDateRange);
    dates->setContentsMargins(0, 0, 0, 0);
    cbIncDateRange = new QCheckBox(pnlDateRange);
    lblStart = new QLabel(pnlDateRange);
    DateTimeStart = new QDateEdit(pnlDateRange);
    // Fixed text, not an input: RunOptions applies the same whole-day bounds to the picked dates.
    lblStartTime = new QLabel(QStringLiteral("00:00:00"), pnlDateRange);
    lblEnd = new QLabel(pnlDateRange);
    DateTimeEnd = new QDateEdit(pnlDateRange);
    lblEndTime = new QLabel(QStringLiteral("23:59:59"), pnlDateRange);
    for (QDateEdit* edit : {DateTimeStart, DateTimeEnd})
        edit->setCalendarPopup(true);
    dates->addWidget(cbIncDateRange, 0, 0, 1, 3);
    dates->addWidget(lblStart, 1, 0);
    dates->addWidget(DateTimeStart, 1, 1);
    dates->addWidget(lblStartTime, 1, 2);
    dates->addWidget(lblEnd, 2, 0);
    dates->addWidget(DateTimeEnd, 2, 1);
    dates->addWidget(lblEndTime, 2, 2);
    options->addWidget(pnlDateRange);
    options->addStretch();
    advanced->addWidget(gbComponents, 1);
    advanced->addWidget(gbOptions, 1);
    config->addWidget(pnlAdvanced, 1);
    pnlAdvanced->hide();
    PageControl1->addWidget(tsConfig);

    tsProgress = new QWidget(PageControl1);
    auto* progress = new QVBoxLayout(tsProgress);
    progress->setContentsMargins(6, 4, 6, 4);
    lblProgress = new QLabel(tsProgress);
    ProgressBar1 = new QProgressBar(tsProgress);
    ProgressBar1->setRange(0, 100);
    lblTgtFilename = new QLabel(tsProgress);
    btnCancel = new QPushButton(tsProgress);
    progress->addWidget(lblProgress);
    progress->addWidget(ProgressBar1);
    progress->addWidget(lblTgtFilename);
    progress->addWidget(btnCancel, 0, Qt::AlignRight);
    PageControl1->addWidget(tsProgress);

    // The 300 ms delay returns control to the event loop after StartCollection, so the progress
    // page can be painted before the preparation work begins.
    Timer1.setSingleShot(true);
    Timer1.setInterval(300);
    connect(&Timer1, &QTimer::timeout, this, &TFormMain::Timer1Timer);
    FPollTimer.setInterval(20);
    // A cancel request is only recorded by the dialog; this tick passes it on, normally within 20
    // ms. One recorded while the archiver is still being prepared waits for the first tick.
    connect(&FPollTimer, &QTimer::timeout, this, [this] {
        ProgressBar1->setValue(FCollector.Progress());
        FCollector.PassCancelRequest();
    });

    connect(btnStart, &QPushButton::clicked, this, &TFormMain::btnStartClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFormMain::btnCancelClick);
    // QAbstractButton emits clicked for user action but not for setChecked, so code that sets this
    // box must call cbIncDateRangeClick itself.
    connect(cbIncDateRange, &QCheckBox::clicked, this, &TFormMain::cbIncDateRangeClick);
    connect(cbViewAdvOptions, &QCheckBox::clicked, this, [this] {
        if (!FApplying) cbViewAdvOptionsClick();
    });
}

QString TFormMain::Text(const QString& key) const {
    return FsiLang_FormMain.GetText(key);
}

// Copies the current language into the collector's texts and the controls. It may run again at any
// language change, so it only overwrites texts and touches no check state, visibility or window
// title.
void TFormMain::UpdateStrings() {
    TGathrelTexts& t = FCollector.Texts();
    const std::pair<QString*, const char*> strings[] = {
        {&t.PleaseSelectFile, "strcPleaseSelectFile"},
        {&t.NoFilename, "strcNoFilename"},
        {&t.InvalidCFG, "strcInvalidCFG"},
        {&t.FileHasNoTgt, "strcFileHasNoTgt"},
        {&t.FileEmpty, "strcFileEmpty"},
        {&t.FileDoesntExist, "strcFileDoesntExist"},
        {&t.UnableToLoadCFG, "strcUnableToLoadCFG"},
        {&t.AreYouSure, "strcAreYouSure"},
        {&t.LogLocationAt, "strcLogLocationAt"},
        {&t.ErrorsFound, "strcErrorsFound"},
        {&t.SavedAlternate, "strcSavedAlternate"},
        {&t.CollectionCompleted, "strcCollectionCompleted"},
        {&t.NoFiles, "strcNoFiles"},
        {&t.CollectionFailed, "strcCollectionFailed"},
        {&t.TerminatedByUser, "strcTerminatedByUser"},
        {&t.About, "strcAbout"},
    };
    for (const auto& [text, key] : strings) {
        const QString translated = Text(QString::fromLatin1(key));
        // An empty translation leaves the text as it was, which is English on the first pass and
        // the previous language's text after a later change. The captions below have no such
        // fallback.
        if (!translated.isEmpty()) *text = translated;
    }
    auto caption = [this](const char* name) {
        return FsiLang_FormMain.GetText(kCaptions, QString::fromLatin1(name));
    };
    tsConfig->setWindowTitle(caption("tsConfig.Caption"));
    tsProgress->setWindowTitle(caption("tsProgress.Caption"));
    lblArchiveLocation->setText(caption("lblArchiveLocation.Caption"));
    btnStart->setText(caption("btnStart.Caption"));
    cbViewAdvOptions->setText(caption("cbViewAdvOptions.Caption"));
    gbComponents->setTitle(caption("gbComponents.Caption"));
    gbOptions->setTitle(caption("gbOptions.Caption"));
    cbIncPwd->setText(caption("cbIncPwd.Caption"));
    cbIncApp->setText(caption("cbIncApp.Caption"));
    cbIncDsk->setText(caption("cbIncDsk.Caption"));
    cbIncCfg->setText(caption("cbIncCfg.Caption"));
    cbIncClipboard->setText(caption("cbIncClipboard.Caption"));
    cbIncDateRange->setText(caption("cbIncDateRange.Caption"));
    lblStart->setText(caption("lblStart.Caption"));
    lblEnd->setText(caption("lblEnd.Caption"));
    lblProgress->setText(caption("lblProgress.Caption"));
    btnCancel->setText(caption("btnCancel.Caption"));
    mnuFile->setTitle(caption("File1.Caption"));
    Exit1->setText(caption("Exit1.Caption"));
    MenuAbout->setText(caption("MenuAbout.Caption"));
}

// Requires an accepted configuration, since config is used without a null check. ComputeLayout
// comes last because it counts the boxes made by BuildModuleBoxes and the rows counted by
// ApplyOptionSettings, and looks at whether the menu and the advanced box are hidden.
void TFormMain::ApplyConfiguration() {
    TXMLGathrelType* config = FCollector.Config();
    setWindowTitle(FCollector.MainCaption());
    edTargetFileName->setText(config->TargetArchive()->Filename());
    edTargetFileName->setEnabled(!config->TargetArchive()->Read_Only());
    if (!config->DisplayMainMenu()) menuBar()->hide();
    if (!config->DisplayAboutMenu()) MenuAbout->setVisible(false);

    TXMLCheckBoxOptionsType* advanced = config->AdvancedOptions();
    cbViewAdvOptions->setVisible(advanced->Visible());
    cbViewAdvOptions->setEnabled(!advanced->Read_Only());
    cbViewAdvOptions->setChecked(advanced->Checked());

    BuildModuleBoxes();
    ApplyOptionSettings();
    ComputeLayout();
}

// Replaces the boxes of an earlier call, so calling it twice gives no duplicates. Modules that are
// not visible get no box, but keep their configured Checked value and still take part in the run's
// selection.
void TFormMain::BuildModuleBoxes() {
    for (QCheckBox* box : ModuleBoxes)
        delete box;
    ModuleBoxes.clear();
    auto& modules = FCollector.Modules();
    for (size_t i = 0; i < modules.size(); ++i) {
        TModuleConfig* module = modules[i].get();
        if (!module->Visible) continue;
        // The handler connected to this box holds a raw pointer to a module owned by FCollector,
        // so the modules must not be replaced while their boxes can still be toggled.
        auto* box = new QCheckBox(module->Caption, gbComponents);
        box->setEnabled(!module->ReadOnly);
        box->setChecked(module->Checked);
        // The box keeps its module in step with what the operator ticks.
        connect(box, &QCheckBox::toggled, this, [module](bool on) { module->Checked = on; });
        gbComponents->layout()->addWidget(box);
        ModuleBoxes.push_back(box);
    }
}

// Sets the option boxes and counts the rows the options group needs. Hidden boxes still receive
// their configured check state, because RunOptions reads them without regard to visibility. With
// three visible boxes and a visible date range, FOptionRows is 3 + 3 = 6.
void TFormMain::ApplyOptionSettings() {
    TXMLGathrelType* config = FCollector.Config();
    FOptionRows = 0;
    const std::pair<TXMLCheckBoxOptionsType*, QCheckBox*> rows[] = {
        {config->IncludeDesktopScreenshot(), cbIncDsk}, {config->IncludeAppScreenshot(), cbIncApp},
        {config->IncludePassword(), cbIncPwd},          {config->IncludeConfig(), cbIncCfg},
        {config->IncludeClipboard(), cbIncClipboard},
    };
    for (const auto& [option, box] : rows) {
        box->setVisible(option->Visible());
        box->setEnabled(!option->Read_Only());
        box->setChecked(option->Checked());
        if (option->Visible()) ++FOptionRows;
    }
    // Must follow the loop: with no password configured, it overrides a ticked or editable
    // setting, so the run is not asked for protection it has no password for.
    if (FCollector.Password().isEmpty()) {
        cbIncPwd->setEnabled(false);
        cbIncPwd->setChecked(false);
    }

    TXMLDateRangeType* range = config->DateRange();
    pnlDateRange->setVisible(range->Visible());
    cbIncDateRange->setEnabled(!range->Read_Only());
    cbIncDateRange->setChecked(range->Checked());
    cbIncDateRangeClick();
    // Range counts days; 64 bits hold any of them.
    const QDateTime now = QDateTime::currentDateTime();
    // The value is widened before the minus sign, so the negation is done in 64 bits. With a Range
    // of 7 on 10 March the pickers show 3 March and 10 March, which covers eight calendar dates as
    // both ends count as whole days.
    DateTimeStart->setDate(now.addDays(-static_cast<qint64>(range->Range())).date());
    DateTimeEnd->setDate(now.date());
    // One row each for the check box, the start date and the end date.
    if (range->Visible()) FOptionRows += 3;
}

// A read-only range keeps its pickers disabled even when it is ticked; its dates still apply,
// because RunOptions looks only at the tick.
void TFormMain::cbIncDateRangeClick() {
    const bool on = cbIncDateRange->isEnabled() && cbIncDateRange->isChecked();
    DateTimeStart->setEnabled(on);
    DateTimeEnd->setEnabled(on);
}

// Heights depend on the boxes actually created, not on the number of modules, so invisible
// components take no space. The result in FLayout must exist before ShowAdvancedOptions is called.
void TFormMain::ComputeLayout() {
    const int menuHeight = menuBar()->isHidden() ? 0 : menuBar()->sizeHint().height();
    // Qt sizes the client area: caption and frame are not part of the heights set here.
    FLayout = ComputeGathrelLayout(menuHeight, 0, 0, GP_GetScreenDPI(), !cbViewAdvOptions->isHidden(),
                                   static_cast<int>(ModuleBoxes.size()), FOptionRows);
    gbComponents->setVisible(FLayout.ShowComponents);
    gbOptions->setVisible(FLayout.ShowOptions);
    // Can only hide the box, never bring back one the configuration hid. The constructor then sees
    // it hidden and keeps the panel closed.
    if (!FLayout.ShowAdvancedBox) cbViewAdvOptions->setVisible(false);
}

// Switches between two heights from FLayout: with Title 0, Base 110 and Advanced 200, closed is
// 110 and open is 310. FAdvancedShown makes the resize happen only on a real change, so a repeated
// call with the same value keeps a height the operator has enlarged.
void TFormMain::ShowAdvancedOptions(bool on) {
    const int closed = FLayout.Title + FLayout.Base;
    if (on) {
        const int open = closed + FLayout.Advanced;
        if (!FAdvancedShown) resize(width(), open);
        pnlAdvanced->show();
        setMinimumHeight(open);
        FAdvancedShown = true;
    } else {
        // The minimum is lowered before resizing, because Qt does not shrink a window below its
        // minimum height and the open one would still be in force.
        setMinimumHeight(closed);
        if (FAdvancedShown) resize(width(), closed);
        pnlAdvanced->hide();
        FAdvancedShown = false;
    }
}

void TFormMain::cbViewAdvOptionsClick() {
    ShowAdvancedOptions(cbViewAdvOptions->isChecked());
}

void TFormMain::MenuAboutClick() {
    // exec() runs a nested event loop, so the command could arrive again while the dialog is up.
    // The pointer refers to a local object and is cleared before that object goes out of scope.
    if (FAboutForm) return;
    TAboutForm about(this);
    FAboutForm = &about;
    about.setWindowTitle(FCollector.Texts().About + FCollector.MainCaption());
    about.exec();
    FAboutForm = nullptr;
}

// The error text is discarded, so a failed setup goes unreported here; the event reaches the base
// class in either case.
void TFormMain::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        QString error;
        GP_SetupCorrectMiddleEast(error);
    }
    QMainWindow::changeEvent(event);
}

// A snapshot of the controls, taken when Timer1Timer prepares the archiver and not when Start is
// pressed. The dates are filled in even when DateRange is false, so a reader must check that flag
// first.
TRunOptions TFormMain::RunOptions() const {
    TRunOptions options;
    options.TargetText = edTargetFileName->text();
    options.IncludeConfig = cbIncCfg->isChecked();
    options.IncludeAppScreenshot = cbIncApp->isChecked();
    options.IncludeDesktopScreenshot = cbIncDsk->isChecked();
    options.IncludeClipboard = cbIncClipboard->isChecked();
    options.IncludePassword = cbIncPwd->isChecked();
    options.DateRange = cbIncDateRange->isChecked();
    // The labels beside the pickers promise whole days.
    options.Start = QDateTime(DateTimeStart->date(), QTime(0, 0, 0));
    // The end is the day's last millisecond, so a time of 23:59:59.500 on the end date still lies
    // inside the range.
    options.End = QDateTime(DateTimeEnd->date(), QTime(23, 59, 59, 999));
    return options;
}

// The button is disabled first to keep a second click from starting another run, and enabled again
// only when nothing was ticked. The check covers all modules, so a ticked one without a box is
// enough to start.
void TFormMain::btnStartClick() {
    btnStart->setEnabled(false);
    bool anyTicked = false;
    for (const auto& module : FCollector.Modules())
        anyTicked = anyTicked || module->Checked;
    if (!anyTicked) {
        ShowNotice(TNotice{FCollector.Texts().PleaseSelectFile, niError}, FCollector.MainCaption());
        btnStart->setEnabled(true);
        return;
    }
    StartCollection();
}

// Shared by the Start button and the automatic start. Without the main display no page is
// switched, but the run is still started through Timer1.
void TFormMain::StartCollection() {
    FCollector.ActivateReceiver();
    if (FCollector.MainDisplay()) {
        ProgressBar1->setValue(0);
        // Lowers the minimum height and closes the panel, so that the window is not held at the
        // open height while it shows the progress page.
        ShowAdvancedOptions(false);
        PageControl1->setCurrentWidget(tsProgress);
        btnCancel->setFocus();
        QString target;
        GP_ExpandPath(edTargetFileName->text(), target);
        lblTgtFilename->setText(target);
    }
    Timer1.start();
}

// Hides the window for the copy and shows it again whether or not the capture succeeded. With no
// main display there is nothing to hide, so the screen is copied at once.
bool TFormMain::CaptureDesktop(QImage& image) {
    if (!FCollector.MainDisplay()) return GP_CaptureDesktop(image);
    // The window must be off the screen before the screen is copied.
    hide();
    // Handles the events the hiding produced; the loop below then gives the window system half a
    // second to repaint what was underneath. Events are still dispatched during that wait, so
    // other handlers can run before the capture returns.
    QCoreApplication::processEvents();
    QEventLoop pause;
    QTimer::singleShot(500, &pause, &QEventLoop::quit);
    pause.exec();
    const bool captured = GP_CaptureDesktop(image);
    show();
    return captured;
}

// The archiver must be prepared before it is started, and polling begins last so that its ticks
// deal with an archiver already at work. The exit command is disabled because closeEvent refuses
// to close during a run.
void TFormMain::Timer1Timer() {
    Timer1.stop();
    FCollector.ClearCancelRequest();
    Exit1->setEnabled(false);
    TCaptureHooks hooks;
    hooks.CaptureDesktop = [this](QImage& image) { return CaptureDesktop(image); };
    hooks.ClipboardImage = [](QImage& image) {
        if (const QClipboard* clipboard = QGuiApplication::clipboard()) image = clipboard->image();
        // A clipboard holding only text gives a null image, which is reported as nothing captured.
        return !image.isNull();
    };
    FCollector.PrepareArchiver(RunOptions(), hooks);
    FCollector.StartArchiver();
    FPollTimer.start();
}

// The dialog is created on first use and reused, with its texts kept from that moment. The
// collection continues while the question is open, since the poll timer runs inside exec(); if the
// run ends first, ArchiverTerminated rejects the dialog and no request is recorded.
void TFormMain::btnCancelClick() {
    if (!FCancelDialog) {
        FCancelDialog = new TfrmCancel(this);
        FCancelDialog->setWindowTitle(FCollector.MainCaption());
        // With the English text and a caption of "Logs" the question reads "Are you sure you want
        // to exit Logs?".
        FCancelDialog->Label1->setText(FormatS(FCollector.Texts().AreYouSure, FCollector.MainCaption()));
    }
    if (FCancelDialog->exec() == QDialog::Accepted) FCollector.RecordCancelRequest();
}

// Polling stops and an open cancel question is dismissed before the outcome is fetched, so neither
// can act on a finished run. The notice blocks until it is acknowledged, and only then does the
// window close.
void TFormMain::ArchiverTerminated() {
    FPollTimer.stop();
    if (FCancelDialog && FCancelDialog->isVisible()) FCancelDialog->done(QDialog::Rejected);
    hide();
    if (FCollector.MainDisplay()) ProgressBar1->setValue(100);
    const std::optional<TNotice> notice = FCollector.ArchiverTerminated();
    if (notice) ShowNotice(*notice, FCollector.MainCaption());
    // Must be set before close(): the collector may still hold its archiver, and closeEvent would
    // otherwise ignore the request and leave a hidden window running.
    FClosing = true;
    close();
}

// A set MessageBoxHook takes the place of the box, so the call returns without waiting for anyone.
void TFormMain::ShowNotice(const TNotice& notice, const QString& caption) {
    if (MessageBoxHook) {
        MessageBoxHook(notice, caption);
        return;
    }
    QMessageBox box(notice.Icon == niError ? QMessageBox::Critical : QMessageBox::Information, caption,
                    notice.Text, QMessageBox::Ok);
    // The main window is already hidden when a run's outcome is shown, and the box has no parent,
    // so it could otherwise open behind other programs.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// The archiver exists only from Timer1Timer on, so the window can still be closed before that,
// even after Start was pressed. Once it exists, only ArchiverTerminated, by setting FClosing, lets
// the close through.
void TFormMain::closeEvent(QCloseEvent* event) {
    // While an archiver works the window stays; the run ends it.
    if (FCollector.Zipper() && !FClosing) {
        event->ignore();
        return;
    }
    // Drops a start that is still waiting out its delay, so no collection begins after the window
    // has closed.
    Timer1.stop();
    event->accept();
    if (OnClose) OnClose();
}
