/*
 * Reads one contact's presence through the selected client API and keeps the last values in the
 * entry. On the Unified Collaboration route Initialize only fetches the contact object, and the
 * values are read from it later, when a getter or UpdateStatus asks. On the Communicator route
 * Initialize reads the whole set at once, getters return what is stored, and UpdateStatus renews
 * the status and note. SetSipUri has to come first, because lookups go by the stored address. Work
 * on an entry runs under its recursive lock, and failures are logged and turned into default
 * values or an error code instead of reaching the caller.
 */
#include "presence_driver/PersonaEntry.h"

#include "presence_driver/Communicator.h"
#include "presence_driver/LCSLog.h"
#include "presence_driver/SkypeAutomation.h"

#include <utility>

namespace venlow {

namespace {

using TGuard = std::lock_guard<std::recursive_mutex>;

// Texts leave an entry as copies of their own: a copy sharing the entry's data would be released on the
// caller's thread while the entry's thread replaces the field.
QString OwnCopy(const QString& text) {
    // The constructor that takes a pointer and a length copies the characters, while returning the
    // parameter itself would only add a reference to the shared data.
    return QString(text.constData(), text.size());
}

// Compared with the Lync client's State(); with any other value GetContact gives up and reports
// LCS_USER_NOT_SIGNED_IN.
constexpr int32_t kSignedInState = 3;
// The same 178 that StatusToText shows as "User Custom String"; UpdateStatus then looks for the
// text in a second place if the note is empty.
constexpr int32_t kUserCustomString = 178;

// Presence properties of a Communicator contact, by index.
constexpr int kPropStatus = 0;
constexpr int kPropUserStatus = 1;
constexpr int kPropNote = 3;
constexpr int kPropCustomString = 4;
constexpr int kPropTooltip = 5;
constexpr int kPropCustomNote = 6;
constexpr int kPropCurrentCalendarState = 8;
constexpr int kPropNextCalendarState = 9;
constexpr int kPropNextCalendarStateTime = 10;

// Contact information types of a Unified Collaboration contact.
constexpr int32_t kInfoAvailability = 0;
constexpr int32_t kInfoDisplayName = 10;
constexpr int32_t kInfoNote = 20;
constexpr int32_t kInfoCustomString = 23;
constexpr int32_t kInfoCurrentCalendarState = 28;
constexpr int32_t kInfoNextCalendarState = 29;
constexpr int32_t kInfoNextCalendarStateTime = 30;

// One fresh read of the property array per element.
QVariant Property(IMessengerContactAdvanced& contact, int index) {
    // The client is asked for the whole array again on each call, so two calls in a row can see
    // two different moments of the contact.
    const QVariantList properties = contact.PresenceProperties();
    // Turns a short array into an exception that names the index. With 8 elements the valid
    // indexes are 0 to 7, so asking for the current calendar state at 8 throws, and Initialize
    // stops there with the texts it had already read still in place.
    if (index < 0 || index >= properties.size())
        throw EVariantError(QStringLiteral("Presence property %1 is missing").arg(index));
    return properties.at(index);
}

// Narrows to the low 32 bits and reads them as signed, so a property delivered as 4294967295 and
// one delivered as -1 both come out as -1.
int32_t PropertyNumber(IMessengerContactAdvanced& contact, int index) {
    return static_cast<int32_t>(Low32(VariantToInt64(Property(contact, index))));
}

int32_t InfoNumber(IUCContact& contact, int32_t type) {
    return static_cast<int32_t>(Low32(VariantToInt64(contact.GetContactInformation(type))));
}

// The pointer from Query ends with the statement, so the reference is good only while the caller
// keeps the contact object alive. Initialize does so with a local, UpdateStatus with FContact
// under the lock.
IUCContact& AsUCContact(const TClientObject& contact) {
    return Deref(Query<IUCContact>(contact), "contact");
}

IMessengerContact& AsMessengerContact(const TClientObject& contact) {
    return Deref(Query<IMessengerContact>(contact), "contact");
}

} // namespace

// Codes are matched whole, with no ranges: 18 is "Idle", but 17 and 19 are "Unknown". So is 0, the
// value of an entry whose status has not been read.
QString StatusToText(int32_t code) {
    try {
        switch (code) {
        case 1:
            return QStringLiteral("Offline");
        case 2:
            return QStringLiteral("Online");
        case 6:
            return QStringLiteral("Invisible");
        case 10:
            return QStringLiteral("Busy");
        case 14:
            return QStringLiteral("Be right back");
        case 18:
            return QStringLiteral("Idle");
        case 34:
            return QStringLiteral("Away");
        case 50:
            return QStringLiteral("On the phone");
        case 66:
            return QStringLiteral("Out to lunch");
        case 82:
            return QStringLiteral("In a Meeting");
        case 98:
            return QStringLiteral("Out of Office");
        case 114:
            return QStringLiteral("Do Not Distube");
        case 130:
            return QStringLiteral("In a Conference");
        case 146:
            return QStringLiteral("Allow Urgent Interruption Only");
        case 162:
            return QStringLiteral("Inactive");
        case 178:
            return QStringLiteral("User Custom String");
        default:
            return QStringLiteral("Unknown");
        }
    } catch (...) {
        // A failure gives an empty text, which a caller can tell from the "Unknown" of an unlisted
        // code.
        LogWith([] {
            return "\"Exception\",\"Communicator\",\"TCommunicator.StatusToText\",\"" +
                   CurrentExceptionMessage() + "\"";
        });
        return {};
    }
}

// Maps to the codes that StatusToText knows: 15500 becomes 34, shown as "Away". A value next to a
// listed one is not rounded, so 6500 gives 10 while 6501 gives 0. Both 5000 and 7500 give 162, so
// the client's value cannot be recovered from the result.
int32_t AvailabilityToStatus(uint32_t availability) {
    switch (availability) {
    case 3500:
        return 2;
    case 5000:
        return 162;
    case 6500:
        return 10;
    case 7500:
        return 162;
    case 9500:
        return 114;
    case 12500:
        return 18;
    case 15500:
        return 34;
    case 18500:
        return 1;
    default:
        return 0;
    }
}

// In the result 0 means no known state, so the client's own 0 has to become something else and is
// returned as 1. For example 3 gives 4, while 5 or -1 gives 0.
int32_t ConvertCalendarState(int32_t state) {
    switch (state) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 5;
    case 3:
        return 4;
    case 4:
        return 5;
    default:
        return 0;
    }
}

// Asks for the library-wide choice on every call, so existing entries follow when that choice
// changes. Any other choice, an empty one included, leads to the Communicator route.
bool TPersonaEntry::LyncPath() const {
    return SelectedAPI() == kUCCollaborationLib;
}

void TPersonaEntry::SetSipUri(const QString& address) {
    TGuard guard(FLock);
    try {
        FSipUri = address;
        // The contact held so far belongs to the previous address. Without this step FInitialized
        // could stay true and the getters would go on answering for the old contact. The lock is
        // recursive, so the nested call can take it again.
        Uninitialize();
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.SetSipUri");
    }
}

// Makes the next getter run Initialize again. The address stays, since Initialize needs it, and
// the values not cleared here are reset at the start of that run.
void TPersonaEntry::Uninitialize() {
    TGuard guard(FLock);
    try {
        FContact.reset();
        FInitialized = false;
        FStatus = 0;
        FFriendlyName.clear();
        FSigninName.clear();
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.Uninitialize");
    }
}

void TPersonaEntry::Refresh() {
    TGuard guard(FLock);
    try {
        // Runs whatever FInitialized says, whereas the getters call Initialize only while the flag
        // is false.
        Initialize();
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.Refresh");
    }
}

void TPersonaEntry::Initialize() {
    TGuard guard(FLock);
    // Marks the step reached and is logged if something throws: 220, for example, points at the
    // calendar reads or the user status after them.
    int debugCode = 101;
    try {
        FBlocked = false;
        // The address serves as the name until the client supplies one, so a contact that cannot
        // be reached is still shown by its address.
        FFriendlyName = FSipUri;
        FStatus = 0;
        debugCode = 110;
        FSigninName = FSipUri;
        FNotes.clear();
        FCustomString.clear();
        FTooltips.clear();
        // -1.0 stands for no known time and is also what the getter returns on failure. 0.0 would
        // not do, because as an OLE date it is a real day, 30 December 1899.
        FNextCalendarStateTime = -1.0;
        debugCode = 120;
        FUserStatus = 0;
        debugCode = 130;
        FCurrentCalendarState = 0;
        FNextCalendarState = 0;
        FErrorCode = 0;
        debugCode = 140;
        if (LyncPath()) {
            debugCode = 150;
            // Only the contact object is fetched on this route; the fields keep the defaults set
            // above until a getter or UpdateStatus reads them.
            if (GetContact()) {
                debugCode = 160;
                FInitialized = true;
            } else if (FErrorCode == 0) {
                // GetContact may already have stored a more exact reason, such as
                // LCS_USER_NOT_SIGNED_IN, and that must not be overwritten. The code was zeroed
                // above, so a value other than 0 comes from this run.
                FErrorCode = LCS_SINGLE_CONTACT_ERROR;
            }
            return;
        }
        const TClientObject contact = GetContact();
        if (!contact) {
            FErrorCode = LCS_SINGLE_CONTACT_ERROR;
            Log("\"PersonaEntry\",\"TPersonaEntry.Initialize\",\"Unable to retrieve messenger contact:" +
                FSipUri + "\"");
            return;
        }
        debugCode = 170;
        IMessengerContact& plain = AsMessengerContact(contact);
        FBlocked = plain.Blocked() != 0;
        FFriendlyName = plain.FriendlyName();
        FStatus = plain.Status();
        FSigninName = plain.SigninName();
        // Set before the advanced contact is tried, so the entry counts as usable with the basic
        // values even if that object is missing or one of the reads below throws.
        FInitialized = true;
        debugCode = 180;
        const std::shared_ptr<IMessengerContactAdvanced> advanced = GetAdvContact();
        // A missing advanced contact is not an error: the plain values stay and the texts and
        // calendar fields keep their defaults.
        if (!advanced) return;
        debugCode = 190;
        // From here on the advanced contact's values replace the plain ones just stored.
        FBlocked = advanced->Blocked() != 0;
        FFriendlyName = advanced->FriendlyName();
        debugCode = 200;
        FStatus = PropertyNumber(*advanced, kPropStatus);
        FSigninName = advanced->SigninName();
        debugCode = 210;
        // The first read that throws ends the sequence, and the fields after it keep the defaults
        // from the top. If the calendar time cannot be converted, for instance, the notes and both
        // calendar states are kept but FUserStatus remains 0.
        FNotes = VariantToText(Property(*advanced, kPropNote));
        FCustomString = VariantToText(Property(*advanced, kPropCustomString));
        FTooltips = VariantToText(Property(*advanced, kPropTooltip));
        debugCode = 220;
        FCurrentCalendarState = PropertyNumber(*advanced, kPropCurrentCalendarState);
        FNextCalendarState = PropertyNumber(*advanced, kPropNextCalendarState);
        FNextCalendarStateTime = VariantToOleDate(Property(*advanced, kPropNextCalendarStateTime));
        FUserStatus = PropertyNumber(*advanced, kPropUserStatus);
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.Initialize", debugCode);
    }
}

// Fetches the contact for the address and records the reason for some failures in FErrorCode. The
// Unified Collaboration route looks it up on every call, while the Communicator route reuses the
// object it holds as long as the client is signed in. Callers have to expect a null result.
TClientObject TPersonaEntry::GetContact() {
    TGuard guard(FLock);
    int debugCode = 1;
    try {
        if (LyncPath()) {
            debugCode = 150;
            const std::shared_ptr<IUCClient> client = TSkypeAutomation::LyncClient();
            // Checked before the lookup so that being signed out gets its own error code instead
            // of passing for a contact that cannot be found.
            if (Deref(client, "Lync client").State() != kSignedInState) {
                FErrorCode = LCS_USER_NOT_SIGNED_IN;
                return nullptr;
            }
            const auto manager = Query<IUCContactManager>(client->ContactManager());
            if (!manager) return nullptr;
            debugCode = 160;
            FContact = manager->GetContactByUri(FSipUri);
            debugCode = 170;
            return FContact;
        }
        debugCode = 180;
        TCommunicator* communicator = TCommunicator::Instance();
        debugCode = 190;
        if (communicator == nullptr) {
            Log("\"PersonaEntry\",\"TPersonaEntry.GetContact\",\"Unable to retrieve communicator "
                "object\",\"" +
                FSipUri + "\"");
            return nullptr;
        }
        debugCode = 200;
        // A held object is trusted only during a signed-in session; while signed out, each call
        // looks the contact up again.
        if (!FContact || !communicator->SignedIn()) FContact = communicator->FindContact(FSipUri);
        return FContact;
    } catch (...) {
        // When a getter made the call on an entry that was already initialised, clearing the flag
        // sends the next call through Initialize again.
        FInitialized = false;
        FErrorCode = LCS_SINGLE_CONTACT_ERROR;
        LogWith([&] {
            return "\"Exception\",\"PersonaEntry\",\"TPersonaEntry.GetContact\",\"" +
                   CurrentExceptionClassName() + "\",\"" + CurrentExceptionMessage() +
                   "\", DebugCode: " + QString::number(debugCode) + ", " + FSipUri;
        });
        return FContact;
    }
}

// Follows the same reuse rule as GetContact but leaves FErrorCode and FInitialized alone, because
// null is an ordinary answer here: Initialize and UpdateStatus then make do with the plain
// contact.
std::shared_ptr<IMessengerContactAdvanced> TPersonaEntry::GetAdvContact() {
    TGuard guard(FLock);
    try {
        TCommunicator* communicator = TCommunicator::Instance();
        if (communicator == nullptr) {
            Log(QStringLiteral("\"PersonaEntry\",\"TPersonaEntry.GetAdvContact\",\"Unable to retrieve "
                               "communicator object\""));
            return nullptr;
        }
        if (!FAdvContact || !communicator->SignedIn()) FAdvContact = communicator->FindContactAdv(FSipUri);
        return FAdvContact;
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.GetAdvContact");
        return nullptr;
    }
}

// Rereads only the status and the note; names, calendar values and the custom string stay as they
// are. Nothing is returned, so the outcome has to be picked up through StatusFields.
void TPersonaEntry::UpdateStatus() {
    TGuard guard(FLock);
    try {
        if (!FInitialized) Initialize();
        // Initialize swallows its own exceptions, so the flag is the only sign that it failed.
        if (!FInitialized) return;
        // Cleared before the read, so that a failure below leaves 0 and not a status from an
        // earlier moment.
        FStatus = 0;
        if (LyncPath()) {
            if (!FContact) return;
            IUCContact& contact = AsUCContact(FContact);
            const uint32_t raw = Low32(VariantToInt64(contact.GetContactInformation(kInfoAvailability)));
            // A raw value of 9500 is stored as 114, and a value outside the table as 0.
            FStatus = AvailabilityToStatus(raw);
            if (LogEnabled())
                Log("Skype SipUri: " + FSipUri + ", Raw Avail: " + QString::number(raw) +
                    ", Status: " + QString::number(static_cast<uint32_t>(FStatus)));
            try {
                // Has a try of its own so that an unreadable note does not cost the status already
                // stored.
                FNotes = VariantToText(contact.GetContactInformation(kInfoNote));
            } catch (...) {
                FNotes.clear();
            }
            return;
        }
        const std::shared_ptr<IMessengerContactAdvanced> advanced = GetAdvContact();
        if (advanced) {
            FStatus = PropertyNumber(*advanced, kPropStatus);
            try {
                // A failed read here leaves the note from the last update in place.
                FNotes = VariantToText(Property(*advanced, kPropNote));
            } catch (...) {
            }
            // The custom note is a second source for the text and is read only in this one case:
            // status 178 with an empty note. Status 178 with a note, or status 10 without one,
            // leaves it alone.
            if (FStatus == kUserCustomString && FNotes.isEmpty()) {
                try {
                    FNotes = VariantToText(Property(*advanced, kPropCustomNote));
                } catch (...) {
                }
            }
        } else {
            // The plain contact supplies a status only, so the old note is dropped: it would no
            // longer belong to the status beside it.
            FStatus = AsMessengerContact(FContact).Status();
            FNotes.clear();
        }
        if (LogEnabled()) Log("Lync Status, SipUri: " + FSipUri + ", Status: " + QString::number(FStatus));
    } catch (...) {
        // Keeps an old note from being reported next to a status that could not be renewed.
        FNotes.clear();
        LogWith([&] {
            return "\"Exception\",\"PersonaEntry.UpdateStatus: " + CurrentExceptionClassName() + "=" +
                   CurrentExceptionMessage() + ", " + FSipUri;
        });
        // Tell a client that is not signed in from one that cannot be read at all.
        try {
            const int32_t state = Deref(TSkypeAutomation::LyncClient(), "Lync client").State();
            if (state != kSignedInState) {
                // FInitialized is left alone here: the client did answer, so a later update can
                // try again without a full Initialize.
                FErrorCode = LCS_USER_NOT_SIGNED_IN;
                LogWith([state] {
                    return "\"PersonaEntry\",\"Unable to get contact status, not signed in. Current state: " +
                           QString::number(state) + "\"";
                });
            }
        } catch (...) {
            // The client's state could not be read either, so the entry is marked for a new
            // Initialize, which also sets the error code back to 0.
            FErrorCode = LCS_GENERAL_ERROR;
            FInitialized = false;
            LogWith([&] {
                return "\"Exception\",\"PersonaEntry\",\"UpdateStatus: " + CurrentExceptionClassName() + "=" +
                       CurrentExceptionMessage() + ", " + FSipUri;
            });
        }
    }
}

// On the Unified Collaboration route the name is read again on each call. Without a contact the
// stored name is returned, which is the address after a fresh Initialize; with a contact whose
// name cannot be read, the result is empty.
QString TPersonaEntry::GetFriendlyName() {
    TGuard guard(FLock);
    int debugCode = 100;
    try {
        if (!FInitialized) Initialize();
        if (LyncPath()) {
            debugCode = 110;
            const TClientObject contact = GetContact();
            debugCode = 120;
            if (contact) {
                debugCode = 130;
                try {
                    FFriendlyName =
                        VariantToText(AsUCContact(contact).GetContactInformation(kInfoDisplayName));
                } catch (...) {
                    FFriendlyName.clear();
                }
            }
        }
        debugCode = 140;
        return OwnCopy(FFriendlyName);
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.GetFriendlyName", debugCode);
        return {};
    }
}

// Works like GetFriendlyName, except that without a contact the stored text is empty after a fresh
// Initialize.
QString TPersonaEntry::GetCustomString() {
    TGuard guard(FLock);
    int debugCode = 110;
    try {
        if (!FInitialized) Initialize();
        if (LyncPath()) {
            debugCode = 120;
            const TClientObject contact = GetContact();
            debugCode = 130;
            if (contact) {
                debugCode = 140;
                try {
                    FCustomString =
                        VariantToText(AsUCContact(contact).GetContactInformation(kInfoCustomString));
                } catch (...) {
                    FCustomString.clear();
                }
            }
        }
        debugCode = 150;
        return OwnCopy(FCustomString);
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.GetCustomString", debugCode);
        return {};
    }
}

int32_t TPersonaEntry::GetCurrentCalendarState() {
    TGuard guard(FLock);
    int debugCode = 110;
    try {
        if (!FInitialized) Initialize();
        if (LyncPath()) {
            debugCode = 120;
            const TClientObject contact = GetContact();
            if (contact) {
                debugCode = 130;
                const int32_t state = InfoNumber(AsUCContact(contact), kInfoCurrentCalendarState);
                debugCode = 140;
                // Conversion happens only on this route; Initialize stores the number from the
                // property array as it comes. A client state of 1 is kept and returned as 2.
                FCurrentCalendarState = ConvertCalendarState(state);
            }
        }
        debugCode = 150;
        return FCurrentCalendarState;
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.GetCurrentCalendarState", debugCode);
        return 0;
    }
}

int32_t TPersonaEntry::GetNextCalendarState() {
    TGuard guard(FLock);
    int debugCode = 110;
    try {
        if (!FInitialized) Initialize();
        if (LyncPath()) {
            debugCode = 120;
            const TClientObject contact = GetContact();
            if (contact) {
                debugCode = 130;
                // If this read throws, the outer handler returns 0 while FNextCalendarState keeps
                // its earlier value.
                const int32_t state = InfoNumber(AsUCContact(contact), kInfoNextCalendarState);
                debugCode = 140;
                FNextCalendarState = ConvertCalendarState(state);
            }
        }
        debugCode = 150;
        return FNextCalendarState;
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.GetNextCalendarState", debugCode);
        return 0;
    }
}

double TPersonaEntry::GetNextCalendarStateTime() {
    TGuard guard(FLock);
    int debugCode = 100;
    try {
        if (!FInitialized) Initialize();
        if (LyncPath()) {
            debugCode = 120;
            const TClientObject contact = GetContact();
            if (contact) {
                debugCode = 130;
                const double time =
                    VariantToOleDate(AsUCContact(contact).GetContactInformation(kInfoNextCalendarStateTime));
                debugCode = 140;
                FNextCalendarStateTime = time;
            }
        }
        debugCode = 150;
        // The time is an OLE date, days since 30 December 1899 with the time of day as the
        // fraction: 2.5 is noon on 1 January 1900. Callers have to test for -1.0 before converting
        // it.
        return FNextCalendarStateTime;
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.GetNextCalendarStateTime", debugCode);
        return -1.0;
    }
}

// Has no branch for the Unified Collaboration route: only the advanced contact read in Initialize
// fills the field, so the result there is 0.
int32_t TPersonaEntry::GetUserStatus() {
    TGuard guard(FLock);
    try {
        if (!FInitialized) Initialize();
        return FUserStatus;
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.GetUserStatus");
        return 0;
    }
}

// Filled by Initialize from the advanced contact alone, so the text is empty on the Unified
// Collaboration route.
QString TPersonaEntry::GetTooltips() {
    TGuard guard(FLock);
    try {
        if (!FInitialized) Initialize();
        return OwnCopy(FTooltips);
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.GetTooltips");
        return {};
    }
}

QString TPersonaEntry::GetStatusText() {
    TGuard guard(FLock);
    try {
        if (!FInitialized) Initialize();
        // Uses the stored status without asking the client. On the Unified Collaboration route
        // Initialize leaves it at 0, so the text is "Unknown" until UpdateStatus has run.
        return StatusToText(FStatus);
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.GetStatusText");
        return {};
    }
}

int32_t TPersonaEntry::StartIM() {
    TGuard guard(FLock);
    // -3 covers a missing contact, an empty address and any exception, since nothing below changes
    // it before a call has succeeded.
    int32_t result = -3;
    int debugCode = 110;
    try {
        if (!FInitialized) Initialize();
        debugCode = 120;
        if (!FContact || FSipUri.isEmpty()) {
            if (!FContact)
                Log(QStringLiteral("\"PersonaEntry\",\"TPersonaEntry.StartIM\",\"No contact available\""));
            return result;
        }
        if (LyncPath()) {
            debugCode = 130;
            // The conversation takes the address with its scheme; the cache keeps it without.
            const QStringList participants{QStringLiteral("sip:") + FSipUri};
            debugCode = 210;
            // A null conversation leaves the -3 in place; on this route only an opened
            // conversation gives 0.
            if (TSkypeAutomation::StartConversation(participants)) result = 0;
            debugCode = 220;
        } else {
            TCommunicator* communicator = TCommunicator::Instance();
            if (communicator == nullptr)
                throw ENilReference(QStringLiteral("Access violation: no communicator"));
            // On this route the communicator's own return value is passed on unchanged.
            result = communicator->StartIM(Query<IMessengerContact>(FContact));
        }
    } catch (...) {
        LogCaughtException("PersonaEntry", "TPersonaEntry.StartIM", debugCode);
    }
    return result;
}

int32_t TPersonaEntry::AddToContactList() {
    TGuard guard(FLock);
    int32_t result = -3;
    try {
        if (!FInitialized) Initialize();
        // Contact lists are changed through the Communicator API only. The test is for that name,
        // not for the absence of the other, so an empty choice also ends here with -3 and no log
        // line.
        if (SelectedAPI() != kCommunicatorAPI) return result;
        if (!FContact || FSipUri.isEmpty()) {
            Log(QStringLiteral(
                "\"PersonaEntry\",\"TPersonaEntry.AddToContactList\",\"No contact available\""));
            return result;
        }
        TCommunicator* communicator = TCommunicator::Instance();
        if (communicator == nullptr) throw ENilReference(QStringLiteral("Access violation: no communicator"));
        // Adding goes by address, while RemoveFromContactList hands over the contact object; that
        // is why only this method checks the address for being empty.
        result = communicator->AddToContacts(FSipUri);
    } catch (...) {
        result = -3;
        LogCaughtException("PersonaEntry", "TPersonaEntry.AddToContactList");
    }
    return result;
}

int32_t TPersonaEntry::RemoveFromContactList() {
    TGuard guard(FLock);
    int32_t result = -3;
    try {
        if (!FInitialized) Initialize();
        if (SelectedAPI() != kCommunicatorAPI) return result;
        if (!FContact) {
            Log(QStringLiteral(
                "\"PersonaEntry\",\"TPersonaEntry.RemoveFromContactList\",\"No contact available\""));
            return result;
        }
        TCommunicator* communicator = TCommunicator::Instance();
        if (communicator == nullptr) throw ENilReference(QStringLiteral("Access violation: no communicator"));
        result = communicator->RemoveFromContacts(Query<IMessengerContact>(FContact));
    } catch (...) {
        result = -3;
        LogCaughtException("PersonaEntry", "TPersonaEntry.RemoveFromContactList");
    }
    return result;
}

// Copies the three fields under one lock, so they belong together and no update on another thread
// can fall between them.
TPersonaEntry::TStatusFields TPersonaEntry::StatusFields() const {
    TGuard guard(FLock);
    return {FErrorCode, FStatus, OwnCopy(FNotes)};
}

bool TPersonaEntry::Initialized() const {
    // Waits if another thread is in the middle of Initialize, so the flag is not seen half-way
    // through a run.
    TGuard guard(FLock);
    return FInitialized;
}

} // namespace venlow
