// The order of the operator's directory as the site's sort settings make it: padded, a last name sorts
// before every longer name that begins with it ("Smith" before "Smithson"), whatever first names follow;
// unpadded, the last and first names run together and "SmithZed" sorts after "SmithsonAdams".

#include "ReadyOperatorWindow.h"

#include "call_lists/DirectoryListModel.h"
#include "call_lists/DirectoryListView.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "core/ServiceRegistry.h"
#include "platform/Messages.h"
#include "session/contacts/ContactRows.h"
#include "settings/QelXMLConfig.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using windowtest::kStepWaitMs;

struct TSortCase {
    bool Padded;
    bool SmithFirst;
};
void PrintTo(const TSortCase& c, std::ostream* os) {
    *os << (c.Padded ? "padded" : "unpadded");
}

class DirectorySortOrder : public windowtest::ReadyOperatorWindow,
                           public testing::WithParamInterface<TSortCase> {
protected:
    TDirectoryListView& List() { return Window().DirectoryArea().MainFrame()->ListView(); }
    // A contact with its names and a number in the operator's own directory group; the refs end in the
    // contact's own two digits.
    void AddAtServer(const char* digits, const char* lastName, const char* firstName, const char* number) {
        const QString contact = ContactRef(digits);
        const auto ref = [digits](const char* head) { return QString::fromLatin1(head).arg(digits); };
        const auto item = [&](const char* itemHead, const char* property, const char* value) {
            return QJsonObject{{"kind", "configurationChange"},
                               {"state", "add"},
                               {"recordKind", "contactItem"},
                               {"record", QJsonObject{{"itemRef", ref(itemHead)},
                                                      {"contactRef", contact},
                                                      {"propertyRef", property},
                                                      {"value", value}}}};
        };
        const QString numberRef = ref("{8D3F2174-0B%1-4C1B-9E3D-5E6F00001234}");
        const QString groupNumberRef = ref("AF514396-0B%1-4C1B-9E3D-5E6F00001234");
        Push({QJsonObject{{"kind", "configurationChange"},
                          {"state", "add"},
                          {"recordKind", "contactDetails"},
                          {"record", QJsonObject{{"contactRef", contact},
                                                 {"contactType", 1},
                                                 {"field3", lastName},
                                                 {"field4", firstName},
                                                 {"field5", "Reception"}}}},
              QJsonObject{{"kind", "configurationChange"},
                          {"state", "add"},
                          {"recordKind", "contactNumber"},
                          {"record", QJsonObject{{"numberRef", numberRef},
                                                 {"contactRef", contact},
                                                 {"numberType", 1},
                                                 {"number", number}}}},
              QJsonObject{{"kind", "configurationChange"},
                          {"state", "add"},
                          {"recordKind", "dirGroupNumber"},
                          {"record", QJsonObject{{"groupNumberRef", groupNumberRef},
                                                 {"contactRef", contact},
                                                 {"groupRef", "9E403285-0001-4C1B-9E3D-5E6F00001234"}}}},
              item("{7C2E1063-0B%1-4C1B-9E3D-5E6F00001234}", "PRP000011", firstName),
              item("{7C2E1063-0C%1-4C1B-9E3D-5E6F00001234}", "PRP000012", lastName)});
    }
    static QString ContactRef(const char* digits) {
        return QStringLiteral("6B1D0F52-0B%1-4C1B-9E3D-5E6F00001234").arg(QLatin1String(digits));
    }
};

TEST_P(DirectorySortOrder, ALastNameSortsBeforeLongerOnesOnlyWhenPadded) {
    Qelcfg->PadPrimarySort = GetParam().Padded;
    Qelcfg->PadSecondarySort = GetParam().Padded;
    ASSERT_NO_FATAL_FAILURE(StartReady());
    TDirectoryListView& list = List();
    ASSERT_TRUE(platform::pumpUntil([&] { return list.Model().rowCount() > 10; }, kStepWaitMs))
        << "the logged-in tab shows the directory";
    const int32_t rowsBefore = list.Model().rowCount();

    const QString smith = ContactRef("01");
    const QString smithson = ContactRef("02");
    AddAtServer("01", "Smith", "Zed", "01632960981");
    AddAtServer("02", "Smithson", "Adams", "01632960982");
    const auto named = [&](const QString& contact) {
        const TCustomContactRepository* row = list.Model().ContactAt(list.Model().RowOfContact(contact));
        QString last;
        if (row) row->GetSortKey(1, last);
        return !last.isEmpty();
    };
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return list.Model().rowCount() == rowsBefore + 2 && named(smith) && named(smithson); },
        kStepWaitMs))
        << list.Model().rowCount() << " rows of " << rowsBefore;
    const int32_t smithRow = list.Model().RowOfContact(smith);
    const int32_t smithsonRow = list.Model().RowOfContact(smithson);
    ASSERT_GE(smithRow, 0);
    ASSERT_GE(smithsonRow, 0);
    EXPECT_EQ(smithRow < smithsonRow, GetParam().SmithFirst) << smithRow << " " << smithsonRow;
    Finish();
}

INSTANTIATE_TEST_SUITE_P(SortSettings, DirectorySortOrder,
                         testing::Values(TSortCase{true, true}, TSortCase{false, false}));

} // namespace
