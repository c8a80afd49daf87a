// The add-contact helper's checks before anything is sent: the main number by contact type, markup in a
// field (naming its caption), in the notes and absent message, and a directory the operator may not add
// to; a valid contact with no server to send to is reported as not added.

#include "DialogsTestSupport.h"

#include "core/StringConstants.h"
#include "dialogs/AddContactHelper.h"

#include <QWidget>

namespace {

using dialogstest::DialogTest;

class AddContactHelperTest : public DialogTest {};

TEST_F(AddContactHelperTest, ValidationRefusesWithTheTextAndPlaceOfTheFault) {
    const QString markup = QStringLiteral("\r\n\r\n") + strPOTENTIALLY_DANGEROUS_INPUT_VALUE_DETECTED +
                           QStringLiteral("\r\n\r\n");
    struct Case {
        const char* Name;
        int32_t Type;
        std::vector<std::pair<const char*, const char*>> Details; // property, value
        QString Notes, Absent;
        TAddContactTarget Target;
        QString Message; // empty: passes the checks
        QString Field;   // the field an EInvalidData names
    };
    const TAddContactTarget whole;
    const TAddContactTarget group{false, "GRP00007", "Plumbers"};
    const Case cases[] = {
        {"internal without extension",
         1,
         {{"FIRST_NAME", "Ida"}, {"BUSN1", "0123"}},
         {},
         {},
         group,
         strMUST_ENTER_EXTENSION_NO,
         {}},
        {"external with only a blank business number",
         2,
         {{"BUSN1", "  "}},
         {},
         {},
         group,
         strMUST_ENTER_ATLEAST_ONE_CONTACT,
         {}},
        {"external ignores an extension",
         2,
         {{"INTNL", "2188"}},
         {},
         {},
         group,
         strMUST_ENTER_ATLEAST_ONE_CONTACT,
         {}},
        {"external with only a pager", 2, {{"PAGER", "07700"}}, {}, {}, group, {}, {}},
        {"internal with the extension after a business number",
         1,
         {{"BUSN1", "0123"}, {"INTNL", "2188"}},
         {},
         {},
         group,
         {},
         {}},
        {"markup in a field names its caption",
         1,
         {{"INTNL", "2188"}, {"LAST_NAME", "Var<b>ga"}},
         {},
         {},
         group,
         "Invalid Last Name." + markup + "<b",
         "LAST_NAME"},
        {"markup in the notes names Notes",
         1,
         {{"INTNL", "2188"}},
         "see <a",
         {},
         group,
         "Invalid Notes." + markup + "<a",
         {}},
        {"markup in the absent message",
         1,
         {{"INTNL", "2188"}},
         {},
         "</x>",
         group,
         "Invalid Absent Message." + markup + "</",
         {}},
        {"no group of the full directory may be amended",
         1,
         {{"INTNL", "2188"}},
         {},
         {},
         whole,
         "You do not have permission to add a contact to the \"Full Directory\" directory.",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget tab;
        QStringList errors;
        int completions = 0;
        bool success = true;
        TAddContactHelper helper(
            &tab, [&](TAddContactHelper&, const QString& text) { errors << text; },
            [&](TAddContactHelper&, bool ok) {
                ++completions;
                success = ok;
            },
            c.Type);
        const QString captions[][2] = {{"FIRST_NAME", strFIRST_NAME_TEXT}, {"LAST_NAME", strLAST_NAME_TEXT}};
        for (const auto& [property, value] : c.Details) {
            QString caption = QLatin1String(property);
            for (const auto& [name, text] : captions)
                if (name == caption) caption = text;
            helper.AddDetail(QLatin1String(value), QLatin1String(property), caption);
        }
        helper.SetInformation(c.Notes, c.Absent, QString());
        try {
            helper.ValidateAndStart(c.Target);
            EXPECT_TRUE(c.Message.isEmpty()) << "no refusal";
            // No server to send to: the contact is reported not added, and the tab is usable again.
            EXPECT_EQ(errors, QStringList{strMSG_FAILED_ADD_CONTACT});
            EXPECT_EQ(completions, 1);
            EXPECT_FALSE(success);
            EXPECT_TRUE(tab.isEnabled());
        } catch (const EValidationFailure& failure) {
            EXPECT_EQ(failure.Message(), c.Message);
            const auto* data = dynamic_cast<const EInvalidData*>(&failure);
            EXPECT_EQ(data ? data->Field : QString(), c.Field);
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_EQ(completions, 0);
        }
        // An answer to a request the helper never sent is left to the other handlers.
        EXPECT_FALSE(helper.HandleConfirmation(4711, "CON00099"));
        EXPECT_FALSE(helper.HandleFailure(4711, "busy"));
    }
}

} // namespace
