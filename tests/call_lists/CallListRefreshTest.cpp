// What the lists show after a change: the caller's texts of a held row and the call-progress columns
// after a font-size step.

#include "call_handling/HeldCallDisplay.h"
#include "call_lists/CallListDrawing.h"
#include "call_lists/CallListModels.h"
#include "call_lists/EnhancedColumnsListView.h"
#include "core/StringConstants.h"
#include "session/calls/ServiceQCall.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelStartupConfigU.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// ---- The caller's texts of a held row -----------------------------------------------------------------

struct HeldTextsCase {
    const char* Label;
    bool NameResolving;
    const char* Name;
    const char* Company;
    int32_t Origin; // 1 internal
    const char* NameText;
    const char* CompanyText;
    const char* CallForName;
};

TEST(HeldRowTexts, CallerNumberNameAndCompanyFollowTheNameRight) {
    const TStringConstantsForm messages(nullptr);
    const HeldTextsCase cases[] = {
        {"name and company", true, "Amelia Hartwell", "Harbour Freight", 0, "Amelia Hartwell",
         "Harbour Freight", "Front Desk"},
        {"company alone moves up", true, "", "Harbour Freight", 0, "Harbour Freight", "", "Front Desk"},
        {"no contact: external", true, "", "", 0, "External", "", "Front Desk"},
        {"no contact: internal", true, "", "", 1, "Internal", "", "Front Desk"},
        {"no right: no names", false, "Amelia Hartwell", "Harbour Freight", 0, "External", "", "2000"},
    };
    for (const HeldTextsCase& c : cases) {
        TServiceQCall call;
        call.PartyDetails->CLI->SetDetails(QStringLiteral("01632960001"), QString::fromLatin1(c.Name));
        call.PartyDetails->CLI->Company = QString::fromLatin1(c.Company);
        call.PartyDetails->CLI->IsEmpty = false;
        call.Origin = c.Origin;
        call.CallForName = QStringLiteral("Front Desk");
        call.CallForExt = QStringLiteral("2000");
        GP_SetHeldCallDisplayTexts(call, c.NameResolving);
        EXPECT_EQ(call.NumberText, QStringLiteral("01632960001")) << c.Label;
        EXPECT_EQ(call.NameText, QString::fromLatin1(c.NameText)) << c.Label;
        EXPECT_EQ(call.CompanyText, QString::fromLatin1(c.CompanyText)) << c.Label;
        EXPECT_EQ(call.CallForName, QString::fromLatin1(c.CallForName)) << c.Label;
    }
}

// The row is added or refreshed with the caller's texts already set.
class TextsAtRowChange final : public ICallProgressRows {
public:
    explicit TextsAtRowChange(const TCustomCallObject& call) : FCall(call) {}
    void UpdateHeldCallRow(int32_t, TCallRowMode mode) override {
        Seen.push_back({mode, FCall.NumberText, FCall.NameText});
    }
    struct TSeen {
        TCallRowMode Mode;
        QString Number, Name;
    };
    std::vector<TSeen> Seen;

private:
    const TCustomCallObject& FCall;
};

TEST(HeldRowTexts, HeldRowIsAddedAndRefreshedWithTheCallersTexts) {
    const TStringConstantsForm messages(nullptr);
    TServiceQCall call;
    call.CallID = 41;
    call.CallReason = QStringLiteral("Held");
    call.PartyDetails->CLI->SetDetails(QStringLiteral("01632960001"), QString());
    TextsAtRowChange rows(call);
    GP_UpdateHeldCallDisplay(&call, 0, rows);
    call.PartyDetails->CLI->SetDetails(QStringLiteral("01632960002"), QString());
    GP_UpdateHeldCallDisplay(&call, 2, rows);
    ASSERT_EQ(rows.Seen.size(), 2u);
    EXPECT_EQ(rows.Seen[0].Mode, crmAdd);
    EXPECT_EQ(rows.Seen[0].Number, QStringLiteral("01632960001"));
    EXPECT_EQ(rows.Seen[0].Name, strCO_EXTERNAL);
    EXPECT_EQ(rows.Seen[1].Mode, crmRefresh);
    EXPECT_EQ(rows.Seen[1].Number, QStringLiteral("01632960002"));
}

// ---- Call-progress columns after a font-size step ----------------------------------------------------

class RefreshNoCalls final : public ICallListSource {
public:
    TCustomCallObject* FindCall(TCallListKind, int32_t) const override { return nullptr; }
    TQueuesList* Queues() const override { return nullptr; }
    QString ServiceQueueRef() const override { return {}; }
};

class CallProgressColumns : public ::testing::Test {
protected:
    void SetUp() override {
        TQelDefaultAppSettings::Initialise(2);
        QelStartupCfg = std::make_unique<TQelXMLStartupConfig>();
        // The operator's widths just fit the captions in the small font.
        const QFontMetrics small(View.font());
        QelStartupCfg->HeldForColumnWidth = small.horizontalAdvance(strCALL_FOR_TEXT) + 2 * kColumnMargin;
        QelStartupCfg->HeldTimeColumnWidth = small.horizontalAdvance(strWAIT_TIME_TEXT) + 2 * kColumnMargin;
        QelStartupCfg->HeldCallFromColumnWidth =
            small.horizontalAdvance(strCALL_FROM_TEXT) + 2 * kColumnMargin;
        QelStartupCfg->HeldStatusColumnWidth = small.horizontalAdvance(strSTATUS_TEXT) + 2 * kColumnMargin;
        View.setModel(&Model);
        GP_SetupCallProgressColumns(View);
    }
    void TearDown() override { QelStartupCfg.reset(); }

    const TStringConstantsForm Messages{nullptr};
    RefreshNoCalls Source;
    TCallProgressModel Model{Source};
    TEnhancedColumnsListView View;
};

TEST_F(CallProgressColumns, CaptionsStayWholeAfterALargerFont) {
    QFont larger = View.font();
    larger.setPointSize(larger.pointSize() + 8);
    View.setFont(larger);
    GP_RefitCallProgressColumns(View);
    const QFontMetrics metrics(View.header()->font());
    for (int column = 1; column <= 4; ++column) {
        const QString caption = Model.headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(View.header()->sectionSize(column), metrics.horizontalAdvance(caption)) << column;
    }
}

} // namespace
