// The request document binding with which single subscriptions are closed, and the statistics document.

#include "presence_client/PresenceServerDocuments.h"

#include <gtest/gtest.h>

namespace {

// Builds close requests through typed element classes and compares the serialized text, then reads
// a statistics document through the same kind of classes. In both directions a factory function
// returns the document and sets the caller's root pointer, and the tests keep the document in a
// local for as long as they use that root. Getters are not pure reads: some add a missing element
// or attribute with its default, so the order of reads and XML() calls affects the output.
TEST(PresenceServerRequestDocument, CloseRequestsHoldOneUsersElementPerSubscription) {
    TXMLPresenceServerType* root = nullptr;
    std::unique_ptr<TXMLDocument> document = NewPresenceServer(root);
    EXPECT_EQ(document->Version(), "1.0");
    root->SetSessionID("S1");
    root->SetEvent("Event.Subscription");
    root->SetProcess("Close");
    const struct {
        const char* Driver;
        const char* Address;
    } subscriptions[] = {{"XMPP1", "ann@example.com"}, {"UCMA1", "bob@example.com"}};
    for (const auto& s : subscriptions) {
        // Add() appends a new Users element on each call, and URI() creates its child on first
        // use, so one pass yields one complete subscription.
        TXMLURIType* uri = root->Add()->URI();
        uri->SetDriver(s.Driver);
        uri->SetAddress(s.Address);
    }
    // The comparison is exact, so it also fixes the attribute order, which here is the order of
    // the setter calls, and the absence of white space between elements.
    EXPECT_EQ(root->XML(), "<PresenceServer sessionid=\"S1\" event=\"Event.Subscription\" process=\"Close\">"
                           "<Users><URI driver=\"XMPP1\" address=\"ann@example.com\"/></Users>"
                           "<Users><URI driver=\"UCMA1\" address=\"bob@example.com\"/></Users>"
                           "</PresenceServer>");
    EXPECT_EQ(root->Count(), 2);
    // Items counts from zero, so index 1 is the second subscription, bob's.
    EXPECT_EQ(root->Items(1)->URI()->Address(), "bob@example.com");
}

// Without a call to Add() the root has no children and closes itself. The session identifier is
// never set, so its attribute is left out, not written empty.
TEST(PresenceServerRequestDocument, ACloseAllRequestIsTheRootAlone) {
    TXMLPresenceServerType* root = nullptr;
    std::unique_ptr<TXMLDocument> document = NewPresenceServer(root);
    root->SetEvent("Event.Subscription");
    root->SetProcess("CloseAll");
    EXPECT_EQ(root->XML(), "<PresenceServer event=\"Event.Subscription\" process=\"CloseAll\"/>");
}

TEST(PresenceServerRequestDocument, AUsersElementWithoutURIGainsAnEmptyOne) {
    TXMLPresenceServerType* root = nullptr;
    std::unique_ptr<TXMLDocument> document = NewPresenceServer(root);
    TXMLUsersType* users = root->Add();
    // This read changes the document: URI() adds the element and Address() writes the empty
    // attribute. The driver is not read and so does not appear in the text below.
    EXPECT_EQ(users->URI()->Address(), "");
    EXPECT_EQ(root->XML(), "<PresenceServer><Users><URI address=\"\"/></Users></PresenceServer>");
}

// Written from the document's element table.
const char* const kStatistics = R"(<?xml version="1.0"?>
<PresenceServer>
  <DriverStatistics>
    <DriverStats type="XMPP" instancenumber="2">
      <DriverName>XMPP1</DriverName>
      <DriverStatus code="2"/>
      <ActiveSubscriptions>14</ActiveSubscriptions>
      <PendingSubscriptions>3</PendingSubscriptions>
      <ClosingSubscriptions>1</ClosingSubscriptions>
      <TimeOfLastSub>1700000000</TimeOfLastSub>
    </DriverStats>
    <DriverStats type="UCMA">
      <DriverName>UCMA1</DriverName>
      <ActiveSubscriptions>many</ActiveSubscriptions>
    </DriverStats>
  </DriverStatistics>
  <SystemStatistics>
    <TotalActiveSubscriptions>14</TotalActiveSubscriptions>
    <TotalConnections>5</TotalConnections>
  </SystemStatistics>
  <NetworkStatistics>
    <Client connection="10.0.0.7:50123" registered="true" subscriptions="9"/>
    <Client connection="10.0.0.8:50124" registered=""/>
  </NetworkStatistics>
  <PerformanceStatistics>
    <CPU latest="12" average="7"/>
    <RAM latest="512" average="480"/>
    <HDD free="20 GB"/>
  </PerformanceStatistics>
</PresenceServer>)";

TEST(PresenceServerStatisticsDocument, ReadsEveryValueWithItsDefaults) {
    TXMLStatisticsType* root = nullptr;
    // Sets root to the statistics root, from which the four sections below are reached.
    std::unique_ptr<TXMLDocument> document = GetStatistics(kStatistics, root);
    TXMLDriverStatisticsType* drivers = root->DriverStatistics();
    ASSERT_EQ(drivers->Count(), 2);
    TXMLDriverStatsType* xmpp = drivers->Items(0);
    EXPECT_EQ(xmpp->DriverName(), "XMPP1");
    EXPECT_EQ(xmpp->Type(), "XMPP");
    EXPECT_EQ(xmpp->DriverStatusCode(), "2");
    EXPECT_EQ(xmpp->InstanceNumber(), 2);
    EXPECT_EQ(xmpp->ActiveSubscriptions(), 14);
    EXPECT_EQ(xmpp->PendingSubscriptions(), 3);
    EXPECT_EQ(xmpp->ClosingSubscriptions(), 1);
    EXPECT_EQ(xmpp->TimeOfLastSub(), 1700000000);
    // Absent instance number: -1, written back once read; a number that is not one reads as 0.
    TXMLDriverStatsType* ucma = drivers->Items(1);
    // Must run before the next line, since it is this read that writes the attribute that
    // GetAttribute then finds.
    EXPECT_EQ(ucma->InstanceNumber(), -1);
    EXPECT_EQ(ucma->GetAttribute("instancenumber"), "-1");
    EXPECT_EQ(ucma->ActiveSubscriptions(), 0);
    // Here the element is missing altogether, and the result is 0, not the -1 used for a missing
    // instance number.
    EXPECT_EQ(ucma->PendingSubscriptions(), 0);

    EXPECT_EQ(root->SystemStatistics()->TotalActiveSubscriptions(), 14);
    EXPECT_EQ(root->SystemStatistics()->TotalConnections(), 5);
    TXMLNetworkStatisticsType* clients = root->NetworkStatistics();
    ASSERT_EQ(clients->Count(), 2);
    EXPECT_EQ(clients->Items(0)->Connection(), "10.0.0.7:50123");
    EXPECT_TRUE(clients->Items(0)->Registered());
    EXPECT_EQ(clients->Items(0)->Subscriptions(), 9);
    // An empty registered attribute counts as false, and the missing subscriptions attribute of
    // the same client reads as 0.
    EXPECT_FALSE(clients->Items(1)->Registered());
    EXPECT_EQ(clients->Items(1)->Subscriptions(), 0);
    TXMLPerformanceStatisticsType* performance = root->PerformanceStatistics();
    EXPECT_EQ(performance->CPU()->Latest(), 12);
    EXPECT_EQ(performance->CPU()->Average(), 7);
    EXPECT_EQ(performance->RAM()->Latest(), 512);
    EXPECT_EQ(performance->RAM()->Average(), 480);
    // Free space is kept as text with its unit, unlike the CPU and RAM figures, which are read as
    // numbers.
    EXPECT_EQ(performance->HDD()->Free(), "20 GB");
}

TEST(PresenceServerStatisticsDocument, AnotherRootIsRefused) {
    TXMLStatisticsType* root = nullptr;
    // Well-formed, but with the wrong root name. The next document has the right name and is never
    // closed, so both kinds of failure reach the caller as EXMLError.
    EXPECT_THROW(GetStatistics("<Statistics/>", root), EXMLError);
    EXPECT_THROW(GetStatistics("<PresenceServer>", root), EXMLError);
}

} // namespace
