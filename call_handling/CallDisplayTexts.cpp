#include "call_handling/CallDisplayTexts.h"

#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "session/calls/CallsServices.h"
#include "session/calls/CustomCallObject.h"
#include "session/environment/LocalEnvironment.h"
#include "settings/QelXMLConfig.h"

#include <utility>

TCallerTextFacts GP_CallerTextFactsOf(const TCustomCallObject& call) {
    TCallerTextFacts facts;
    facts.NameResolving = G_LocalEnvironment && G_LocalEnvironment->NameResolvingRight;
    facts.StripDigits = Qelcfg && Qelcfg->StripDigitProcessing;
    if (!call.PageForGroup.isEmpty())
        facts.PageGroupName = GP_Service<ICallsDownload>().PageGroupName(call.PageForGroup);
    return facts;
}

void GP_SetCallerDisplayTexts(TCustomCallObject& call, const TCallerTextFacts& facts) {
    const TCustomCallObject::TCTIInfo* party = call.GetRemotePartyInfo();
    call.NumberText = party ? party->Number : QString();
    // With digits stripped the number as dialled is kept once known: the far party's number may lack
    // the digits the operator dialled.
    if (!facts.StripDigits)
        call.DisplayNumber = call.NumberText;
    else if (call.DisplayNumber.isEmpty())
        call.DisplayNumber = facts.LastDialledNumber.isEmpty() ? call.NumberText : facts.LastDialledNumber;
    QString name;
    QString company;
    if (!facts.PageGroupName.isEmpty()) {
        name = facts.PageGroupName;
    } else if (facts.NameResolving && party) {
        party->GetContactField(0, name);
        party->GetContactField(1, company);
        // The company stands in for a missing name, on the first line.
        if (name.isEmpty()) std::swap(name, company);
    }
    call.NameText = name;
    call.CompanyText = company;
    call.CallTypeText = call.IsInternal() ? strCO_INTERNAL : strCO_EXTERNAL;
}

void GP_SetCallDisplayTexts(TCustomCallObject& call) {
    const TCallerTextFacts facts = GP_CallerTextFactsOf(call);
    if (!facts.NameResolving) call.CallForName.clear();
    GP_SetCallerDisplayTexts(call, facts);
    call.Marks.Displayed = true;
}
