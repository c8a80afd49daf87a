#pragma once
// The log collector's only window: the archive name, the components and options the configuration offers,
// the date range, and the progress of the run. Decisions are the collector's (LogCollector.h); this shows
// them and reads the operator's choices.

#include "log_collector/GathrelLayout.h"
#include "log_collector/LogCollector.h"
#include "platform/Translation.h"

#include <QDialog>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// "Are you sure?" before a run is cancelled.
class TfrmCancel : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCancel(QWidget* parent);
    QLabel* Label1 = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;
};

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent);
};

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // The parameters after the program's path. Reads the configuration at once; a refusal leaves the
    // exit code set (Collector().Refused()) and the window is not to be shown. workFolderProblem: why the
    // private working folder cannot be used (the start is refused with it), empty when it can.
    explicit TFormMain(const QStringList& parameters, const QString& workFolderProblem = {},
                       QWidget* parent = nullptr);
    ~TFormMain() override;

    TLogCollector& Collector() { return FCollector; }
    platform::TLanguageDispatcher& LangDispatcher() { return FDispatcher; }
    const TGathrelLayout& Layout() const { return FLayout; }

    // Shows a message box when set (tests record them); otherwise a real box is shown.
    static inline std::function<void(const TNotice& notice, const QString& caption)> MessageBoxHook;
    // Raised when the window has closed: the program ends.
    std::function<void()> OnClose;

    // Controls, named as in the window's design.
    QStackedWidget* PageControl1 = nullptr;
    QWidget* tsConfig = nullptr;
    QWidget* tsProgress = nullptr;
    QLabel* lblArchiveLocation = nullptr;
    QLineEdit* edTargetFileName = nullptr;
    QPushButton* btnStart = nullptr;
    QCheckBox* cbViewAdvOptions = nullptr;
    QWidget* pnlAdvanced = nullptr;
    QGroupBox* gbComponents = nullptr;
    QGroupBox* gbOptions = nullptr;
    QCheckBox* cbIncPwd = nullptr;
    QCheckBox* cbIncApp = nullptr;
    QCheckBox* cbIncDsk = nullptr;
    QCheckBox* cbIncCfg = nullptr;
    QCheckBox* cbIncClipboard = nullptr;
    QWidget* pnlDateRange = nullptr;
    QCheckBox* cbIncDateRange = nullptr;
    QLabel* lblStart = nullptr;
    QDateEdit* DateTimeStart = nullptr;
    QLabel* lblStartTime = nullptr;
    QLabel* lblEnd = nullptr;
    QDateEdit* DateTimeEnd = nullptr;
    QLabel* lblEndTime = nullptr;
    QLabel* lblProgress = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblTgtFilename = nullptr;
    QPushButton* btnCancel = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* Exit1 = nullptr;
    QAction* MenuAbout = nullptr;
    QTimer Timer1;
    std::vector<QCheckBox*> ModuleBoxes;

    // Handlers.
    void btnStartClick();
    void btnCancelClick();
    void Timer1Timer();
    void MenuAboutClick();
    void cbIncDateRangeClick();
    void cbViewAdvOptionsClick();
    void StartCollection();
    void ShowAdvancedOptions(bool on);
    // The operator's choices as the run reads them.
    TRunOptions RunOptions() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    void UpdateStrings();
    void ApplyConfiguration();
    void BuildModuleBoxes();
    void ApplyOptionSettings();
    void ComputeLayout();
    void ArchiverTerminated();
    void ShowNotice(const TNotice& notice, const QString& caption);
    bool CaptureDesktop(QImage& image);
    QString Text(const QString& key) const;

    platform::TLanguageDispatcher FDispatcher;
    platform::TTranslator FsiLang_FormMain;
    TLogCollector FCollector;
    TGathrelLayout FLayout;
    int FOptionRows = 0;
    bool FAdvancedShown = false;
    bool FApplying = false;
    bool FClosing = false;
    QTimer FPollTimer;
    TfrmCancel* FCancelDialog = nullptr;
    TAboutForm* FAboutForm = nullptr;
};
