// What the directory's rows show: the text of a column by its caption, number and type columns of the
// rows that stand for one number, the notes colour and picture, the icon columns, the presence address
// and the state pictures.

#include "tests/directory/ContactDisplaySupport.h"

namespace {

using namespace displaytest;

// Every text field's caption shows that field and nothing else.
TEST_F(DisplayTest, EachCaptionShowsItsOwnField) {
    TContactRepository* contact = AddContact("C1");
    // The English captions of the message table.
    const std::pair<const char*, TContactField> captions[] = {
        {"First Name", cfFirstName},
        {"Last Name", cfLastName},
        {"Initials", cfInitials},
        {"Company", cfCompany},
        {"Department", cfDepartment},
        {"User Field 1", cfUserField1},
        {"User Field 2", cfUserField2},
        {"User Field 3", cfUserField3},
        {"User Profile", cfUserProfile},
        {"Middle Name", cfMiddleName},
        {"Title", cfTitle},
        {"Job Title", cfFullJobTitle},
        {"Email", cfEmail1},
        {"Email 2", cfEmail2},
        {"Email 3", cfEmail3},
        {"Section", cfCompanySection},
        {"Room Name", cfRoom},
        {"Location", cfLocation},
        {"Cost Center", cfCostCentre},
        {"Address Line 1", cfHomeAddress1},
        {"Address Line 2", cfHomeAddress2},
        {"Address Line 3", cfHomeAddress3},
        {"Address Line 4", cfHomeAddress4},
        {"Post/Zip Code", cfPostCode},
    };
    for (int field = 0; field < cfFieldCount; ++field)
        contact->SetField(TContactField(field), QStringLiteral("value %1").arg(field));
    const TContactRowDisplay display(*contact);
    for (const auto& [caption, field] : captions)
        EXPECT_EQ(display.GetColumnText(caption), QStringLiteral("value %1").arg(field)) << caption;
    // Captions are compared exactly, and an unknown one is empty.
    for (const QString& other : {QString("Nickname"), QString("FIRST NAME"), QString(), strNOTES_TEXT})
        EXPECT_EQ(display.GetColumnText(other), QString()) << other.toStdString();
    // The region is named by its reference; without one the column is empty, as are the number columns
    // of a contact without numbers.
    EXPECT_EQ(display.GetColumnText("Region"), QString());
    EXPECT_EQ(display.GetColumnText(strNUMBER_TEXT), QString());
    EXPECT_EQ(display.GetColumnText(strPHONE_TYPE_TEXT), QString());
    auto details = std::make_unique<TContactDetails>(nullptr, 2, "C1-details");
    contact->ContactDetails = details.get();
    details->Item(TCustomContactDetails::ciRegionRef).Value = "R4";
    details->Item(TCustomContactDetails::ciRRGPkid).Value = "G1";
    EXPECT_EQ(display.GetColumnText("Region"), "region R4");
    // The group's name only while the contact's reference names a known group.
    EXPECT_EQ(display.GetColumnText(strRRG_TEXT), QString());
    Services.AddGroup("G1");
    EXPECT_EQ(display.GetColumnText(strRRG_TEXT), "group G1");
    contact->ContactDetails = nullptr;
}

// A contact's number and type columns show its preferred number; a number row shows its own number and
// type and the contact's other columns; an alternate row shows the alternate contact.
TEST_F(DisplayTest, NumberColumnsFollowTheRowKind) {
    TContactRepository* ann = AddContact("C1");
    ann->SetField(cfLastName, "Adams");
    TPhoneDisplayObject* mobile = AddPhone(ann, ntMOBLE, "07700 900123");
    TPhoneDisplayObject* home = AddPhone(ann, ntHOME, "01632 960001");
    TContactRepository* bob = AddContact("C2");
    bob->SetField(cfLastName, "Brown");
    AddPhone(bob, ntBUSN1, "020 7946 0000");

    // The external priority puts the business numbers before mobile and home.
    const QString preferred = ann->Phones().GetPreferredNumber()->Number();
    EXPECT_EQ(TContactRowDisplay(*ann).GetColumnText(strNUMBER_TEXT), preferred);
    const TPhoneRowDisplay homeRow(*home);
    EXPECT_EQ(homeRow.GetColumnText(strNUMBER_TEXT), "01632 960001");
    EXPECT_EQ(homeRow.GetColumnText(strPHONE_TYPE_TEXT), strPT_HOME);
    EXPECT_EQ(homeRow.GetColumnText(strLAST_NAME_TEXT), "Adams");
    EXPECT_EQ(TPhoneRowDisplay(*mobile).GetColumnText(strPHONE_TYPE_TEXT), strPT_MOBILE);

    TAlternateDisplayObject alternate(bob, ann);
    const TAlternateRowDisplay alternateRow(alternate);
    EXPECT_EQ(alternateRow.GetColumnText(strNUMBER_TEXT), "020 7946 0000");
    EXPECT_EQ(alternateRow.GetColumnText(strLAST_NAME_TEXT), "Brown");
    EXPECT_EQ(alternateRow.GetColumnText(strPHONE_TYPE_TEXT), strALTERNATE_TEXT);
    EXPECT_EQ(alternateRow.GetStateImageIndex(false), ciAlternateRow);
    TAssistantDisplayObject assistant(bob, ann);
    EXPECT_EQ(TAlternateRowDisplay(assistant).GetColumnText(strPHONE_TYPE_TEXT), strASSISTANT_TEXT);
    EXPECT_EQ(TAlternateRowDisplay(assistant).GetStateImageIndex(true), ciAssistantRow);
    // The forward number of an own presence record shows the number's contact with the number itself.
    const TPresenceAlternateRowDisplay forwardRow(bob, "2099");
    EXPECT_EQ(forwardRow.GetColumnText(strNUMBER_TEXT), "2099");
    EXPECT_EQ(forwardRow.GetColumnText(strLAST_NAME_TEXT), "Brown");
    EXPECT_EQ(forwardRow.GetColumnText(strPHONE_TYPE_TEXT), strFORWARD_TO_TEXT);
    EXPECT_EQ(forwardRow.GetStateImageIndex(true), ciForwardToRow);

    // A number row without a contact answers its own columns only.
    TPhoneDisplayObject orphan(nullptr, ntFAX);
    orphan.SetNumber("123");
    const TPhoneRowDisplay orphanRow(orphan);
    EXPECT_EQ(orphanRow.GetColumnText(strNUMBER_TEXT), "123");
    EXPECT_EQ(orphanRow.GetColumnText(strLAST_NAME_TEXT), QString());
    EXPECT_EQ(orphanRow.GetInformationColour(), kNoInformationColour);
    EXPECT_EQ(orphanRow.GetIconColumnImageIndex(strICON_INFORMATION_TEXT), ciNone);
}

// A number is read-only when the contact's external source maps the number type's field read-only.
TEST_F(DisplayTest, ANumberMappedReadOnlyByItsSource) {
    TContactPropertiesList properties;
    for (const char* name : {"INTNL", "MOBLE"}) {
        auto* property = new TContactProperty;
        property->PropertyRef = QString("P-") + name;
        property->FieldName = name;
        properties.Add(property->PropertyRef, property);
    }
    G_ContactPropertiesList = &properties;
    TContactRepository* contact = AddContact("C1");
    TPhoneDisplayObject* mobile = AddPhone(contact, ntMOBLE, "07700");
    TPhoneDisplayObject* extension = AddPhone(contact, ntINTNL, "2001");
    TPhoneDisplayObject* home = AddPhone(contact, ntHOME, "01632"); // no property of its own
    TExternalSource source;
    auto* mapping = new TExtSourceMapping;
    mapping->Field7 = "MOBLE";
    mapping->Field8 = "R";
    source.Mappings.Add("M1", mapping);
    EXPECT_FALSE(TPhoneRowDisplay(*mobile).IsReadOnly()); // no source
    contact->ExternalSource = &source;
    EXPECT_TRUE(TPhoneRowDisplay(*mobile).IsReadOnly());
    EXPECT_FALSE(TPhoneRowDisplay(*extension).IsReadOnly());
    EXPECT_FALSE(TPhoneRowDisplay(*home).IsReadOnly());
    contact->ExternalSource = nullptr;
    G_ContactPropertiesList = nullptr;
}

// The type column says the number type's default caption unless the directory preferences renamed the
// number column of that type.
TEST_F(DisplayTest, NumberTypeTextTakesTheRenamedColumn) {
    TContactRepository* contact = AddContact("C1");
    const QString* defaults[] = {&strPT_DDI,      &strPT_HOME, &strPT_MOBILE, &strPT_BUSINESS,
                                 &strPT_BUSINESS, &strPT_FAX,  &strPT_PAGER};
    for (int32_t type = 1; type <= kNumberTypeCount; ++type) {
        TPhoneDisplayObject* phone = AddPhone(contact, type, QString::number(type));
        EXPECT_EQ(TPhoneRowDisplay(*phone).GetNumberTypeText(), *defaults[type - 1]) << type;
    }
    // The number columns name the numbers by their English captions.
    const char* columns[] = {"Main Extension", "Home", "Mobile", "Business 1", "Business 2", "Fax", "Pager"};
    for (int32_t type = 1; type <= kNumberTypeCount; ++type)
        EXPECT_EQ(TContactRowDisplay(*contact).GetPhoneByTypeText(columns[type - 1]),
                  contact->Phones().Phone(type));
    EXPECT_EQ(TContactRowDisplay(*contact).GetPhoneByTypeText("Type"), nullptr);

    Services.RenamedColumns[strBUSINESS2_TEXT] = "Office (US)";
    Services.RenamedColumns[strALTERNATE_TEXT] = "Deputy";
    EXPECT_EQ(TPhoneRowDisplay(*contact->Phones().Phone(ntBUSN2)).GetNumberTypeText(), "Office (US)");
    EXPECT_EQ(TPhoneRowDisplay(*contact->Phones().Phone(ntBUSN1)).GetNumberTypeText(), strPT_BUSINESS);
    TAlternateDisplayObject alternate(contact, contact);
    EXPECT_EQ(TAlternateRowDisplay(alternate).GetNumberTypeText(), "Deputy");
}

// A number's state picture: its lamp's, else the unavailable mark, else its type's; an extension without
// a lamp has none. A contact shows its preferred number's.
TEST_F(DisplayTest, StatePictureOfANumber) {
    TContactRepository* contact = AddContact("C1");
    const int32_t images[] = {ciNone,      ciHomeNumber, ciMobileNumber, ciBusiness1Number, ciBusiness2Number,
                              ciFaxNumber, ciPagerNumber};
    for (int32_t type = 1; type <= kNumberTypeCount; ++type) {
        TPhoneDisplayObject* phone = AddPhone(contact, type, QString::number(type));
        EXPECT_EQ(TPhoneRowDisplay(*phone).GetStateImageIndex(false), images[type - 1]) << type;
    }
    TPhoneDisplayObject* extension = contact->Phones().Phone(ntINTNL);
    extension->BLFUnavailable = true;
    EXPECT_EQ(TPhoneRowDisplay(*extension).GetStateImageIndex(false), ciBLFUnavailable);
    extension->SetBLFResource(BLF.Make("R1", brkStaticDevice));
    EXPECT_EQ(TPhoneRowDisplay(*extension).GetStateImageIndex(false), 400);
    EXPECT_EQ(TPhoneRowDisplay(*extension).GetStateImageIndex(true), 401);

    // Internal contacts prefer the extension.
    contact->SetContactType(1);
    EXPECT_EQ(TContactRowDisplay(*contact).GetStateImageIndex(true), 401);
    EXPECT_EQ(TContactRowDisplay(*AddContact("C2")).GetStateImageIndex(true), ciNone);
    extension->SetBLFResource(nullptr);
}

// The phone-status column of a number row shows the number's own state with the RID flag of the
// contact's preferred number; without a preferred number it shows nothing.
TEST_F(DisplayTest, PhoneStatusColumnOfANumberRow) {
    TContactRepository* contact = AddContact("C1", 1);
    TPhoneDisplayObject* extension = AddPhone(contact, ntINTNL, "2001", "T1", "SEP001");
    TPhoneDisplayObject* mobile = AddPhone(contact, ntMOBLE, "07700", "T2", "null");
    mobile->SetBLFResource(BLF.Make("R2", brkOther));
    EXPECT_EQ(TPhoneRowDisplay(*mobile).GetIconColumnImageIndex(strICON_PHONE_STATUS_TEXT), 401);
    extension->SetRID("NULL");
    EXPECT_EQ(TPhoneRowDisplay(*mobile).GetIconColumnImageIndex(strICON_PHONE_STATUS_TEXT), 400);

    TContactRepository* empty = AddContact("C2");
    TPhoneDisplayObject loose(empty, ntMOBLE); // not in the contact's list: no preferred number
    EXPECT_EQ(TPhoneRowDisplay(loose).GetIconColumnImageIndex(strICON_PHONE_STATUS_TEXT), ciNone);
    mobile->SetBLFResource(nullptr);
}

struct NotesCase {
    const char* Notes;
    const char* Absent;
    const char* Letter;
    int32_t Colour;
    int32_t Image; // with no important keyword
};

// The notes colour and picture by colour letter; notes of blanks count as none, an unknown letter has no
// colour and the plain picture.
TEST_F(DisplayTest, NotesColourAndPicture) {
    const NotesCase cases[] = {
        {"", "", "B", kNoInformationColour, ciNone},
        {"  ", " ", "R", kNoInformationColour, ciNone},
        {"\t\r\n", " \t", "R", kNoInformationColour, ciNone},
        {" \t", " On leave", "C", 0xFFFF00, ciContactNotes + 2},
        {"Back at 2", "", "B", 0xFF0000, ciContactNotes + 1},
        {"", "On leave", "C", 0xFFFF00, ciContactNotes + 2},
        {"x", "", "G", 0x008000, ciContactNotes + 3},
        {"x", "", "L", 0x00FF00, ciContactNotes + 4},
        {"x", "", "M", 0x000080, ciContactNotes + 5},
        {"x", "", "N", 0x800000, ciContactNotes + 6},
        {"x", "", "O", 0x008080, ciContactNotes + 7},
        {"x", "", "P", 0xFF00FF, ciContactNotes + 8},
        {"x", "", "R", 0x0000FF, ciContactNotes + 9},
        {"x", "", "T", 0x808000, ciContactNotes + 10},
        {"x", "", "V", 0x800080, ciContactNotes + 11},
        {"x", "", "Z", kNoInformationColour, ciContactNotes},
        {"x", "", "", kNoInformationColour, ciContactNotes},
        {"x", "", "b", kNoInformationColour, ciContactNotes},
    };
    TContactRepository* contact = AddContact("C1");
    for (const NotesCase& c : cases) {
        contact->Notes = c.Notes;
        contact->AbsentMessage = c.Absent;
        contact->NotesColour = c.Letter;
        const TContactRowDisplay display(*contact);
        EXPECT_EQ(display.GetInformationColour(), c.Colour) << c.Notes << "|" << c.Letter;
        EXPECT_EQ(display.GetIconColumnImageIndex(strICON_INFORMATION_TEXT), c.Image)
            << c.Notes << "|" << c.Letter;
        EXPECT_EQ(display.GetIconColumnText(strICON_INFORMATION_TEXT), c.Image == ciNone ? "" : c.Notes);
    }
    // An important keyword moves the picture into the important group, colour kept.
    Services.Keywords = {"urgent"};
    contact->Notes = "Call back, URGENT";
    contact->NotesColour = "R";
    const TContactRowDisplay display(*contact);
    EXPECT_TRUE(display.HasImportantNote());
    EXPECT_EQ(display.GetInformationImageIndex(), ciContactImportantNotes + 9);
    contact->NotesColour = "?";
    EXPECT_EQ(display.GetInformationImageIndex(), ciContactImportantNotes);
    // A number row asks its contact.
    TPhoneDisplayObject* phone = AddPhone(contact, ntMOBLE, "1");
    EXPECT_TRUE(TPhoneRowDisplay(*phone).HasImportantNote());
}

// The notes column's text: the notes, with "," and the absent message for an accessibility role.
TEST_F(DisplayTest, NotesTextForTheRole) {
    TContactRepository* contact = AddContact("C1");
    contact->Notes = "Lunch";
    contact->AbsentMessage = "Back 14:00";
    EXPECT_EQ(TContactRowDisplay(*contact).GetIconColumnText(strICON_INFORMATION_TEXT), "Lunch");
    Environment.VIOC = true;
    EXPECT_EQ(TContactRowDisplay(*contact).GetIconColumnText(strICON_INFORMATION_TEXT), "Lunch,Back 14:00");
}

// The alternates column: assistant over alternates over several numbers, nothing while contacts may not
// be viewed.
TEST_F(DisplayTest, AlternatesIndicator) {
    TContactRepository* ann = AddContact("C1");
    TContactRepository* bob = AddContact("C2");
    const TContactRowDisplay display(*ann);
    auto expect = [&](int32_t indicator, const QString& text, int32_t image) {
        EXPECT_EQ(display.GetAlternatesIndicator(), indicator);
        EXPECT_EQ(display.GetIconColumnText(strICON_ALTERNATES_TEXT), text);
        EXPECT_EQ(display.GetIconColumnImageIndex(strICON_ALTERNATES_TEXT), image);
    };
    AddPhone(ann, ntMOBLE, "1");
    expect(0, QString(), ciNone);
    AddPhone(ann, ntHOME, "2");
    expect(1, strGRAPHIC_DESC_ALT_NO, ciAlternateNumbers);
    ann->Alternates.Add(std::make_unique<TAlternateDisplayObject>(bob, ann), 1);
    expect(2, strGRAPHIC_DESC_ALT_CONTACTS_AVAILABLE, ciAlternateContacts);
    ann->SetAssistant(std::make_unique<TAssistantDisplayObject>(bob, ann));
    expect(3, strGRAPHIC_DESC_ASSISTANT_AVAILABLE, ciAssistantAvailable);
    Environment.ViewContacts = false;
    expect(0, QString(), ciNone);
}

struct PresenceURICase {
    const char* IDField;
    const char* Domain;
    const char* Value;
    const char* Expected;
};

// The presence address: the field the source knows the contact by, with "@" and the domain added to a
// value that has no "@".
TEST_F(DisplayTest, PresenceAddressTakesTheSourceDomain) {
    const PresenceURICase cases[] = {
        {"EMAIL", "example.org", "ann", "ann@example.org"},
        {"EMAIL", "example.org", "ann@corp.example", "ann@corp.example"},
        {"EMAIL", "", "ann", "ann"},
        {"EMAIL", "example.org", "", ""},
        {"USER_FIELD_2", "example.org", "a.adams", "a.adams@example.org"},
        {"email_3", "sip.example", "x3", "x3@sip.example"}, // the IDField is kept upper case
        {"NICKNAME", "example.org", "ann", ""},             // not a field sources may use
    };
    TContactRepository* contact = AddContact("C1");
    contact->SetField(cfUserField2, "a.adams");
    TRRGDetails& group = Services.AddGroup("G1");
    Services.Priority = &group;
    for (const PresenceURICase& c : cases) {
        Services.AddDriver(group, dtXMPPonSite, c.IDField, c.Domain);
        contact->SetField(cfEmail1, c.Value);
        contact->SetField(cfEmail3, c.Value);
        EXPECT_EQ(TContactRowDisplay(*contact).GetPresenceURI(dtXMPPonSite), c.Expected)
            << c.IDField << "|" << c.Domain << "|" << c.Value;
    }
    // A source the group does not enable, an unknown type and no group at all give none.
    EXPECT_EQ(TContactRowDisplay(*contact).GetPresenceURI(dtHalcot), QString());
    EXPECT_EQ(TContactRowDisplay(*contact).GetPresenceURI(9), QString());
    Services.Priority = nullptr;
    EXPECT_EQ(TContactRowDisplay(*contact).GetPresenceURI(dtXMPPonSite), QString());
}

// The icon columns that come from the presence statuses and the extension's lamp.
TEST_F(DisplayTest, PresenceAndLampIconColumns) {
    TContactRepository* contact = AddContact("C1", 1);
    TRRGDetails& group = Services.AddGroup("G1");
    Services.Priority = &group;
    group.DefaultDriver = Services.AddDriver(group, dtUCMA, "EMAIL", "");
    Services.SetStatus(dtUCMA, {true, "In a meeting", 77, true, {}});
    Services.SetStatus(dtCalendar, {true, "Busy until 15:00", 12, true, {}});
    const TContactRowDisplay display(*contact);
    EXPECT_EQ(display.GetIconColumnText(strICON_DEFAULT_PRESENCE_TEXT), "In a meeting");
    EXPECT_EQ(display.GetIconColumnImageIndex(strICON_DEFAULT_PRESENCE_TEXT), 77);
    EXPECT_EQ(display.GetIconColumnText(strICON_CALENDAR_TEXT), "Busy until 15:00");
    EXPECT_EQ(display.GetIconColumnImageIndex(strICON_CALENDAR_TEXT), 12);
    EXPECT_EQ(display.GetIconColumnText(strICON_USER_PRESENCE_TEXT), QString());
    EXPECT_EQ(display.GetIconColumnImageIndex(strICON_USER_PRESENCE_TEXT), ciNone);
    EXPECT_EQ(display.GetIconColumnImageIndex("Unknown Icon"), ciNone);

    // The default status needs a usable driver of a source the group enables.
    group.DefaultDriver = Services.AddDriver(group, dtUCMA, "EMAIL", "", false);
    EXPECT_EQ(display.GetIconColumnText(strICON_DEFAULT_PRESENCE_TEXT), QString());
    EXPECT_EQ(display.GetIconColumnImageIndex(strICON_DEFAULT_PRESENCE_TEXT), ciNone);

    // Phone status: the lamp's text for the preferred number's RID, else the type unless an extension.
    EXPECT_EQ(display.GetIconColumnText(strICON_PHONE_STATUS_TEXT), QString());
    TPhoneDisplayObject* extension = AddPhone(contact, ntINTNL, "2001", "T1", "SEP1");
    EXPECT_EQ(display.GetIconColumnText(strICON_PHONE_STATUS_TEXT), QString());
    extension->SetBLFResource(BLF.Make("R1", brkOnDemand));
    EXPECT_EQ(display.GetIconColumnText(strICON_PHONE_STATUS_TEXT), "R1 state with RID");
    EXPECT_EQ(display.GetIconColumnImageIndex(strICON_PHONE_STATUS_TEXT), 501);
    EXPECT_EQ(display.GetIconColumnText(strICON_WHISPER_PAGE_TEXT), "R1 pages");
    EXPECT_EQ(display.GetIconColumnImageIndex(strICON_WHISPER_PAGE_TEXT), biWhisperPageAvailable);
    extension->SetBLFResource(nullptr);
    EXPECT_EQ(display.GetIconColumnImageIndex(strICON_WHISPER_PAGE_TEXT), ciNone);
    contact->SetContactType(2);
    contact->Phones().Remove(extension);
    AddPhone(contact, ntPAGER, "555");
    EXPECT_EQ(display.GetIconColumnText(strICON_PHONE_STATUS_TEXT), strPT_PAGER);
}

} // namespace
