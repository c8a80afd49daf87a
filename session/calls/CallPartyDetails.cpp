// The parties of a call and the two sources of their names.

#include "core/LoggingFrontEnd.h"
#include "session/calls/CustomCallObject.h"
#include "settings/QelDefaultAppSettings.h"

namespace {

// The letters of the two sources, by index.
constexpr char kSourceLetters[2] = {'S', 'P'};

// Names seldom have blanks at either end: those are shared as they are, without trimming.
QString Trimmed(const QString& text) {
    if (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace())) return text;
    return text.trimmed();
}

} // namespace

using TCO = TCustomCallObject;

// IsEmpty is worked out after trimming, so a contact of blanks counts as empty, while a company
// without a name is enough to make it count as filled.
void TCO::TCustomContact::SetDetails(const QString& name, const QString& company) {
    Name = Trimmed(name);
    Company = Trimmed(company);
    IsEmpty = Name.isEmpty() && Company.isEmpty();
}

void TCO::TSystemContact::SetSystemDetails(const QString& name, const QString& company,
                                           const QString& contactID) {
    SetDetails(name, company);
    ContactID = Trimmed(contactID);
}

// A blank name and company leave the earlier details standing, contact id included, where the base
// class would overwrite them.
void TCO::TFWDSystemContact::SetSystemDetails(const QString& name, const QString& company,
                                              const QString& contactID) {
    if ((name + company).trimmed().isEmpty()) return;
    TSystemContact::SetSystemDetails(name, company, contactID);
}

// The order is kept by pointer and its values are read here at once, so the array must be
// initialised before the party is built and must outlive it.
TCO::TCTIInfo::TCTIInfo(TSystemContact* systemContact, const TPriorityOrder* priorityOrder)
    : SystemContact(systemContact) {
    IsEmpty = true;
    SetPriorityOrder(priorityOrder);
}

void TCO::TCTIInfo::SetDetails(const QString& number, const QString& name) {
    TPBXContact::SetDetails(name, QString());
    Number = ReturnNumericOnlyString(number);
}

// Both values are checked before anything is stored, so a throw leaves the old order in force.
// Index 0 is the system contact and 1 the party itself: {1, 0} puts the party's own name first.
void TCO::TCTIInfo::SetPriorityOrder(const TPriorityOrder* order) {
    for (const uint8_t value : *order)
        if (value > 1)
            throw EArgumentOutOfRangeException(QStringLiteral("TCTIInfo.UpdatePriority: Invalid priority"));
    PriorityOrder = order;
    TCustomContact* const byIndex[2] = {SystemContact, this};
    Sources[0] = byIndex[(*order)[0]];
    Sources[1] = byIndex[(*order)[1]];
}

// One source answers for the whole party, so name and company are not mixed: a system contact with
// just a company gives a blank name even if the party has one. Without a number the text stays
// empty.
void TCO::TCTIInfo::GetContactField(int32_t kind, QString& text) const {
    text.clear();
    if (Number.isEmpty()) return;
    const TCustomContact* source = nullptr;
    for (const TCustomContact* candidate : Sources)
        if (candidate && !candidate->IsEmpty) {
            source = candidate;
            break;
        }
    // With both sources empty the second one answers: its name and company are blank, but kind 2
    // still asks it for an id.
    if (!source) source = Sources[1];
    if (!source) return;
    switch (kind) {
    case 0:
        text = source->Name;
        break;
    case 1:
        text = source->Company;
        break;
    case 2:
        source->GetContactID(text);
        break;
    default:
        break;
    }
}

QString TCO::TCTIInfo::ToString() const {
    QString name, company, id;
    GetContactField(0, name);
    GetContactField(1, company);
    GetContactField(2, id);
    return "Number: " + Number + ", Name: " + name + ", Company: " + company + ", ContactID: " + id;
}

TCO::TCTIDetails::TCTIDetails(TSystemContact* systemContact, TFWDSystemContact* forwardContact)
    : FCLI(systemContact, &PriorityOrder), FOriginalCLI(systemContact, &PriorityOrder),
      FDDI(systemContact, &PriorityOrder), FOriginalDDI(systemContact, &PriorityOrder),
      FCallInstigation(forwardContact, &PriorityOrder) {}

void TCO::TCTIDetails::Update(const TAgentCallRecord& call) {
    CLI->SetDetails(call.CallCLI, call.CallCLIName);
    OriginalCLI->SetDetails(call.CallOriginal_CLI, call.CallOriginal_CLIName);
    DDI->SetDetails(call.CallDDI, call.CallDDIName);
    OriginalDDI->SetDetails(call.CallOriginal_DDI, call.CallOriginal_DDIName);
    CallInstigation->SetDetails(call.CallInstigation, call.CallInstigationName);
}

// The first letter decides, in either case: "phone" gives {1, 0}, and a letter other than P gives
// {0, 1}. Empty text changes nothing.
void TCO::TCTIDetails::SetPriorityOrder(const QString& text) {
    if (text.isEmpty()) return;
    const QChar letter = text[0].toUpper();
    if (letter == QLatin1Char(kSourceLetters[PriorityOrder[0]])) return;
    PriorityOrder = letter == QLatin1Char('P') ? TPriorityOrder{1, 0} : TPriorityOrder{0, 1};
    // Each party holds source pointers resolved from the order, so changing the array alone would
    // not reorder them.
    for (TCTIInfo* party : {CLI, OriginalCLI, DDI, OriginalDDI, CallInstigation})
        party->SetPriorityOrder(&PriorityOrder);
}

QString TCO::TCTIDetails::ToString() const {
    return "\"CLI->" + CLI->ToString() + "\",\"OriginalCLI->" + OriginalCLI->ToString() + "\"," + "\"DDI->" +
           DDI->ToString() + "\",\"OrignalDDI->" + OriginalDDI->ToString() + "\"," + "\"CallInstigation->" +
           CallInstigation->ToString() + "\"";
}
