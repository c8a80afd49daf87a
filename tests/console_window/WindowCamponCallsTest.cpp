// "Display My Camped On Calls" in the window: the operator's own camped-on calls come into the held calls
// and go again; a colleague's, a held call and a camped-on call that came back by itself are left alone.

#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/WindowParkPage.h"

#include "IdleWindowHandlers.h"
#include "core/StringConstants.h"
#include "session/calls/QueuesList.h"
#include "session/calls/ServiceQCall.h"

#include <QAction>

#include <gtest/gtest.h>

namespace {

TEST(WindowCamponCalls, TheOperatorsOwnCampedOnCallsComeAndGo) {
    const TStringConstantsForm messages(nullptr);
    TServiceQueueList serviceQueues;
    G_ServiceQueueList = &serviceQueues;
    const auto add = [&](int32_t id, const char* reason, const char* instigator) {
        auto* call = new TServiceQCall; // the list owns it
        call->CallID = id;
        call->CallReason = reason;
        call->InstigationData = instigator;
        serviceQueues.ServiceCalls.Insert(call);
        return call;
    };
    TServiceQCall* mine = add(801, "Campon", "CR1");
    TServiceQCall* colleagues = add(802, "Campon", "CR2");
    TServiceQCall* held = add(803, "Held", "CR1");
    TServiceQCall* cameBack = add(804, "Campon", "CR1");
    {
        TIdleWindowHandlers handlers;
        TConsoleWindow window(handlers);
        TCallPanels& panels = window.CallPanels();
        // The camped-on call that came back is shown already, not at the operator's asking.
        cameBack->Marks.Displayed = true;
        panels.CallEvents().Announce(crlCallProgress, 804, crmAdd);
        const auto rows = [&] {
            std::vector<int32_t> ids;
            for (int row = 0; row < panels.CallProgress().rowCount(); ++row)
                ids.push_back(panels.CallProgress().CallIDAt(row));
            std::sort(ids.begin(), ids.end());
            return ids;
        };

        GP_DisplayCamponCalls(true, "CR1", serviceQueues.ServiceCalls, panels);
        EXPECT_EQ(rows(), (std::vector<int32_t>{801, 804}));
        EXPECT_TRUE(mine->Marks.UserDisplayCampon);
        EXPECT_TRUE(mine->Marks.Displayed);
        EXPECT_FALSE(cameBack->Marks.UserDisplayCampon);
        EXPECT_EQ(mine->StatusText, strCAMPON_TEXT);
        // Asked twice, shown once.
        GP_DisplayCamponCalls(true, "CR1", serviceQueues.ServiceCalls, panels);
        EXPECT_EQ(rows(), (std::vector<int32_t>{801, 804}));

        GP_DisplayCamponCalls(false, "CR1", serviceQueues.ServiceCalls, panels);
        EXPECT_EQ(rows(), (std::vector<int32_t>{804}));
        EXPECT_FALSE(mine->Marks.UserDisplayCampon);
        EXPECT_FALSE(colleagues->Marks.Displayed);
        EXPECT_FALSE(held->Marks.Displayed);

        // Without a client reference (not logged in) nothing is anyone's.
        GP_DisplayCamponCalls(true, QString(), serviceQueues.ServiceCalls, panels);
        EXPECT_EQ(rows(), (std::vector<int32_t>{804}));

        // The action is a choice the menu shows ticked.
        QAction* action = window.Actions().Action("DisplayCamponCallsAction");
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isCheckable());
        EXPECT_EQ(action->text(), "Display My Camped On Calls");
        EXPECT_TRUE(window.Actions().Action("ViewDisplaySalutationAction")->isCheckable());
    }
    G_ServiceQueueList = nullptr;
}

} // namespace
