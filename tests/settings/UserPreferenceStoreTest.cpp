// The user preference store: first-use values, loading a PREFS record, saving (new and existing records,
// the conditions that hold a save back, re-entry), the indexed setters, number priorities, custom colours
// and the deferred saves of the window positions.

#include "UserPrefsTestSupport.h"

#include "settings/TraceLogStartup.h"

#include <QTest>

using namespace settingstest;

namespace {

// Runs a TDBUserPreferences store against the faked session, login and server of the base fixture
// and checks both what it keeps and what it sends. A test loads the current user, creates the
// store, often loads a record into it, changes values and calls UpdateSettings. Each record that
// goes out lands in Sent with its slot, while deferred saves land in OfflineEvents. Flags such as
// LoggedIn, PublisherDB and Answer decide whether a save leaves and whether it is answered.
// Modified is the thread through the tests: a real change sets it, and it must stay set until a
// save is answered.
class UserPreferenceStoreTest : public UserPrefsTest {
protected:
    // The current user has to be loaded before the store is created. The record is a local passed
    // by address, so the store must have finished with it when LoadPreferences returns.
    TDBUserPreferences& Loaded(const QString& xml) {
        LoadCurrentUser();
        TDBUserPreferences& store = CreateStore();
        const TICDUserPreferencesDetails record = PrefsRecord(xml);
        store.LoadPreferences(&record);
        return store;
    }
    // Keeps the order of the document, so comparing the result checks the order of the priorities
    // as well as their presence.
    static QStringList Codes(TXMLNumberPriorityType* list) {
        QStringList codes;
        for (int i = 0; i < list->Count(); ++i)
            codes << list->Items(i)->Text();
        return codes;
    }
};

TEST_F(UserPreferenceStoreTest, FirstLoginWithoutARecordUsesTheFirstUseValuesAndTheFirstSaveCreatesIt) {
    LoadCurrentUser("<Preferences FontSize=\"Large\" UseClassicStyle=\"true\" VoicemailPrefix=\"8\" "
                    "CrosstabFormLeft=\"-1\" AutoUnavailableDelaySeconds=\"900\"/>");
    // This value comes from the configuration object and not from the preferences XML, and it must
    // be in place before the store is created.
    Qelcfg->SMSDisplayName = "Front desk";
    TDBUserPreferences& store = CreateStore();
    EXPECT_EQ(store.FontSizeStyle, fssLarge);
    // The user's preferences say UseClassicStyle true, yet the store is expected to hold false:
    // this wish is not taken over.
    EXPECT_FALSE(store.ViewClassicStyle);
    EXPECT_EQ(store.VoicemailPrefix, "8");
    EXPECT_EQ(store.SMSDisplayName, "Front desk");
    EXPECT_EQ(store.AutoUnavailableDelaySeconds, 900);
    EXPECT_EQ(store.DBLastActiveLayout, "SWLYT");
    // A negative position is kept as it is and not raised to zero.
    EXPECT_EQ(store.CrosstabWindow->Left(), -1);
    EXPECT_EQ(Captions(*store.AlternateNumbersOrder), G_DefaultNumbersOrder);
    EXPECT_FALSE(store.Modified);
    EXPECT_TRUE(OfflineEvents.empty()); // the transfer itself saves nothing

    // A change, then the save: a new record, owned by the operator.
    store.SetStrValue(0, "Desk: main");
    EXPECT_TRUE(store.Modified);
    store.UpdateSettings();
    ASSERT_EQ(Sent.size(), 1u);
    const TICDUserPreferencesDetails& sent = Sent[0].Record;
    // The slot depends on the key: a record without a PKID goes out through
    // upiUpdateUserPreferences, one with a PKID through upiUpdateXMLPreferences.
    EXPECT_EQ(Sent[0].Slot, upiUpdateUserPreferences);
    EXPECT_EQ(sent.PKID, "");
    EXPECT_EQ(sent.User_Unique, "OP-1");
    EXPECT_EQ(sent.User_Type, "Qel");
    EXPECT_EQ(sent.Data_Unique, "");
    EXPECT_EQ(sent.Data_Type, "PREFS");
    // Values are escaped before they enter the document: the colon, hex 3A, becomes --3A--, so
    // "Desk: main" is sent as "Desk--3A-- main" with its space untouched.
    EXPECT_TRUE(sent.Data_Value.contains("<SMSDisplayName>Desk--3A-- main</SMSDisplayName>"));
    // Checked over the whole document, so an unescaped colon in another field or in the markup
    // fails here too.
    EXPECT_FALSE(sent.Data_Value.contains(':'));
    // The key from the server's answer must be stored in the document; without it the next save
    // would create a second record.
    EXPECT_EQ(store.XMLPreferences->PKID, "PK-7");
    EXPECT_FALSE(store.Modified);

    // The next save goes to the existing record.
    store.SetBoolValue(0, !store.PopupOnQueuedCalls);
    store.UpdateSettings();
    ASSERT_EQ(Sent.size(), 2u);
    EXPECT_EQ(Sent[1].Slot, upiUpdateXMLPreferences);
    EXPECT_EQ(Sent[1].Record.PKID, "PK-7");
    EXPECT_FALSE(store.Modified);
}

// An unanswered save still counts as sent, but it must leave the key empty and Modified set. The
// retry then goes out as a new record again and only its answer brings the key PK-7.
TEST_F(UserPreferenceStoreTest, NoAnswerKeepsTheRecordNewAndModified) {
    LoadCurrentUser();
    TDBUserPreferences& store = CreateStore();
    Answer = false;
    store.SetIntValue(0, 600);
    store.UpdateSettings();
    EXPECT_EQ(Sent.size(), 1u);
    EXPECT_TRUE(store.XMLPreferences->PKID.isEmpty());
    EXPECT_TRUE(store.Modified);
    Answer = true;
    // No setter runs between the two saves, so only the Modified flag left over from the first
    // attempt makes this one send.
    store.UpdateSettings();
    EXPECT_EQ(Sent.size(), 2u);
    EXPECT_EQ(Sent[1].Record.PKID, "");
    EXPECT_EQ(store.XMLPreferences->PKID, "PK-7");
}

TEST_F(UserPreferenceStoreTest, SavesAreHeldBackWithoutLoginOrDatabaseAndKeepModified) {
    TDBUserPreferences& store = Loaded("<UserPreferences/>");
    store.SetBoolValue(1, !store.PopupOnMyCalls);
    // The conditions are taken away one at a time, and each is restored before the next, so every
    // save below is held back by a single cause.
    LoggedIn = false;
    store.UpdateSettings();
    LoggedIn = true;
    Session.DirectDB = false;
    store.UpdateSettings();
    EXPECT_TRUE(Sent.empty());
    EXPECT_TRUE(store.Modified);

    // The directory database is up but the publisher's database is not: the operator is told.
    Session.DirectDB = true;
    PublisherDB = false;
    store.UpdateSettings();
    EXPECT_TRUE(Sent.empty());
    EXPECT_TRUE(store.Modified);
    // The list is compared as a whole: the publisher's database gives exactly one message, and the
    // two earlier held-back saves gave none.
    EXPECT_EQ(Toasts, std::vector<int32_t>{10});

    PublisherDB = true;
    // The value was changed once, before the three held-back saves; that it is sent now shows none
    // of them dropped it.
    store.UpdateSettings();
    EXPECT_EQ(Sent.size(), 1u);
    EXPECT_FALSE(store.Modified);
    // Nothing changed since: nothing is sent.
    store.UpdateSettings();
    EXPECT_EQ(Sent.size(), 1u);
}

// A save asked for while one waits for the server's answer (the events run meanwhile) is not sent inside
// it; what changed while the first was on its way is sent once it is answered, in the record the first
// made. A change with no save asked for stays modified for the next save. Each case with the record new
// and existing.
TEST_F(UserPreferenceStoreTest, AChangeMadeWhileASaveWaitsForTheServerIsSavedAfterIt) {
    for (const bool existing : {false, true}) {
        for (const bool saveAsked : {true, false}) {
            SCOPED_TRACE(std::string(existing ? "existing record" : "new record") +
                         (saveAsked ? ", save asked" : ", no save asked"));
            // Sent belongs to the fixture and would otherwise carry the records of the previous
            // round into the counts below.
            Sent.clear();
            // The comma expression loads the user first and then yields the new store, which has
            // no key yet; the other branch starts from a loaded record.
            TDBUserPreferences& store =
                existing ? Loaded("<UserPreferences/>") : (LoadCurrentUser(), CreateStore());
            store.SetBoolValue(2, !store.AutoMinimize);
            // Taken as the opposite of the current value before the save starts, so that setting
            // it during the save is a real change.
            const bool unavailable = !store.AutoUnavailable;
            int nested = 0;
            // Runs while a record is being sent, which stands for the events handled during the
            // wait. It captures locals of this round by reference, so it has to be removed before
            // they go out of scope.
            DuringSend = [&] {
                // The hook is called again for the follow-up save. Only the first call, with
                // nested still 0, may change something; otherwise the follow-up would ask for yet
                // another save.
                if (nested++ > 0) return;
                store.SetBoolValue(3, unavailable);
                if (saveAsked) store.UpdateSettings();
                // Still 1 straight after the inner UpdateSettings: the request is remembered and
                // the call returns without sending.
                EXPECT_EQ(Sent.size(), 1u) << "a save was sent inside another";
            };
            store.UpdateSettings();
            DuringSend = nullptr;
            // The saver must have left its saving state, or later saves would be taken for nested
            // ones.
            EXPECT_FALSE(store.RecordSaver.Saving());
            // The fragment stops after the Enabled value, so further attributes of the element do
            // not disturb the search.
            const QString changed =
                QStringLiteral("<AutoUnavailable Enabled=\"%1\"").arg(unavailable ? "true" : "false");
            if (saveAsked) {
                ASSERT_EQ(Sent.size(), 2u);
                // The first record was built before the change, so the new value can only travel
                // in the second.
                EXPECT_FALSE(Sent[0].Record.Data_Value.contains(changed));
                // This holds for the new record as well: the first answer supplied the key, so the
                // follow-up updates that record and does not create another.
                EXPECT_EQ(Sent[1].Slot, upiUpdateXMLPreferences);
                EXPECT_EQ(Sent[1].Record.PKID, store.XMLPreferences->PKID);
                EXPECT_TRUE(Sent[1].Record.Data_Value.contains(changed))
                    << Sent[1].Record.Data_Value.toStdString();
                EXPECT_FALSE(store.Modified);
            } else {
                EXPECT_EQ(Sent.size(), 1u);
                // The answer to the first save must not clear a change which that save did not
                // contain.
                EXPECT_TRUE(store.Modified) << "the change made while the save waited is lost";
                store.UpdateSettings();
                ASSERT_EQ(Sent.size(), 2u);
                EXPECT_TRUE(Sent[1].Record.Data_Value.contains(changed))
                    << Sent[1].Record.Data_Value.toStdString();
                EXPECT_FALSE(store.Modified);
            }
        }
    }
}

TEST_F(UserPreferenceStoreTest, UndefinedIndexesChangeNothingAndAreLogged) {
    LoadCurrentUser();
    TDBUserPreferences& store = CreateStore();
    G_LoggingOn = true;
    GP_StartTraceLog(true);
    ASSERT_TRUE(G_TraceLogOpen);
    // Set again after the log is started, so that logging is on for the calls below whatever the
    // start did to the flag.
    G_LoggingOn = true;
    store.SetBoolValue(53, true);
    store.SetIntValue(7, 1);
    store.SetStrValue(7, "x");
    // The cast forces an index through the enum parameter that SetColour does not handle.
    store.SetColour(static_cast<TDBUserPreferences::TColourPropertyAccessSpecifiers>(2), 1);
    EXPECT_FALSE(store.Modified);
    const QStringList lines = TraceLines();
    // Whole lines are compared, so the quoting, the method name and the rejected index must all
    // match.
    for (const char* line : {"\"EXCEPTION\",\"TDBUserPreferences.SetBoolValue\",\"Index not defined: 53\"",
                             "\"EXCEPTION\",\"TDBUserPreferences.SetIntValue\",\"Index not defined: 7\"",
                             "\"EXCEPTION\",\"TDBUserPreferences.SetStrValue\",\"Index not defined: 7\"",
                             "\"EXCEPTION\",\"TDBUserPreferences.SetColour\",\"Index not defined: 2\""})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
}

TEST_F(UserPreferenceStoreTest, BLFRegistrationFollowsTheSettingEvenWhenUnchanged) {
    LoadCurrentUser();
    TDBUserPreferences& store = CreateStore();
    CTIConnected = true;
    CTIStatus = 1;
    // The assignment inside the argument sets the field first, so the setter receives the value
    // already held. The registration must be opened all the same.
    store.SetBoolValue(40, store.OnDemandBLFEnabled = true);
    EXPECT_EQ(Registrations, QStringList{"Open"});
    // With status 2 a repeated true adds nothing, while false closes, so the list grows by "Close"
    // alone.
    CTIStatus = 2;
    store.SetBoolValue(40, true);
    store.SetBoolValue(40, false);
    EXPECT_EQ(Registrations, (QStringList{"Open", "Close"}));
    // Without a connection the setter registers nothing, and the list stays at two entries.
    CTIConnected = false;
    store.SetBoolValue(40, true);
    EXPECT_EQ(Registrations.size(), 2);
}

// The internal list is taken over only if it is complete and each code is a number from 1 to 7.
// One bad entry discards the whole list, not just that entry.
TEST_F(UserPreferenceStoreTest, InvalidNumberPrioritiesAreReplacedByTheDefaults) {
    struct Row {
        const char* Items;
        QStringList Internal;
    };
    const QStringList defaults{"1", "4", "5", "3", "2", "7", "6"};
    // The first row is the valid list in reverse order. The others have, in turn, code 6 missing,
    // a 0, an 8 and a text that is no number.
    const Row rows[] = {
        {"<DeviceType>7</DeviceType><DeviceType>6</DeviceType><DeviceType>5</DeviceType><DeviceType>4</"
         "DeviceType>"
         "<DeviceType>3</DeviceType><DeviceType>2</DeviceType><DeviceType>1</DeviceType>",
         {"7", "6", "5", "4", "3", "2", "1"}},
        {"<DeviceType>1</DeviceType><DeviceType>4</DeviceType><DeviceType>5</DeviceType><DeviceType>3</"
         "DeviceType>"
         "<DeviceType>2</DeviceType><DeviceType>7</DeviceType>",
         defaults},
        {"<DeviceType>0</DeviceType><DeviceType>4</DeviceType><DeviceType>5</DeviceType><DeviceType>3</"
         "DeviceType>"
         "<DeviceType>2</DeviceType><DeviceType>7</DeviceType><DeviceType>6</DeviceType>",
         defaults},
        {"<DeviceType>8</DeviceType><DeviceType>4</DeviceType><DeviceType>5</DeviceType><DeviceType>3</"
         "DeviceType>"
         "<DeviceType>2</DeviceType><DeviceType>7</DeviceType><DeviceType>6</DeviceType>",
         defaults},
        {"<DeviceType>x</DeviceType><DeviceType>4</DeviceType><DeviceType>5</DeviceType><DeviceType>3</"
         "DeviceType>"
         "<DeviceType>2</DeviceType><DeviceType>7</DeviceType><DeviceType>6</DeviceType>",
         defaults},
    };
    for (const Row& row : rows) {
        TDBUserPreferences& store = Loaded(QStringLiteral("<UserPreferences><InternalNumberPriority>") +
                                           row.Items + "</InternalNumberPriority></UserPreferences>");
        QStringList memory;
        for (uint8_t code : store.InternalNumberPriority)
            memory << QString::number(code);
        EXPECT_EQ(memory, row.Internal) << row.Items;
        // The document must hold the same list as memory, or the rejected one would go back to the
        // server with the next save.
        EXPECT_EQ(Codes(store.XMLPreferences->Root()->InternalNumberPriority()), row.Internal) << row.Items;
        // The record has no external list, so its own default is filled in: six codes, without the
        // 1 of the internal list.
        EXPECT_EQ(Codes(store.XMLPreferences->Root()->ExternalNumberPriority()),
                  (QStringList{"4", "5", "3", "2", "7", "6"}));
        // Replacing a bad list while loading does not count as a change by the user and so causes
        // no save.
        EXPECT_FALSE(store.Modified);
    }
}

TEST_F(UserPreferenceStoreTest, ReorderingPrioritiesByCaptionMarksOnlyRealChanges) {
    TDBUserPreferences& store = Loaded("<UserPreferences/>");
    QStringList captions;
    for (uint8_t code : kDefaultExternalNumberPriority)
        captions << NumberTypeCaption(code);
    // These captions stand for the order already in force, so passing them must leave Modified
    // alone.
    store.UpdateExtNumberPriority(captions);
    EXPECT_FALSE(store.Modified);
    // Swapping the first and last entries turns 4, 5, 3, 2, 7, 6 into 6, 5, 3, 2, 7, 4.
    captions.swapItemsAt(0, 5);
    store.UpdateExtNumberPriority(captions);
    EXPECT_TRUE(store.Modified);
    EXPECT_EQ(store.ExternalNumberPriority[0], 6);
    EXPECT_EQ(Codes(store.XMLPreferences->Root()->ExternalNumberPriority()),
              (QStringList{"6", "5", "3", "2", "7", "4"}));
    // An unknown caption gives the defaults, a change again.
    store.Modified = false;
    captions[2] = "Telex";
    store.UpdateExtNumberPriority(captions);
    EXPECT_TRUE(store.Modified);
    // The first code goes back from 6 to 4 although only the third caption was unknown: the order
    // is dropped as a whole.
    EXPECT_EQ(store.ExternalNumberPriority[0], 4);
}

// The settings dialog edits these lists in place; a change to any of them alone is saved.
TEST_F(UserPreferenceStoreTest, InPlaceListChangesMarkTheStoreModifiedAndAreSent) {
    // Each case edits a list in memory without a setter and then reads the result from the
    // document, which shows that the save carried it across.
    struct Case {
        const char* name;
        std::function<void(TDBUserPreferences&)> edit;
        std::function<QString(TXMLUserPreferencesType*)> saved;
        const char* expected;
    } cases[] = {
        {"queue colour", [](TDBUserPreferences& s) { s.QueueColours.append("Sales=255"); },
         [](TXMLUserPreferencesType* root) { return root->QueueColours()->GetPairsText(); }, "Sales=255"},
        {"custom colour", [](TDBUserPreferences& s) { s.CustomColours.replace(0, "ColorA=ff0000"); },
         [](TXMLUserPreferencesType* root) { return root->CustomColours()->GetPairsText(); },
         "ColorA=ff0000"},
        {"secondary sort", [](TDBUserPreferences& s) { s.SecondarySort.append("Last Name=First Name"); },
         [](TXMLUserPreferencesType* root) { return root->SecondarySort()->GetSortText(); },
         "Last Name=First Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sent.clear();
        TDBUserPreferences& store = Loaded("<UserPreferences/>");
        // Has to hold before the edit, since otherwise the later check of Modified would prove
        // nothing.
        ASSERT_FALSE(store.Modified);
        // Writing back what a list already holds is no change.
        store.CustomColours.replace(0, store.CustomColours[0]);
        // Assigns a separate but equal list, so a change must be judged by content and not by the
        // fact of an assignment.
        store.QueueColours = QStringList(store.QueueColours);
        EXPECT_FALSE(store.Modified);
        c.edit(store);
        // Nothing but the list edit has happened here, so the store must notice it without being
        // told.
        EXPECT_TRUE(store.Modified);
        store.UpdateSettings();
        ASSERT_EQ(Sent.size(), 1u);
        EXPECT_TRUE(c.saved(store.XMLPreferences->Root()).contains(c.expected))
            << qPrintable(c.saved(store.XMLPreferences->Root()));
        EXPECT_FALSE(store.Modified);
    }
}

TEST_F(UserPreferenceStoreTest, OneCustomColourLoadsAsSixteenAndAllAreSaved) {
    TDBUserPreferences& store =
        Loaded("<UserPreferences><CustomColours ColorA=\"ff0000\"/></UserPreferences>");
    ASSERT_EQ(store.CustomColours.size(), 16);
    EXPECT_EQ(store.CustomColours.first(), "ColorA=ff0000");
    // Colours missing from the record are filled in by position, from ColorB to ColorP, with seven
    // zeros as the value.
    EXPECT_EQ(store.CustomColours[1], "ColorB=0000000");
    EXPECT_EQ(store.CustomColours.last(), "ColorP=0000000");
    // Loading leaves the store unmodified, so the flag is set by hand to make UpdateSettings send.
    store.Modified = true;
    store.UpdateSettings();
    ASSERT_EQ(Sent.size(), 1u);
    TXMLColoursListType* saved = store.XMLPreferences->Root()->CustomColours();
    EXPECT_EQ(saved->AttributeNames().size(), 16);
    EXPECT_EQ(saved->FindAttribute("ColorP"), QString("0000000"));
}

TEST_F(UserPreferenceStoreTest, AnInvalidQueueNameFromTheServerDoesNotWipeTheOtherColours) {
    TDBUserPreferences& store =
        Loaded("<UserPreferences><QueueColours Q1=\"255\" Q2=\"65280\"/></UserPreferences>");
    EXPECT_EQ(store.QueueColours, (QStringList{"Q1=255", "Q2=65280"}));
    // The space makes this name unusable as an XML attribute. It is inserted between the two valid
    // entries, so the writer has to skip it and still go on to Q2.
    store.QueueColours.insert(1, "Sales Queue=16711680");
    store.Modified = true;
    store.UpdateSettings();
    ASSERT_EQ(Sent.size(), 1u);
    // The match includes the end of the element, so both valid colours must be there and the
    // invalid one must have left no trace.
    EXPECT_TRUE(Sent[0].Record.Data_Value.contains("<QueueColours Q1=\"255\" Q2=\"65280\"/>"));
}

TEST_F(UserPreferenceStoreTest, LoadingReadsTheRecordAndAppliesSessionAndColumns) {
    TDBUserPreferences& store = Loaded(
        "<UserPreferences ResH=\"0\" ShowCallRoutingTag=\"true\" LastActiveLayout=\"MWLYT\" "
        "FontSizeStyle=\"3\">"
        "<View ClassicStyle=\"true\"/><FilterSearch DelaySearch=\"true\" DelayMS=\"750\"/>"
        "<AlternateNumbers><NumbersOrder><Field>Home</Field><Field>Fax</Field></NumbersOrder></"
        "AlternateNumbers>"
        "<FieldHeaders><Translations><Mapping From=\"company\" To=\"Firm\"/><Mapping From=\"Email\" To=\" "
        "\"/>"
        "</Translations></FieldHeaders><SecondarySort Company=\"First--20--Name\"/>"
        "<PreDefinedContentFields><Column Name=\"Department\"/><Column Name=\"Nope\"/><Column/>"
        "</PreDefinedContentFields><CrosstabWndPosition Left=\"10\" Top=\"20\" Width=\"300\" Height=\"200\"/>"
        "</UserPreferences>");
    EXPECT_TRUE(store.PrefsLoaded);
    // The record says 0; the screen size of the session replaces it.
    EXPECT_EQ(store.ResH, 1920);
    EXPECT_EQ(store.ResV, 1080);
    EXPECT_EQ(store.LayoutList->UserLastActiveLayout, "MWLYT");
    // Here too the stored classic style, true in the record, is not applied.
    EXPECT_FALSE(store.ViewClassicStyle);
    EXPECT_EQ(store.KeyPressSearchDelay, 750);
    // Loading also passes the font size on to the startup configuration: FontSizeStyle 3 becomes
    // fssExtraLarge there.
    EXPECT_EQ(QelStartupCfg->FontSize, fssExtraLarge);
    // Eight known names are not nine: the defaults.
    EXPECT_EQ(Captions(*store.AlternateNumbersOrder), G_DefaultNumbersOrder);
    // The record writes this header as company in the mapping and as Company in the secondary
    // sort; both must reach the same column.
    EXPECT_EQ(Field(strCOMPANY_TEXT)->DisplayCaption, "Firm");
    // A translation made only of a blank is ignored and the column keeps its own name.
    EXPECT_EQ(Field(strEMAIL_TEXT)->DisplayCaption, strEMAIL_TEXT);
    // Names in the record are unescaped before the lookup: First--20--Name stands for "First
    // Name", 20 being the hex code of the space.
    EXPECT_EQ(Field(strCOMPANY_TEXT)->SecondarySortColumn, Field(strFIRST_NAME_TEXT));
    // The unknown column "Nope" and the column without a name are skipped without losing the valid
    // one.
    EXPECT_EQ(Captions(static_cast<TCustomDisplayColumnList&>(*store.PreDefinedContentFields)),
              QStringList{strDEPARTMENT_TEXT});
    EXPECT_EQ(store.CrosstabWindow->GetBoundsRect(), QRect(10, 20, 300, 200));
    EXPECT_FALSE(store.Modified);
    EXPECT_TRUE(OfflineEvents.empty());

    // Changed headers go back into the document, only where they differ.
    Field(strEMAIL_TEXT)->DisplayCaption = "Mail";
    store.UpdateFieldHeadersSettings();
    EXPECT_TRUE(store.Modified);
    TXMLMappingListType* mappings = store.XMLPreferences->Root()->FieldHeaders()->Translations();
    // The document already had mappings for both headers, so the new e-mail caption takes the
    // place of the blank one and adds no third entry.
    EXPECT_EQ(mappings->Count(), 2);
    EXPECT_EQ(mappings->Find(strEMAIL_TEXT)->To(), "Mail");
}

TEST_F(UserPreferenceStoreTest, ARecordArrivingOnAnotherThreadIsLoadedOnTheMainThread) {
    LoadCurrentUser();
    TDBUserPreferences& store = CreateStore();
    QThread* loadedOn = nullptr;
    // The load asks for the screen size, so this callback reveals which thread the load runs on.
    Prefs.Screen.PrimaryScreenSize = [&] {
        loadedOn = QThread::currentThread();
        return QSize(800, 600);
    };
    const TICDUserPreferencesDetails record = PrefsRecord("<UserPreferences/>");
    // The thread uses the record and the store by reference, so both must outlive it.
    std::unique_ptr<QThread> thread(QThread::create([&] { store.LoadPreferences(&record); }));
    thread->start();
    // This thread's events run the load meanwhile. (A signal spy on the other thread's finished signal
    // would record it on that thread while this one reads it.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->isFinished(); }, 10000));
    // Joins the thread before the unique_ptr deletes it; destroying a QThread that is still
    // running is a fatal error in Qt.
    thread->wait();
    EXPECT_EQ(loadedOn, QThread::currentThread());
    EXPECT_EQ(store.ResH, 800);
}

TEST_F(UserPreferenceStoreTest, WindowPositionChangesQueueOneDeferredSave) {
    TDBUserPreferences& store = Loaded("<UserPreferences/>");
    // Groups the three changes: nothing is queued until EndUpdate, which then queues one event for
    // all of them.
    store.CrosstabWindow->BeginUpdate();
    store.CrosstabWindow->SetLeft(5);
    store.CrosstabWindow->SetTop(6);
    store.CrosstabWindow->SetWidth(400);
    EXPECT_TRUE(OfflineEvents.empty());
    store.CrosstabWindow->EndUpdate();
    ASSERT_EQ(OfflineEvents.size(), 1u);
    EXPECT_EQ(OfflineEvents[0], std::make_pair(IPreferenceEvents::DelayedUserPrefsUpdate, 5000));
    EXPECT_TRUE(store.Modified);
    // The new position is already in the document when the event is queued, before the deferred
    // save has run.
    EXPECT_EQ(store.XMLPreferences->Root()->CrosstabWndPosition()->Width(), 400);

    // A value that does not change queues nothing.
    store.CrosstabWindow->SetWidth(400);
    EXPECT_EQ(OfflineEvents.size(), 1u);
    // While Loading is set, even a real change of height queues no save, so applying stored
    // positions does not trigger one.
    store.PageWindow->Loading = true;
    store.PageWindow->SetHeight(50);
    EXPECT_EQ(OfflineEvents.size(), 1u);
}

TEST_F(UserPreferenceStoreTest, ResetRestoresFirstUseValuesAndForgetsTheRecord) {
    Session.VIOC = true;
    TDBUserPreferences& store = Loaded("<UserPreferences LastActiveLayout=\"MWLYT\">"
                                       "<FilterSearch EnterStartsSearch=\"false\"/></UserPreferences>");
    EXPECT_FALSE(store.EnterStartsSearch);
    EXPECT_EQ(store.DBLastActiveLayout, "MWLYT");
    // Afterwards the values match a first login, and the emptied key means that a later save would
    // create a record.
    store.Reset();
    EXPECT_EQ(store.DBLastActiveLayout, "SWLYT");
    EXPECT_TRUE(store.EnterStartsSearch);
    EXPECT_FALSE(store.PrefsLoaded);
    EXPECT_TRUE(store.XMLPreferences->PKID.isEmpty());
    EXPECT_TRUE(store.XMLPreferences->Data_Type.isEmpty());
    // Restoring the values is not a change, so the reset alone does not make the next
    // UpdateSettings send them.
    EXPECT_FALSE(store.Modified);
}

TEST_F(UserPreferenceStoreTest, SessionGettersCombineTheWishWithTheSession) {
    LoadCurrentUser();
    TDBUserPreferences& store = CreateStore();
    store.CallRecording = armInternal;
    EXPECT_TRUE(store.CheckAutoRecordMode(1));
    EXPECT_FALSE(store.CheckAutoRecordMode(2));
    // A mode other than the known ones matches no call type, so the check that passed above now
    // fails.
    store.CallRecording = 7;
    EXPECT_FALSE(store.CheckAutoRecordMode(1));

    // The faked dial plan answers yes for numbers starting with 4 and no for others. The yes is in
    // lower case and must still count.
    Prefs.Operator.DialPlanInternal = [](const QString& number) {
        return number.startsWith('4') ? QStringLiteral("y") : QStringLiteral("N");
    };
    store.SetDirectTransfer(dtmInternal);
    EXPECT_TRUE(store.IsDirectTransfer("4410"));
    EXPECT_FALSE(store.IsDirectTransfer("0207"));
    // The external mode turns the answer round: 0207, refused in the internal mode, is now
    // transferred directly.
    store.SetDirectTransfer(dtmExternal);
    EXPECT_TRUE(store.IsDirectTransfer("0207"));

    store.UseANDSearching = true;
    LoggedIn = false;
    // Without a login there is no session to ask, and the getter returns the stored wish
    // unchanged.
    EXPECT_TRUE(store.GetUseANDSearching());
    LoggedIn = true;
    EXPECT_FALSE(store.GetUseANDSearching()); // the fake session offers no AND search
    store.PhoneticSearch = true;
    // The phonetic search is limited in the same way: the stored wish is true, but the logged-in
    // session does not grant it.
    EXPECT_FALSE(store.GetPhoneticSearch());
    store.AutoMuteOnNumerics = true;
    EXPECT_TRUE(store.GetAutoMute());
}

} // namespace
