#include "console_window/SelectedDisplayObject.h"

#include "call_handling/DialKeyDestination.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/CallPanels.h"
#include "console_window/ConsoleWindow.h"
#include "console_window/CrossTabSearchForm.h"
#include "console_window/DirectoryArea.h"
#include "console_window/WindowPresenceWarning.h"
#include "core/LoggingFrontEnd.h"
#include "core/ServiceRegistry.h"
#include "session/calls/CallsServices.h"
#include "session/calls/ExtensionDetails.h"
#include "session/calls/LocalCall.h"
#include "session/contacts/ContactRows.h"
#include "session/environment/LocalEnvironment.h"

#include <QWidget>

#include <optional>

namespace {

TSelectedDisplayObject FromList(const TDirectoryListView& list) {
    TSelectedDisplayObject selected;
    const int32_t row = list.SelectedRow();
    if (row < 0) return selected;
    selected.Contact = list.Model().ContactAt(row);
    if (!selected.Contact) return selected;
    // A number row is that number; a contact row its preferred one.
    selected.Row = list.Model().NumberAt(row);
    if (!selected.Row) selected.Row = selected.Contact->Phones().GetPreferredNumber();
    if (selected.Row) selected.Number = selected.Row->Number();
    return selected;
}

TSelectedDisplayObject FromCurrentCall(TConsoleWindow& window) {
    TSelectedDisplayObject selected;
    TExtensionDetails* extension = GP_Service<ICallsHost>().Extension();
    const int32_t callID = window.CallPanels().SelectedCurrentCallID();
    selected.Call = extension && callID >= 0 ? extension->FindCall(callID) : nullptr;
    if (!selected.Call) return selected;
    selected.Number = selected.Call->GetRemotePartyInfo()->Number.trimmed();
    const QString digits = ReturnNumericOnlyString(selected.Number);
    if (digits.isEmpty()) return selected;
    if (const std::optional<TContactSummary> found = GP_Service<IContactSummaryLookup>().FindNumber(digits))
        selected.Contact = found->Contact;
    if (selected.Contact) selected.Row = selected.Contact->Phones().FindByNumber(selected.Number);
    return selected;
}

} // namespace

TSelectedDisplayObject GP_SelectedDisplayObject(TConsoleWindow& window, TSelectedDisplaySource source) {
    if (!G_LocalEnvironment || !G_LocalEnvironment->LoggedIn()) return {};
    if (source != sdsCurrentCall) {
        TSelectedDisplayObject selected;
        QString number;
        if (GP_PresenceWindowChosenNumber(window, selected.Contact, selected.Row, number)) {
            // While the presence window is open the operator chooses in it: without a choice there, the
            // call in hand, never the directory's selection behind the window.
            if (!selected.Contact) return FromCurrentCall(window);
            selected.Number = selected.Row ? selected.Row->Number() : number;
            return selected;
        }
        TDirectoryArea& area = window.DirectoryArea();
        // The cross-tab window's list while it shows, else the active tab's.
        // The contact chosen in the active tab counts while its panel is hidden too, as the menus' states
        // take it: the operator chose it and may open it from the menus.
        if (const TDirectoryListView* list = area.ChosenList())
            if (selected = FromList(*list); selected.Contact) return selected;
    }
    return FromCurrentCall(window);
}
