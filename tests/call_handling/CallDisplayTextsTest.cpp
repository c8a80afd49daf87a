// The caller's texts of the operator's and the queued call rows: the number as shown and as dialled,
// the name lines by the name right and the page group, and the internal/external text.

#include "call_handling/CallDisplayTexts.h"
#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "session/calls/CallsServices.h"
#include "session/calls/LocalCall.h"
#include "session/calls/QueueCall.h"

#include <gtest/gtest.h>

namespace {

constexpr char kFarNumber[] = "01632960001";

TCallerTextFacts Facts(bool nameResolving, bool stripDigits = false, const char* lastDialled = "",
                       const char* pageGroup = "") {
    TCallerTextFacts facts;
    facts.NameResolving = nameResolving;
    facts.StripDigits = stripDigits;
    facts.LastDialledNumber = QString::fromLatin1(lastDialled);
    facts.PageGroupName = QString::fromLatin1(pageGroup);
    return facts;
}

struct CallerTextsCase {
    const char* Label;
    TCallerTextFacts Facts;
    const char* Name;
    const char* Company;
    int32_t Origin;          // 1 internal
    const char* KeptDialled; // the dialled number the call had before
    const char* NameText;
    const char* CompanyText;
    const char* DisplayNumber;
    bool Internal;
};

TEST(CallerDisplayTexts, NumberNamesAndCallTypeFollowTheFacts) {
    const TStringConstantsForm messages(nullptr);
    const TCallerTextFacts named = Facts(true);
    const TCallerTextFacts unnamed = Facts(false);
    const TCallerTextFacts stripped = Facts(true, true, "9016329");
    const TCallerTextFacts strippedNothingDialled = Facts(false, true);
    const TCallerTextFacts paged = Facts(true, false, "", "Night Porters");
    const CallerTextsCase cases[] = {
        {"name and company", named, "Amelia Hartwell", "Harbour Freight", 0, "", "Amelia Hartwell",
         "Harbour Freight", kFarNumber, false},
        {"company alone moves up", named, "", "Harbour Freight", 0, "", "Harbour Freight", "", kFarNumber,
         false},
        {"no contact", named, "", "", 1, "", "", "", kFarNumber, true},
        {"no right: no names", unnamed, "Amelia Hartwell", "Harbour Freight", 0, "", "", "", kFarNumber,
         false},
        {"a stale dialled number is replaced", unnamed, "", "", 0, "2001", "", "", kFarNumber, false},
        {"stripped: the last dialled number", stripped, "", "", 0, "", "", "", "9016329", false},
        {"stripped: the dialled number is kept", stripped, "", "", 0, "2001", "", "", "2001", false},
        {"stripped, nothing dialled: the far number", strippedNothingDialled, "", "", 0, "", "", "",
         kFarNumber, false},
        {"a page group names the call", paged, "Amelia Hartwell", "Harbour Freight", 1, "", "Night Porters",
         "", kFarNumber, true},
        {"a page group without the name right", Facts(false, false, "", "Night Porters"), "", "", 0, "",
         "Night Porters", "", kFarNumber, false},
    };
    for (const CallerTextsCase& c : cases) {
        TLocalCall call;
        call.PartyDetails->CLI->SetDetails(QString::fromLatin1(kFarNumber), QString::fromLatin1(c.Name));
        call.PartyDetails->CLI->Company = QString::fromLatin1(c.Company);
        call.PartyDetails->CLI->IsEmpty = false;
        call.Origin = c.Origin;
        call.DisplayNumber = QString::fromLatin1(c.KeptDialled);
        call.NameText = QStringLiteral("left over");
        call.CompanyText = QStringLiteral("left over");
        GP_SetCallerDisplayTexts(call, c.Facts);
        EXPECT_EQ(call.NumberText, QString::fromLatin1(kFarNumber)) << c.Label;
        EXPECT_EQ(call.DisplayNumber, QString::fromLatin1(c.DisplayNumber)) << c.Label;
        EXPECT_EQ(call.NameText, QString::fromLatin1(c.NameText)) << c.Label;
        EXPECT_EQ(call.CompanyText, QString::fromLatin1(c.CompanyText)) << c.Label;
        EXPECT_EQ(call.CallTypeText, c.Internal ? strCO_INTERNAL : strCO_EXTERNAL) << c.Label;
    }
}

// The downloaded page groups as the call handling looks them up.
class OnePageGroup final : public ICallsDownload {
public:
    void DownloadsAfterServerInfo() override {}
    void DownloadPresenceDetails() override {}
    QString PageGroupName(const QString& reference) override {
        return reference == QLatin1String("PG7") ? QStringLiteral("Night Porters") : QString();
    }
};

TEST(CallerDisplayTexts, QueuedCallIsNamedByItsKnownPageGroupAndMarkedShown) {
    const TStringConstantsForm messages(nullptr);
    OnePageGroup groups;
    const TScopedService<ICallsDownload> scope(&groups);
    for (const char* reference : {"PG7", "PG8"}) {
        TQueueCall call;
        call.PartyDetails->CLI->SetDetails(QString::fromLatin1(kFarNumber), QString());
        call.PageForGroup = QString::fromLatin1(reference);
        call.CallForName = QStringLiteral("Front Desk");
        GP_SetCallDisplayTexts(call);
        EXPECT_EQ(call.NameText,
                  QLatin1String(reference) == "PG7" ? QStringLiteral("Night Porters") : QString())
            << reference;
        EXPECT_EQ(call.DisplayNumber, QString::fromLatin1(kFarNumber)) << reference;
        // Without the right to see resolved names the call's target is not named either.
        EXPECT_TRUE(call.CallForName.isEmpty()) << reference;
        EXPECT_TRUE(call.Marks.Displayed) << reference;
    }
}

} // namespace
