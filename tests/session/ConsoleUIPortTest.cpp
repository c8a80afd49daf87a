// The console UI port in its parts: registering the whole port registers each part and withdrawing it
// withdraws them all; the names declared once read back as the window's object names; and the calls that
// still pass a name or a number reach the same window method as the named form.

#include "support/RecordingConsoleUI.h"

#include "session/ui/ConsoleUI.h"

#include <gtest/gtest.h>

#include <set>

namespace sessiontest {
namespace {

// Every part found in the registry, as the object that implements it (nullptr where none is registered).
std::vector<const void*> RegisteredParts() {
    return {dynamic_cast<const void*>(GP_FindService<ICallsUI>()),
            dynamic_cast<const void*>(GP_FindService<IStatusUI>()),
            dynamic_cast<const void*>(GP_FindService<IActionsUI>()),
            dynamic_cast<const void*>(GP_FindService<IDirectoryUI>()),
            dynamic_cast<const void*>(GP_FindService<IFormsUI>()),
            dynamic_cast<const void*>(GP_FindService<IPresenceUI>())};
}

TEST(ConsoleUIPort, TheWholePortRegistersAndWithdrawsEveryPart) {
    const std::vector<const void*> none(6, nullptr);
    ASSERT_EQ(RegisteredParts(), none);
    {
        RecordingConsoleUI ui;
        EXPECT_EQ(RegisteredParts(), std::vector<const void*>(6, &ui));
    }
    EXPECT_EQ(RegisteredParts(), none);
    // Without a window the parts answer "nothing there": no visible action, no open form, a cancelled
    // dialog, no server toast.
    EXPECT_FALSE(GP_Service<IActionsUI>().ActionVisible(caFileLogoutAction));
    EXPECT_EQ(GP_Service<IActionsUI>().DockPanelButtons(dpSpeedDialPanel), dpbNone);
    EXPECT_FALSE(GP_Service<IFormsUI>().FormVisible(cfStatusForm));
    EXPECT_EQ(GP_Service<IFormsUI>().MessageDialog("Sure?", mtConfirmation, 0x3), 2);
    EXPECT_EQ(GP_Service<IStatusUI>().ServerToastType(), ttServerNone);
}

// Each list reads back name by name; its names are distinct, and only an exact name is one of them.
template <class E>
void ExpectRoundTrip(int32_t count, QString (*nameOf)(E), std::optional<E> (*valueOf)(const QString&)) {
    std::set<QString> names;
    for (int32_t i = 0; i < count; ++i) {
        const E value = static_cast<E>(i);
        const QString name = nameOf(value);
        ASSERT_FALSE(name.isEmpty()) << i;
        EXPECT_EQ(valueOf(name), value) << name.toStdString();
        EXPECT_FALSE(valueOf(name.toLower()).has_value()) << name.toStdString();
        EXPECT_FALSE(valueOf(name + QLatin1Char(' ')).has_value()) << name.toStdString();
        names.insert(name);
    }
    EXPECT_EQ(names.size(), size_t(count));
    EXPECT_TRUE(nameOf(static_cast<E>(count)).isEmpty());
    EXPECT_FALSE(valueOf(QString()).has_value());
}

TEST(ConsoleUIPort, NamesAreTheWindowsObjectNames) {
    ExpectRoundTrip(ConsoleActionCount, &ConsoleActionName, &ConsoleActionOf);
    ExpectRoundTrip(ConsoleComponentCount, &ConsoleComponentName, &ConsoleComponentOf);
    ExpectRoundTrip(DockPanelCount, &DockPanelName, &DockPanelOf);
    ExpectRoundTrip(ConsoleFormCount, &ConsoleFormName, &ConsoleFormOf);
    ExpectRoundTrip(ConsoleListCount, &ConsoleListName, &ConsoleListOf);
    EXPECT_EQ(ConsoleActionCount, 84);
    EXPECT_EQ(ConsoleActionName(caAutoGreetAction), "AutoGreetAction");
    EXPECT_EQ(ConsoleActionName(caViewSpeedDialAction), "ViewSpeedDialAction");
    EXPECT_EQ(ConsoleActionName(caINTToggleCallFilterAction), "INTToggleCallFilterAction");
    EXPECT_EQ(ConsoleComponentName(ccPersonalDirectoryGroup1), "PersonalDirectoryGroup1");
    EXPECT_EQ(DockPanelName(dpPanelDirectories), "PanelDirectories");
    EXPECT_EQ(ConsoleFormName(cfMACAddressDetailsForm), "MACAddressDetailsForm");
    // One window object, named in two lists.
    EXPECT_EQ(ConsoleComponentName(ccLinesTabSet), ConsoleListName(clLinesTabSet));
}

// A call by number and the same call by value are one call of the window.
TEST(ConsoleUIPort, CallsByNumberReachTheNamedMethod) {
    RecordingConsoleUI ui;
    IConsoleUI& port = ui;
    port.SetStatusPanelText(2, QStringLiteral("Downloading Data"));
    port.SetStatusPanelText(spDownload, QStringLiteral("Downloading Data"));
    port.PostToMainWindow(uint32_t{1043}, 7, 0);
    port.PostToMainWindow(TMainWindowMessage::RecordCall, 7, 0);
    port.AutoMsgBox(QStringLiteral("Reconnect?"), 0x24, 4, QString());
    port.AutoMsgBox(QStringLiteral("Reconnect?"), 0x24, mbkReconnectPublisher, QString());
    ui.Forms = {QStringLiteral("StatusForm")};
    EXPECT_TRUE(port.FormVisible(cfStatusForm));
    port.CloseForm(cfStatusForm);
    EXPECT_TRUE(ui.Forms.isEmpty());

    EXPECT_EQ(ui.Calls(),
              QStringList({"SetStatusPanelText(2,Downloading Data)", "SetStatusPanelText(2,Downloading Data)",
                           "PostToMainWindow(1043,7,0)", "PostToMainWindow(1043,7,0)",
                           "AutoMsgBox(Reconnect?,36,4,)", "AutoMsgBox(Reconnect?,36,4,)",
                           "FormVisible(StatusForm)", "CloseForm(StatusForm)"}));
}

} // namespace
} // namespace sessiontest
