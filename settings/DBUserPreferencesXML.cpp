// The preference store's number priorities, and its loading from and saving to the server-stored
// preferences document.

#include "settings/DBUserPreferences.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "settings/DBUserPreferencesParts.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SessionEnvironment.h"

#include <algorithm>

using dbuserprefs::HasName;
using dbuserprefs::SplitCommaText;
using dbuserprefs::Trace;

namespace {

// Finds the value of the first item whose name matches in any case. Asked for TITLE, the item
// "Title=Last Name" has its sign at index 5 and gives "Last Name". Only the first equals sign
// divides, so a value may contain more of them. A bare name and a missing name both give an empty
// text; HasName tells whether the name is there.
QString ValueOfName(const QStringList& pairs, const QString& name) {
    for (const QString& pair : pairs) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals >= 0 && pair.left(equals).compare(name, Qt::CaseInsensitive) == 0)
            return pair.mid(equals + 1);
    }
    return QString();
}

} // namespace

using namespace userprefsdefaults;

// Number priorities

template <size_t N>
void TDBUserPreferences::RetrieveNumberPriority(std::array<uint8_t, N>& target, TXMLNumberPriorityType* list,
                                                const uint8_t (&defaults)[N]) {
    // The list is taken whole or not at all: it needs exactly N codes, each from 1 to 7. They are
    // gathered in a separate array so that target stays untouched until the last one has passed.
    bool valid = list->Count() == static_cast<int>(N);
    std::array<uint8_t, N> codes{};
    for (size_t i = 0; valid && i < N; ++i) {
        try {
            const int32_t code = list->DeviceType(static_cast<int>(i));
            valid = code >= 1 && code <= 7;
            // The cast runs for a bad code too, but does no harm: 300 would be stored as 44, yet
            // valid is already false, so the array is thrown away.
            codes[i] = static_cast<uint8_t>(code);
        } catch (const EConvertError&) {
            // A code that is not a number makes the list invalid like any other bad code.
            valid = false;
        }
    }
    if (valid) {
        target = codes;
        return;
    }
    // The defaults go into the document's list as well as into target, so that both agree after a
    // bad list. This routine does not itself raise Modified, unlike ApplyNumberPriority.
    list->Clear();
    for (size_t i = 0; i < N; ++i) {
        target[i] = defaults[i];
        list->Add(defaults[i]);
    }
}

template <size_t N>
void TDBUserPreferences::ApplyNumberPriority(std::array<uint8_t, N>& target, const QStringList& items,
                                             const uint8_t (&defaults)[N], TXMLNumberPriorityType* list) {
    // Takes a new order given as captions and changes target in place. A wrong number of items
    // goes straight to the defaults, without looking at any caption.
    bool changed = false;
    bool useDefaults = items.size() != static_cast<qsizetype>(N);
    for (size_t i = 0; !useDefaults && i < N; ++i) {
        const uint8_t code = NumberTypeOfCaption(items[static_cast<qsizetype>(i)]);
        // Zero means that the caption names no number type. Codes before it may already be in
        // target, which is harmless because the defaults then overwrite the whole array.
        if (code == 0) {
            useDefaults = true;
            break;
        }
        if (target[i] != code) {
            target[i] = code;
            changed = true;
        }
    }
    if (useDefaults) {
        // Compared before the copy, while target still holds the old order. If it already equals
        // the defaults and no code was replaced, changed stays false and nothing needs saving.
        const bool equalsDefaults = std::equal(target.begin(), target.end(), std::begin(defaults));
        if (changed || !equalsDefaults) changed = true;
        std::copy(std::begin(defaults), std::end(defaults), target.begin());
    }
    // Handing in the order that is already set ends here, so it neither raises Modified nor
    // rewrites the document's list.
    if (!changed) return;
    Modified = true;
    // Add appends, so the old codes must go first. The list is then rebuilt in priority order.
    list->Clear();
    for (uint8_t code : target)
        list->Add(code);
}

// The document's list is changed along with the field, so the two stay in step between saves.
// Errors are logged and not passed to the caller.
void TDBUserPreferences::UpdateIntNumberPriority(const QStringList& captions) {
    try {
        ApplyNumberPriority(InternalNumberPriority, captions, kDefaultInternalNumberPriority,
                            XMLPreferences->Root()->InternalNumberPriority());
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.UpdateIntNumberPriority"));
    }
}

// The same steps as for the internal numbers, with the external defaults and the external list of
// the document.
void TDBUserPreferences::UpdateExtNumberPriority(const QStringList& captions) {
    try {
        ApplyNumberPriority(ExternalNumberPriority, captions, kDefaultExternalNumberPriority,
                            XMLPreferences->Root()->ExternalNumberPriority());
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.UpdateExtNumberPriority"));
    }
}

// Loading

void TDBUserPreferences::LoadPreferences(const TICDUserPreferencesDetails* record) {
    // A null record leaves all current values as they are. Otherwise the call below captures only
    // the pointer, so the record must stay alive until the main thread has run it.
    if (!record) return;
    // The main thread reads these fields without a lock: replace them there.
    platform::Synchronize([this, record] { LoadPreferencesOnMainThread(*record); });
}

// The order matters: the record is assigned, the document is built from it, and only then are the
// fields read from its root.
void TDBUserPreferences::LoadPreferencesOnMainThread(const TICDUserPreferencesDetails& record) {
    try {
        Trace(QStringLiteral("LoadPreferences"), QStringLiteral("Loading data from XML"));
        // Set before the reading starts, so it stays true even if a later step throws and only
        // part of the fields was taken.
        PrefsLoaded = true;
        XMLPreferences->AssignRecord(record);
        XMLPreferences->InitialiseXML();
        XML_READ_FIELDS(USERPREFS_FIELDS, XMLPreferences->Root());
        // Cleared once everything is read, so that loaded values do not count as changes to save.
        // If the reading throws, this line is skipped.
        Modified = false;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.LoadPreferences"));
    }
}

// The active layout is taken over only when the layout list has none yet, so a layout already
// chosen is kept. One zero in ResH or ResV is enough to set both numbers from the primary screen,
// so that width and height belong to the same screen.
void TDBUserPreferences::TakeLayoutAndScreenSize(TXMLUserPreferencesType*) {
    if (LayoutList->UserLastActiveLayout.isEmpty()) LayoutList->UserLastActiveLayout = DBLastActiveLayout;
    if (ResH == 0 || ResV == 0) {
        const QSize screen = GP_Service<IPreferenceScreen>().PrimaryScreenSize();
        SetIntValue(5, screen.width());
        SetIntValue(6, screen.height());
    }
}

// The old value is needed for the comparison, so the field is assigned last. The font refresh is
// asked for only when the switch differs.
void TDBUserPreferences::ReadShowCallRoutingTag(TXMLUserPreferencesType* root) {
    const bool routingTag = root->ShowCallRoutingTag();
    if (routingTag != ShowCallRoutingTag) GP_Service<IPreferenceWindow>().ForceFontRefresh();
    ShowCallRoutingTag = routingTag;
}

// The two arrays are parallel: index 1 pairs ForcedDeliveryCalls with its own element. Their order
// must stay the same, or one call kind would take the settings of another.
void TDBUserPreferences::ReadAutoConnect(TXMLUserPreferencesType* root) {
    TXMLAutoConnectType* connect = root->AutoConnect();
    TDBAutoConnectOption* options[] = {&AutoConnectSettings->DirectCalls,
                                       &AutoConnectSettings->ForcedDeliveryCalls,
                                       &AutoConnectSettings->QueuedCalls};
    TXMLAutoConnectItemType* items[] = {connect->DirectCalls(), connect->ForcedDeliveryCalls(),
                                        connect->QueuedCalls()};
    for (int i = 0; i < 3; ++i) {
        options[i]->SetEnabled(items[i]->Enabled());
        options[i]->Delay.SetEnabled(items[i]->Delay()->Enabled());
        options[i]->Delay.SetDelay(items[i]->Delay()->DelayMS());
    }
}

// The counterpart of ReadAutoConnect, pairing options and elements by index in the same way. A
// call kind added to one must be added to the other.
void TDBUserPreferences::WriteAutoConnect(TXMLUserPreferencesType* root) {
    TXMLAutoConnectType* connect = root->AutoConnect();
    const TDBAutoConnectOption* options[] = {&AutoConnectSettings->DirectCalls,
                                             &AutoConnectSettings->ForcedDeliveryCalls,
                                             &AutoConnectSettings->QueuedCalls};
    TXMLAutoConnectItemType* items[] = {connect->DirectCalls(), connect->ForcedDeliveryCalls(),
                                        connect->QueuedCalls()};
    for (int i = 0; i < 3; ++i) {
        items[i]->SetEnabled(options[i]->Enabled());
        items[i]->Delay()->SetEnabled(options[i]->Delay.Enabled());
        items[i]->Delay()->SetDelayMS(options[i]->Delay.DelayMS());
    }
}

// The separators must match those in WriteLists: commas for the queue colours, CR LF for the
// secondary sort. Empty parts are dropped, so "Q1=255,,Q2=0" gives two items.
void TDBUserPreferences::ReadColourLists(TXMLUserPreferencesType* root) {
    QueueColours = SplitCommaText(root->QueueColours()->GetPairsText());
    SetCustomColours(root->CustomColours()->GetPairsText());
    SecondarySort = root->SecondarySort()->GetSortText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Brings the document's lists up to date from the store's. The lists filled here by Add are
// cleared first, since they would otherwise grow with each save.
void TDBUserPreferences::WriteLists(TXMLUserPreferencesType* root) {
    UpdateCustomColoursSettings(root);
    root->QueueColours()->SetPairsText(QueueColours.join(QLatin1Char(',')));
    UpdateAlternateNumbersSettings();
    TXMLFieldsListType* order = root->AlternateNumbers()->NumbersOrder();
    order->Clear();
    for (int i = 0; i < AlternateNumbersOrder->Count(); ++i)
        order->Add(AlternateNumbersOrder->Columns(i)->Caption);
    UpdateFieldHeadersSettings();
    root->SecondarySort()->SetSortText(SecondarySort.join(QStringLiteral("\r\n")));
    TXMLFieldsType* predefined = root->PreDefinedContentFields();
    predefined->Clear();
    // Only the caption is written for each column. The cast is unchecked, so
    // PreDefinedContentFields must hold nothing but TDisplayColumn items.
    for (int i = 0; i < PreDefinedContentFields->Count(); ++i)
        predefined->Add()->SetName(static_cast<TDisplayColumn*>(PreDefinedContentFields->Items(i))->Caption);
}

// Depends on DelaySearch, DelayMS and EnterStartsSearch, so it has to run after these have been
// read. The configured delay applies only when neither switch is on and Qelcfg exists; otherwise
// the present delay stays.
void TDBUserPreferences::TakeKeyPressSearchDelay(TXMLUserPreferencesType*) {
    if (DelaySearch)
        KeyPressSearchDelay = DelayMS;
    else if (!EnterStartsSearch && Qelcfg)
        KeyPressSearchDelay = Qelcfg->KeyPressSearchDelayMilliseconds;
}

// Has to follow the reading of ViewClassicStyle, or the document's value would bring the style
// back.
void TDBUserPreferences::RefuseClassicStyle(TXMLViewType*) {
    if (!ViewClassicStyle) return;
    ViewClassicStyle = false;
    Trace(QStringLiteral("LoadPreferences"), QStringLiteral("Disabling Classic Style"));
}

void TDBUserPreferences::ReadPresenceSwitches(UserPrefsXMLU::TXMLPresenceType* presence) {
    SetBoolValue(40, presence->OnDemandBLFEnabled());
    SetBoolValue(52, presence->PresenceEnabled());
}

void TDBUserPreferences::ReadWindowsAndColumns(TXMLUserPreferencesType* root) {
    // Asked before the accessor on the next line, which adds the element when it is missing. Asked
    // afterwards, the answer would be true even for a new element, and its empty bounds would
    // replace the window's own.
    const bool hadCrosstab = root->HasChildNode(QStringLiteral("CrosstabWndPosition"));
    TXMLWindowType* crosstab = root->CrosstabWndPosition();
    CrosstabWindow->Bind(XMLPreferences->DocumentShared(), crosstab);
    if (hadCrosstab) {
        CrosstabWindow->Loading = true;
        CrosstabWindow->SetBounds(crosstab->Left(), crosstab->Top(), crosstab->Height(), crosstab->Width());
        CrosstabWindow->Loading = false;
    }
    const bool hadPage = root->HasChildNode(QStringLiteral("PageWndPosition"));
    TXMLWindowType* page = root->PageWndPosition();
    PageWindow->Bind(XMLPreferences->DocumentShared(), page);
    if (hadPage) {
        PageWindow->Loading = true;
        // SetBounds takes left, top, height, width, with the height before the width. The page
        // window passes its own left and top back, because only its size is stored.
        PageWindow->SetBounds(PageWindow->Left(), PageWindow->Top(), page->Height(), page->Width());
        PageWindow->Loading = false;
    }

    LoadFieldHeadersFromXML(root);
    LoadPreDefinedContentFieldsFromXML(root);

    // Uses SecondarySort, which must have been read by now. A column named there gets the saved
    // partner, even an empty one; a column not named has its present partner set again, or an
    // empty text if it has none.
    if (G_SecondarySortList) {
        for (int i = 0; i < G_SecondarySortList->Count(); ++i) {
            TDisplayColumn* column = G_SecondarySortList->Columns(i);
            if (HasName(SecondarySort, column->Caption))
                G_SecondarySortList->SetSecondarySort(column->Caption,
                                                      ValueOfName(SecondarySort, column->Caption));
            else
                G_SecondarySortList->SetSecondarySort(
                    column->Caption,
                    column->SecondarySortColumn ? column->SecondarySortColumn->Caption : QString());
        }
    }

    LoadAlternateNumbersFromXML(root);
    // The stored number is checked against the range before the cast, so a value outside it leaves
    // the font size as it is.
    if (QelStartupCfg && FontSizeStyle >= fssNormal && FontSizeStyle <= fssExtraLarge)
        QelStartupCfg->SetFontSize(static_cast<TFontSizeStyle>(FontSizeStyle));
    RetrieveNumberPriority(InternalNumberPriority, root->InternalNumberPriority(),
                           kDefaultInternalNumberPriority);
    RetrieveNumberPriority(ExternalNumberPriority, root->ExternalNumberPriority(),
                           kDefaultExternalNumberPriority);
}

// Saving

void TDBUserPreferences::WriteSettingsToXML(TXMLUserPreferencesType* root) {
    // Uses the same field table as the loading, so an entry added there is both read and written.
    // The USERPREFS_MEMORY_FIELDS table that LoadHistoricValues also fills is not passed here.
    XML_WRITE_FIELDS(USERPREFS_FIELDS, root);
}

// The position of a code in the list is its priority, so each list is emptied and refilled in
// array order.
void TDBUserPreferences::WritePrioritiesAndWindows(TXMLUserPreferencesType* root) {
    TXMLNumberPriorityType* internal = root->InternalNumberPriority();
    internal->Clear();
    for (uint8_t code : InternalNumberPriority)
        internal->Add(code);
    TXMLNumberPriorityType* external = root->ExternalNumberPriority();
    external->Clear();
    for (uint8_t code : ExternalNumberPriority)
        external->Add(code);

    // A record made before the operator placed the window has no element for it yet: a placed window
    // gets one, so that its place is there at the next login.
    const bool crosstabPlaced = CrosstabWindow->Left() != 0 || CrosstabWindow->Top() != 0 ||
                                CrosstabWindow->Height() != 0 || CrosstabWindow->Width() != 0;
    // One bound other than zero counts as placed: a window at left 0 and top 0 with height 300 and
    // width 400 is written. With all four at zero, only an element that already exists is updated.
    if (root->HasChildNode(QStringLiteral("CrosstabWndPosition")) || crosstabPlaced) {
        TXMLWindowType* crosstab = root->CrosstabWndPosition();
        crosstab->SetLeft(CrosstabWindow->Left());
        crosstab->SetTop(CrosstabWindow->Top());
        crosstab->SetHeight(CrosstabWindow->Height());
        crosstab->SetWidth(CrosstabWindow->Width());
    }
    // Left and top play no part here, since the page window's element is given only a size.
    const bool pageSized = PageWindow->Height() != 0 || PageWindow->Width() != 0;
    if (root->HasChildNode(QStringLiteral("PageWndPosition")) || pageSized) {
        TXMLWindowType* page = root->PageWndPosition();
        page->SetHeight(PageWindow->Height());
        page->SetWidth(PageWindow->Width());
    }
}

// The saver gets Modified and three steps: whether sending is possible, filling the document, and
// sending it. The last two share newRecord by reference, so the filling has to come before the
// sending.
void TDBUserPreferences::UpdateSettings() {
    try {
        bool newRecord = false;
        const TRecordSaveOutcome outcome = RecordSaver.Save(
            Modified, [] { return GP_CanSendOperatorRecords(); },
            [&] {
                TXMLUserPreferences& prefs = *XMLPreferences;
                // An empty PKID marks a record that has no key yet. This is noted before sending,
                // because the sending step may fill the key in. Such a record also needs its owner
                // and type, which an existing one already carries.
                newRecord = prefs.PKID.isEmpty();
                if (newRecord) {
                    prefs.User_Unique = GP_OperatorClientReference();
                    prefs.User_Type = QStringLiteral("Qel");
                    prefs.Data_Unique.clear();
                    prefs.Data_Type = QStringLiteral("PREFS");
                }
                WriteSettingsToXML(prefs.Root());
            },
            [&] {
                TXMLUserPreferences& prefs = *XMLPreferences;
                if (!newRecord) return prefs.UpdateDBXML();
                // A new record carries the whole document as text in Data_Value. The document is
                // then initialised from the filled record, in the same order as when loading.
                prefs.Data_Value = prefs.GetXMLText();
                prefs.InitialiseXML();
                const bool sent = GP_UpdateUserPreferences(upiUpdateUserPreferences, prefs, false);
                // With the key kept, the next save takes the update path above. A key that is
                // already there is not replaced, and after a failed send an empty one stays empty,
                // so the next save builds a new record again.
                if (sent && prefs.PKID.isEmpty()) prefs.PKID = GP_OperatorEventAgentReference();
                return sent;
            });
        if (outcome == rsoAfterWaiting)
            Trace(QStringLiteral("UpdateSettings"), QStringLiteral("Already updating, updating again after"));
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.UpdateSettings"));
    }
}
