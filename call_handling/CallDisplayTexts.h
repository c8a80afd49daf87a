#pragma once
// The caller's texts a call row shows, set on the call each time its row is added or refreshed: the far
// party's number as shown and as dialled, the two name lines (a known page group's name, or the far
// party's contact name and company while the operator may see resolved names), "Internal" or
// "External", and what the call is doing (status) and why (detail). The drawing styles paint the row
// from these texts; the accessibility details keep copies of them. Main thread.

#include <QString>

class TCustomCallObject;

// What the texts depend on besides the call.
struct TCallerTextFacts {
    bool NameResolving = false;
    // Numbers are dialled with digits stripped: a row keeps the number as the operator dialled it.
    bool StripDigits = false;
    QString LastDialledNumber;
    // The name of the call's page group, when that group is known.
    QString PageGroupName;
};

// The facts from the operator's rights, the all-users settings and the downloaded page groups.
TCallerTextFacts GP_CallerTextFactsOf(const TCustomCallObject& call);

// Sets the number shown and dialled, the name lines and the internal/external text.
void GP_SetCallerDisplayTexts(TCustomCallObject& call, const TCallerTextFacts& facts);

// What the status and detail texts depend on besides the call.
struct TCallStatusFacts {
    // The monitored extension the operator dialled last is in do-not-disturb.
    bool DialledInDND = false;
    // A conference controller shows the number of its own line, or the operator's extension.
    QString OwnNumber;
    // The monitored device that the call's instigation data names and that did not answer; empty for
    // none.
    QString NoReplyDevice;
};

TCallStatusFacts GP_CallStatusFactsOf(const TCustomCallObject& call);

// Sets the status and detail texts of an operator's or a queued call, and copies the row's texts into
// the call's accessibility details. A queued call gets only its detail and, for accessibility, "Ringing".
void GP_SetCallStatusTexts(TCustomCallObject& call, const TCallStatusFacts& facts);

// The texts of an operator's call or a queued call, whose row is about to be added or refreshed: the
// call's CallForName is cleared without the right to see resolved names, and the call is marked shown.
void GP_SetCallDisplayTexts(TCustomCallObject& call);
