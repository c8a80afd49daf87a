// The rules of a contact's alternate numbers list and of the alternate picker: which rows the list shows
// and in which order, how a column click sorts them, which picks are refused, and which search edits
// typing empties.

#include "core/StringConstants.h"
#include "dialogs/AltNumbersFrame.h"
#include "dialogs/AlternatePicking.h"
#include "session/contacts/ContactRows.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Bram with an extension, a mobile and a business number; Chloe his assistant; Dev and Elin his
// alternates (in that order); Dev and Elin have extensions.
class AlternateNumbersRows : public ::testing::Test {
protected:
    void SetUp() override {
        for (TContactRepository* contact : {&Bram, &Chloe, &Dev, &Elin})
            contact->SetContactType(1);
        AddPhone(Bram, ntINTNL, "2101");
        AddPhone(Bram, 3, "07700 900001");
        AddPhone(Bram, 4, "01632 960001");
        AddPhone(Chloe, ntINTNL, "2102");
        AddPhone(Dev, ntINTNL, "2103");
        AddPhone(Elin, ntINTNL, "2104");
        Bram.SetAssistant(std::make_unique<TAssistantDisplayObject>(&Chloe, &Bram));
        Bram.Alternates.Add(std::make_unique<TAlternateDisplayObject>(&Dev, &Bram), 1);
        Bram.Alternates.Add(std::make_unique<TAlternateDisplayObject>(&Elin, &Bram), 2);
    }
    static void AddPhone(TCustomContactRepository& contact, int32_t type, const char* number) {
        auto phone = std::make_unique<TPhoneDisplayObject>(&contact, type);
        phone->InitNumber(QString::fromLatin1(number));
        ASSERT_TRUE(contact.Phones().AddNumber(phone));
    }
    static QStringList Numbers(const std::vector<TAltNumbersRow>& rows) {
        QStringList numbers;
        for (const TAltNumbersRow& row : rows)
            numbers << row.Number();
        return numbers;
    }

    // The captions the order names come from the message table.
    const TStringConstantsForm Messages{nullptr};
    TContactRepository Chloe{QStringLiteral("C2")}, Dev{QStringLiteral("C3")}, Elin{QStringLiteral("C4")};
    TContactRepository Bram{QStringLiteral("C1")};
};

TEST_F(AlternateNumbersRows, FollowTheOrderLeaveOutTheExcludedTypeAndHonourAvailability) {
    const QStringList standard{strBUSINESS1_TEXT, strBUSINESS2_TEXT, strHOME_TEXT,
                               strMOBILE_TEXT,    strFAX_TEXT,       strPAGER_TEXT,
                               strASSISTANT_TEXT, strALTERNATE_TEXT, strEXT_NO_TEXT};
    const struct {
        const char* Name;
        QStringList Order;
        bool AlternatesAvailable;
        int32_t Excluded;
        int32_t Kind;
        QString OwnAlternate;
        QStringList Expected;
    } cases[] = {
        {"standard order, nothing left out",
         standard,
         true,
         -1,
         1,
         {},
         {"01632 960001", "07700 900001", "2102", "2103", "2104", "2101"}},
        {"the extension the caller shows left out",
         standard,
         true,
         ntINTNL,
         3,
         {},
         {"01632 960001", "07700 900001", "2102", "2103", "2104"}},
        {"alternates never left out by the number type",
         standard,
         true,
         ntINTNL,
         1,
         {},
         {"01632 960001", "07700 900001", "2102", "2103", "2104"}},
        {"without alternate contacts only his own numbers",
         standard,
         false,
         -1,
         1,
         {},
         {"01632 960001", "07700 900001", "2101"}},
        {"the operator's own order",
         {strALTERNATE_TEXT, strEXT_NO_TEXT, strASSISTANT_TEXT},
         true,
         -1,
         1,
         {},
         {"2103", "2104", "2101", "2102"}},
        {"the own status's alternate first in the warning",
         {strEXT_NO_TEXT},
         true,
         -1,
         kAltNumbersWarningKind,
         QStringLiteral(" 2199 "),
         {"2199", "2101"}},
        {"the own status's alternate only in the warning",
         {strEXT_NO_TEXT},
         true,
         -1,
         1,
         QStringLiteral("2199"),
         {"2101"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAltNumbersSource source;
        source.Order = c.Order;
        source.AlternatesAvailable = c.AlternatesAvailable;
        source.ExcludedType = c.Excluded;
        source.ListKind = c.Kind;
        source.OwnPresenceAlternate = c.OwnAlternate;
        EXPECT_EQ(Numbers(GP_AltNumbersRows(Bram, source)), c.Expected);
    }
}

TEST_F(AlternateNumbersRows, AnAlternateWhoseContactWentIsNotListed) {
    Bram.Alternates.GetItem(0)->Target = nullptr;
    TAltNumbersSource source;
    source.Order = {strALTERNATE_TEXT};
    const std::vector<TAltNumbersRow> rows = GP_AltNumbersRows(Bram, source);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Kind, arkAlternate);
    EXPECT_EQ(rows[0].Contact, &Elin);
    // An alternate dials its contact's preferred number from that contact's row.
    EXPECT_EQ(rows[0].NumberRow(), Elin.Phones().Phone(ntINTNL));
}

TEST(AlternatePicking, RefusedPicks) {
    const TStringConstantsForm messages{nullptr};
    const QStringList assistants{"C2"}, alternates{"C3", "C4"};
    const struct {
        TFormType Type;
        const char* Chosen;
        const char* Edited;
        QString Expected;
    } cases[] = {
        {ftSelectAlternate, "C1", "C1", strCONTACT_CANT_BE_ADDED_TO_ITSELF},
        {ftSelectCallFWD, "C1", "C1", strFWD_CANT_BE_ADDED_TO_ITSELF},
        {ftSelectAlternate, "C2", "C1", strCONTACT_ALREADY_USED_AS_ASSISTANT},
        {ftSelectAlternate, "C4", "C1", strCONTACT_ALREADY_USED_AS_ALTERNATE},
        {ftSelectAlternate, "C5", "C1", QString()},
        // A forward destination may be anybody else, assistant and alternates included.
        {ftSelectCallFWD, "C2", "C1", QString()},
        // A new contact (no reference yet) is nobody's self.
        {ftSelectAlternate, "C5", "", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Chosen) + " for " + c.Edited);
        EXPECT_EQ(GP_AlternatePickerRefusal(c.Type, c.Chosen, c.Edited, assistants, alternates), c.Expected);
    }
}

TEST(AlternatePicking, SearchEditsTypingEmpties) {
    const struct {
        int32_t Changed;
        bool AndSearching;
        bool ClearOnAnd;
        QList<int32_t> Expected;
    } cases[] = {
        {3, false, false, {1, 2, 4, 5, 6}}, // one edit at a time
        {3, false, true, {1, 2, 4, 5, 6}},
        {3, true, true, {4, 5, 6}}, // AND searching keeps those before
        {3, true, false, {}},       // ... and, without clearing, those after too
        {1, false, false, {2, 3, 4, 5, 6}},
        {6, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Changed);
        EXPECT_EQ(GP_AlternatePickerEditsToClear(c.Changed, c.AndSearching, c.ClearOnAnd), c.Expected);
    }
}

} // namespace
