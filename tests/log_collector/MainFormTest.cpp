/*
 * Checks the collector's main window by building a real form from a small XML configuration and
 * reading its widgets back. The sizing arithmetic is tested alone first, without a window; the
 * later tests then compare a form's heights with the layout that form reports. Message boxes go to
 * a hook that appends them to a list, so a test can count them and no run stops to wait for a
 * click. The configuration decides what is shown, clicks on the form change it, and the last test
 * lets a whole collection run inside an event loop until the window closes.
 */
#include "GathrelTestSupport.h"

#include "log_collector/GathrelLayout.h"
#include "log_collector/MainForm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>

using namespace gathreltest;

// Scale is dpi / 90. Title is the menu, the caption, the frame twice and 6: 20 + 23 + 2 * 4 + 6 =
// 57 in the second case. Base is 75 scaled, so 80 at 96 dpi. Components take 30 a row with one row
// extra, options the same plus 6: three modules give 30 * 4 = 120, two options 30 * 3 + 6 = 96,
// and Advanced is the larger, 120.
TEST(GathrelLayout, HeightsFollowTheBoxesShown) {
    const struct {
        // The pixel inputs are not scaled again: at 96 dpi only the row heights and Base grow,
        // while the 6 in Title stays 6.
        int menu, caption, frame, dpi;
        bool advancedBox;
        int modules, options;
        // Filled by position: Scale, Title, Base, Advanced, the two group heights, then the flags
        // for components, options and the advanced box. A field moved in the struct would silently
        // shift these numbers.
        TGathrelLayout expected;
    } cases[] = {
        // One component and no option: nothing to show under "Advanced", so the box goes too.
        {20, 0, 0, 90, true, 1, 0, {1.0, 26, 75, 0, 0, 0, false, false, false}},
        {20, 23, 4, 90, true, 3, 2, {1.0, 57, 75, 120, 120, 96, true, true, true}},
        // One component: its group is not shown and does not count.
        {0, 0, 0, 96, true, 1, 5, {96 / 90.0, 6, 80, 198, 64, 198, false, true, true}},
        {0, 0, 0, 96, true, 4, 0, {96 / 90.0, 6, 80, 160, 160, 38, true, false, true}},
        {20, 0, 0, 90, false, 4, 5, {1.0, 26, 75, 0, 0, 0, false, false, false}},
    };
    for (const auto& c : cases) {
        const TGathrelLayout l =
            ComputeGathrelLayout(c.menu, c.caption, c.frame, c.dpi, c.advancedBox, c.modules, c.options);
        // Added to each check because the cases share one loop; the two counts tell which row
        // failed.
        const std::string what =
            "modules " + std::to_string(c.modules) + " options " + std::to_string(c.options);
        EXPECT_DOUBLE_EQ(l.Scale, c.expected.Scale) << what;
        EXPECT_EQ(l.Title, c.expected.Title) << what;
        EXPECT_EQ(l.Base, c.expected.Base) << what;
        EXPECT_EQ(l.Advanced, c.expected.Advanced) << what;
        EXPECT_EQ(l.ComponentsHeight, c.expected.ComponentsHeight) << what;
        EXPECT_EQ(l.OptionsHeight, c.expected.OptionsHeight) << what;
        EXPECT_EQ(l.ShowComponents, c.expected.ShowComponents) << what;
        EXPECT_EQ(l.ShowOptions, c.expected.ShowOptions) << what;
        EXPECT_EQ(l.ShowAdvancedBox, c.expected.ShowAdvancedBox) << what;
    }
}

namespace {

// One message box as the form asked for it, copied so that a test can read it after the call has
// returned.
struct ShownBox {
    QString Text;
    QString Caption;
    TNoticeIcon Icon;
};

// Each test gets its own sandbox folder and an empty list of boxes.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook is static and so shared by all forms. It has to be set before a form is built,
        // since a refused configuration already reports its box during construction.
        TFormMain::MessageBoxHook = [this](const TNotice& n, const QString& caption) {
            Boxes.push_back({n.Text, caption, n.Icon});
        };
    }
    // The lambda holds this fixture's address, so it must not stay installed once the fixture is
    // gone.
    void TearDown() override { TFormMain::MessageBoxHook = nullptr; }
    // "{root}" stands for the sandbox folder, which is known only at run time. A second call
    // overwrites the first file, as the path is fixed.
    QString WriteConfig(QString xml) {
        xml.replace("{root}", Box.Root());
        const QString path = Box.Root() + "/exchange/Qel.config";
        testsupport::WriteFile(path, xml.toUtf8());
        return path;
    }
    // Builds the form as the command line would: the configuration path comes first and the extra
    // switches follow. The window is shown only when the configuration was accepted and asks for a
    // main display, so a refused form stays unshown but can still be asked for its exit code.
    std::unique_ptr<TFormMain> Open(const QString& xml, QStringList extra = {}) {
        auto form = std::make_unique<TFormMain>(QStringList{WriteConfig(xml)} + extra);
        if (!form->Collector().Refused() && form->Collector().MainDisplay()) form->show();
        return form;
    }
    // The height with the advanced part folded away; tests add Layout().Advanced when it is open.
    static int MinimumHeight(const TFormMain& form) { return form.Layout().Title + form.Layout().Base; }
    Sandbox Box;
    std::vector<ShownBox> Boxes;
};

} // namespace

TEST_F(MainWindow, OneModuleShowsNoComponentsAndNoAdvancedBox) {
    auto form = Open(R"(<Gathrel MainCaption="Collect logs" DisplayAboutMenu="0">
        <AdvancedOptions Visible="1" Checked="1"/>
        <Module Caption="Logs" Visible="1" Checked="1"><ContentSource Path="{root}/logs/*"/></Module>
        <TargetArchive Filename="%TMP%/Logs.zip" Read_Only="1"/></Gathrel>)");
    // Fatal, because the widget checks below mean nothing for a refused configuration.
    ASSERT_FALSE(form->Collector().Refused());
    EXPECT_EQ(form->windowTitle(), "Collect logs");
    EXPECT_EQ(form->ModuleBoxes.size(), 1u);
    EXPECT_TRUE(form->gbComponents->isHidden());
    // The configuration asks for the advanced box, but with a single module and no options it
    // would open onto nothing, so it stays hidden.
    EXPECT_TRUE(form->cbViewAdvOptions->isHidden());
    EXPECT_FALSE(form->MenuAbout->isVisible());
    EXPECT_FALSE(form->menuBar()->isHidden());
    // The field keeps the variable as written in the configuration; it is not replaced by a folder
    // for display. Read_Only then locks the field.
    EXPECT_EQ(form->edTargetFileName->text(), "%TMP%/Logs.zip");
    EXPECT_FALSE(form->edTargetFileName->isEnabled());
    EXPECT_EQ(form->Layout().Title, form->menuBar()->sizeHint().height() + 6);
    EXPECT_EQ(form->minimumHeight(), MinimumHeight(*form));
    // Both the minimum and the actual height are checked, since a window could allow the small
    // size and still open larger.
    EXPECT_EQ(form->height(), MinimumHeight(*form));
    EXPECT_EQ(form->PageControl1->currentWidget(), form->tsConfig);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(MainWindow, SeveralModulesFillTheComponentsGroupAndSizeTheWindow) {
    auto form = Open(R"(<Gathrel DisplayMainMenu="false">
        <AdvancedOptions Visible="1" Checked="1"/>
        <IncludeConfig Visible="1" Checked="1" Read_Only="1"/>
        <IncludeClipboard Visible="1"/>
        <DateRange Visible="1" Checked="1" Range="10"/>
        <Module Caption="Console logs" Visible="1" Checked="1"><ContentSource Path="{root}/a/*"/></Module>
        <Module Caption="Hidden" Visible="0" Checked="1"><ContentSource Path="{root}/b/*"/></Module>
        <Module Caption="Crash dumps" Visible="1" Read_Only="1"><ContentSource Path="{root}/c/*"/></Module>
        <Module Caption="Nothing to collect" Visible="1"><ContentSource Path=""/></Module>
        <TargetArchive Filename="{root}/Logs.zip"/></Gathrel>)");
    ASSERT_FALSE(form->Collector().Refused());
    // Four modules are configured and two get a box: "Hidden" has Visible="0", and "Nothing to
    // collect" has no source to read. Box numbers therefore need not match the order in the file.
    ASSERT_EQ(form->ModuleBoxes.size(), 2u);
    EXPECT_EQ(form->ModuleBoxes[0]->text(), "Console logs");
    EXPECT_TRUE(form->ModuleBoxes[0]->isChecked());
    EXPECT_TRUE(form->ModuleBoxes[0]->isEnabled());
    EXPECT_EQ(form->ModuleBoxes[1]->text(), "Crash dumps");
    EXPECT_FALSE(form->ModuleBoxes[1]->isEnabled());
    EXPECT_FALSE(form->gbComponents->isHidden());
    EXPECT_FALSE(form->gbOptions->isHidden());
    EXPECT_FALSE(form->pnlAdvanced->isHidden());
    EXPECT_TRUE(form->menuBar()->isHidden());

    // Two option rows and the date range (3): round(30 * 6) + 6 beats the components' 30 * 3.
    const TGathrelLayout& layout = form->Layout();
    EXPECT_EQ(layout.Title, 6);
    EXPECT_EQ(layout.OptionsHeight, qRound(layout.Scale * 180) + 6);
    EXPECT_EQ(layout.Advanced, layout.OptionsHeight);
    // Minimum height is Title + Base alone, so the open advanced part has to be added.
    EXPECT_EQ(form->minimumHeight(), MinimumHeight(*form) + layout.Advanced);
    EXPECT_EQ(form->height(), MinimumHeight(*form) + layout.Advanced);

    EXPECT_TRUE(form->cbIncCfg->isChecked());
    EXPECT_FALSE(form->cbIncCfg->isEnabled());
    // The configuration never mentions this option, and an option left out gets no row.
    EXPECT_TRUE(form->cbIncDsk->isHidden());
    // Range="10" counts back from today, so the period starts ten days ago and ends today.
    EXPECT_EQ(form->DateTimeStart->date(), QDate::currentDate().addDays(-10));
    EXPECT_EQ(form->DateTimeEnd->date(), QDate::currentDate());
    EXPECT_TRUE(form->DateTimeStart->isEnabled());
    // The box is ticked at first, so one click unticks it and must lock both dates together.
    form->cbIncDateRange->click();
    EXPECT_FALSE(form->DateTimeStart->isEnabled());
    EXPECT_FALSE(form->DateTimeEnd->isEnabled());

    // The operator's ticks reach the modules the run reads.
    form->ModuleBoxes[0]->click();
    EXPECT_FALSE(form->Collector().Modules()[0]->Checked);

    // Unticking folds the advanced part away. The window has to give back the height as well, not
    // just hide the panel.
    form->cbViewAdvOptions->click();
    EXPECT_TRUE(form->pnlAdvanced->isHidden());
    EXPECT_EQ(form->minimumHeight(), MinimumHeight(*form));
    EXPECT_EQ(form->height(), MinimumHeight(*form));
}

TEST_F(MainWindow, PasswordBoxNeedsAPassword) {
    // One text serves both forms: "%1" becomes either nothing or a Password attribute.
    const char* const xml = R"(<Gathrel %1><AdvancedOptions Visible="1"/>
        <IncludePassword Visible="1" Checked="1"/>
        <Module Visible="1"><ContentSource Path="a"/></Module><TargetArchive Filename="x.zip"/></Gathrel>)";
    auto without = Open(QString(xml).arg(""));
    // Checked="1" is overruled when there is no password to include: the box stays visible but is
    // unticked and locked.
    EXPECT_FALSE(without->cbIncPwd->isEnabled());
    EXPECT_FALSE(without->cbIncPwd->isChecked());
    EXPECT_FALSE(without->cbIncPwd->isHidden());
    // Both forms read the same configuration path, so the first is destroyed before the second is
    // built.
    without.reset();
    auto with = Open(QString(xml).arg(R"(Password="*")"));
    EXPECT_TRUE(with->cbIncPwd->isEnabled());
    EXPECT_TRUE(with->cbIncPwd->isChecked());
}

TEST_F(MainWindow, StartWithoutAComponentTickedShowsTheErrorAndWaits) {
    // The module is visible but has no Checked attribute, which leaves it unticked.
    auto form = Open(R"(<Gathrel MainCaption="Collector">
        <Module Visible="1"><ContentSource Path="a"/></Module><TargetArchive Filename="x.zip"/></Gathrel>)");
    form->btnStart->click();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "Please select at least one component to be archived");
    EXPECT_EQ(Boxes[0].Caption, "Collector");
    EXPECT_EQ(Boxes[0].Icon, niError);
    EXPECT_TRUE(form->btnStart->isEnabled());
    // The check comes before the archiver is made, so a refused start leaves nothing to undo and
    // the operator can tick a box and press Start again.
    EXPECT_EQ(form->Collector().Zipper(), nullptr);
}

TEST_F(MainWindow, ARefusalIsShownWithoutCaptionUnlessQuiet) {
    // The XML ends inside two open elements, so it cannot be parsed and no MainCaption is known
    // for the box.
    auto refused = Open("<Gathrel><Module>");
    EXPECT_EQ(refused->Collector().ExitCode(), 50005);
    ASSERT_EQ(Boxes.size(), 1u);
    // Only the fixed opening is compared; further text follows it after the line break.
    EXPECT_TRUE(Boxes[0].Text.startsWith("Unable to load config file, application will terminate.\n"));
    EXPECT_EQ(Boxes[0].Caption, "");
    auto quiet = Open("<Gathrel><Module>", {"/quiet"});
    EXPECT_EQ(quiet->Collector().ExitCode(), 50005);
    // Still one: the list keeps the box of the first form, and the quiet one added none.
    EXPECT_EQ(Boxes.size(), 1u);
}

TEST_F(MainWindow, TheLanguageComesFromTheCommandLine) {
    auto form =
        Open(R"(<Gathrel><Module><ContentSource Path="a"/></Module><TargetArchive Filename="x"/></Gathrel>)",
             {"/German"});
    EXPECT_EQ(form->LangDispatcher().ActiveLanguage(), 3);
    // No German table is installed: the texts fall back to English.
    EXPECT_EQ(form->btnStart->text(), "Start");
}

TEST_F(MainWindow, AnAutomaticRunEndsWithTheCompletionBoxAndClosesTheWindow) {
    Box.MakeFile("logs/a.log", "alpha");
    auto form = Open(R"(<Gathrel MainCaption="Collector" AutoStart="1" DisplayCompletionMsg="1">
        <Module Checked="1" Visible="1"><ContentSource Path="{root}/logs/*.log"/></Module>
        <TargetArchive Filename="{root}/Logs.zip"/></Gathrel>)");
    ASSERT_FALSE(form->Collector().Refused());
    // The window must already be on the progress page when this returns, while the collection
    // itself still needs the event loop below.
    form->Collector().EnterMessageLoop();
    EXPECT_EQ(form->PageControl1->currentWidget(), form->tsProgress);
    EXPECT_EQ(form->lblTgtFilename->text(), Box.Root() + "/Logs.zip");
    QEventLoop loop;
    // Set after the run has begun yet in time, because the close arrives through the loop. A close
    // before this line would leave the loop without an end.
    form->OnClose = [&] { loop.quit(); };
    loop.exec();
    EXPECT_EQ(form->Collector().ExitCode(), 50000);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, "File collection completed.");
    EXPECT_EQ(Boxes[0].Caption, "Collector");
    EXPECT_EQ(Boxes[0].Icon, niInformation);
    EXPECT_FALSE(form->isVisible());
    // The entry is named "a.log", without its "logs" folder.
    EXPECT_EQ(ZipEntries(Box.Root() + "/Logs.zip"), QStringList{"a.log"});
}
