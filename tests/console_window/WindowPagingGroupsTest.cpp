// The paging dialog of the window against ctsim: its group picker offers the page groups of the target's
// directory region (the operator's own when the region has none or the site says so), and the size the
// operator gives the dialog is the next one's.

#include "CtSimWindowFixture.h"
#include "support/TestScreens.h"

#include "call_handling/CallWindowMessages.h"
#include "call_handling/DialKeyDestination.h"
#include "dialogs/PagingForms.h"
#include "session/calls/PagingConfiguration.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/processing/DownloadedLists.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

using windowtest::kStepWaitMs;

// The demo with a second region, the Annexe, where Alice (2101) works; Farid (2102) has no region.
QJsonObject AnnexeScenario(const QString& password) {
    QJsonObject scenario = windowtest::QuietDemoScenario(password);
    QJsonObject configuration = scenario["configuration"].toObject();
    const auto append = [&](const char* kind, const QJsonObject& entry) {
        QJsonArray entries = configuration[kind].toArray();
        entries.append(entry);
        configuration[kind] = entries;
    };
    append("directoryRegion", QJsonObject{{"regionRef", "LOC000002"}, {"field2", "Annexe"}, {"field4", ""}});
    append("contactProperty", QJsonObject{{"propertyRef", "PRP000023"}, {"fieldName", "REGION_REF"}});
    append("contactItem", QJsonObject{{"itemRef", "{7C2E1063-0023-4C1B-9E3D-5E6F00001234}"},
                                      {"contactRef", windowtest::kDemoAliceRef},
                                      {"propertyRef", "PRP000023"},
                                      {"value", "LOC000002"}});
    scenario["configuration"] = configuration;
    return scenario;
}

class WindowPagingGroups : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        WindowAgainstServer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString password = QStringLiteral("Page-Pass-51e0b7");
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(AnnexeScenario(password), password, {}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
        ASSERT_TRUE(platform::pumpUntil(
            [] { return GP_Service<IContactSummaryLookup>().FindNumber("2102").has_value(); }, kStepWaitMs));
        // The operator's own group and one of the Annexe, as the download files them.
        TDownloadedLists& lists = FSession->Core()->DownloadWiring().DownloadedLists();
        TPageLocation* annexe = lists.PageLocations.Find("LOC000002");
        ASSERT_NE(annexe, nullptr);
        const auto add = [&](const char* reference, const char* name, TPageLocation* region) {
            auto* group = new TPageGroup;
            group->Reference = reference;
            group->Name = name;
            group->Location = region;
            lists.PageGroups.Add(group->Reference, group);
            if (region)
                region->LocationGroups->Add(group->Reference, group);
            else
                lists.OperatorPageGroups.Add(group->Reference, group);
        };
        add("PG000001", "Reception", nullptr);
        add("PG000002", "Annexe lobby", annexe);
        add("PG000003", "Annexe stores", annexe);
    }

    // Pages the number and opens the paging dialog's group picker: the groups it lists. The paging dialog
    // is resized to size when given, and its size when it opened is kept in opened.
    QStringList OfferedGroups(const QString& number, QSize resizeTo = {}, QSize* opened = nullptr) {
        QStringList offered;
        bool done = false;
        // The picker runs inside the paging dialog's click: a driver of its own answers it.
        const windowtest::TDriver pickerDriver([&] {
            auto* picker = dynamic_cast<TSelectPageGroupForm*>(QApplication::activeModalWidget());
            if (!picker) return;
            auto* list = picker->findChild<QListWidget*>("PageListView");
            for (int row = 0; row < list->count(); ++row)
                offered << list->item(row)->text();
            testsupport::SaveTestScreen(*picker, testsupport::BuildPath("test-screens"),
                                        "paging-groups-" + number);
            picker->reject();
        });
        const windowtest::TDriver driver([&] {
            auto* paging = dynamic_cast<TPagingForm*>(QApplication::activeModalWidget());
            if (!paging || done) return;
            done = true;
            if (opened) *opened = paging->size();
            EXPECT_EQ(paging->windowTitle(), "Paging Individual");
            paging->findChild<QPushButton*>("SelectGroupButton")->click();
            if (resizeTo.isValid()) paging->resize(resizeTo);
            paging->reject();
        });
        Panels().Post(
            std::make_unique<TCallWindowEvent>(TCallWindowMessage::PageAction, TCallKey{-1, 0, number}));
        EXPECT_TRUE(
            platform::pumpUntil([&] { return done && !QApplication::activeModalWidget(); }, kStepWaitMs));
        return offered;
    }
};

TEST_F(WindowPagingGroups, ThePickerOffersTheTargetsRegionalGroupsElseTheOperators) {
    EXPECT_EQ(OfferedGroups("2101"), QStringList({"Annexe lobby", "Annexe stores"})) << "Alice's region";
    // The download gives the operator "Floor 1" beside the group added here.
    EXPECT_EQ(OfferedGroups("2102"), QStringList({"Floor 1", "Reception"})) << "Farid has no region";
    Qelcfg->AlwaysUseOperatorPageGroups = true;
    EXPECT_EQ(OfferedGroups("2101"), QStringList({"Floor 1", "Reception"}))
        << "the site always uses the operator's";
    Qelcfg->AlwaysUseOperatorPageGroups = false;
}

TEST_F(WindowPagingGroups, TheSizeGivenToTheDialogIsTheNextOnes) {
    QSize first;
    OfferedGroups("2102", QSize(610, 530), &first);
    EXPECT_NE(first, QSize(610, 530));
    EXPECT_EQ(G_DBUserPreferences->PageWindow->Height(), 530);
    EXPECT_EQ(G_DBUserPreferences->PageWindow->Width(), 610);
    QSize second;
    OfferedGroups("2102", {}, &second);
    EXPECT_EQ(second, QSize(610, 530));
}

} // namespace
