/*
 * Recomputes the button states from the login, the operator's preferences and the filter data on
 * each call, and pushes them to the actions UI. It keeps no state of its own, so a change in one
 * of those inputs shows only after another call.
 */
#include "call_handling/FilterButtonStates.h"

#include "core/ExceptionHandling.h"
#include "core/ServiceRegistry.h"
#include "ct_client/BatchProcessing.h"
#include "session/environment/LocalEnvironment.h"
#include "session/ui/ActionsUI.h"
#include "session/ui/FormsUI.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelXMLConfig.h"

void GP_SetFilterButtonStates() {
    GP_CatchLogContinue("GP_SetFilterButtonStates", [] {
        IActionsUI* ui = GP_FindService<IActionsUI>();
        if (!ui) return;
        if (const IFormsUI* forms = GP_FindService<IFormsUI>(); forms && forms->IsShuttingDown()) return;
        const bool loggedIn = G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
        const TDBUserPreferences* prefs = G_DBUserPreferences.get();
        const bool filterReady = G_BatchProcessing && G_BatchProcessing->IsCallFilterDataReady();
        // True only when prefs is set, which lets the checked state below read DirShrink without a
        // null test of its own.
        const bool callFilter = prefs && prefs->GetToggleCallFilter() && loggedIn && filterReady;
        ui->SetActionEnabled(caINTToggleCallFilterAction, callFilter);
        ui->SetActionChecked(caINTToggleCallFilterAction, callFilter && prefs->DirShrink);
        // With the park view preference off, the action's visibility is left as it was, not
        // hidden.
        if (prefs && prefs->GetViewParkDevices())
            ui->SetActionVisible(caCallParkViewColleagueAction,
                                 loggedIn && !(Qelcfg && Qelcfg->GetOnlyShowCallRelatedParkDevices()));
        // The search filter keeps the enabled state its tab gives it (the in-memory full directory filters
        // too); it shows the operator's choice.
        ui->SetActionChecked(caINTToggleContactsAction,
                             ui->ActionEnabled(caINTToggleContactsAction) && prefs && prefs->IntFilterSearch);
    });
}
