/*
 * Checks the two XML documents that configure presence, one naming a driver for each source and
 * one giving the ID field and domain of each source, and the credentials kept for a server. Both
 * documents are read by numeric source type. A password arrives encrypted, is decrypted through a
 * decryptor set for the whole process and is then held as a secure string.
 */
#include "TestSupport.h"

#include "core/Exception.h"
#include "core/SecureString.h"
#include "core/XMLDocument.h"
#include "presence/model/PresenceDocuments.h"
#include "presence/model/ServerIPInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(GetPresenceSources, NamesADriverPerSourceAndTheDefault) {
    TXMLPresenceSources* root = nullptr;
    auto document = GetPresenceSources(
        "<Sources type=\"P\" default=\"xmpp1\" "
        "version=\"2\"><Calendar>cal</Calendar><MSPresence>sky</MSPresence>"
        "<QuorvelPresence>xmpp1</QuorvelPresence><MSRemotePresence>ucma</MSRemotePresence></Sources>",
        root);
    // The index is the source type: Calendar is 0, MSPresence 1, QuorvelPresence 2 and
    // MSRemotePresence 4. Types 3, 5 and 6 have no element in the document and give an empty name.
    const char* expected[] = {"cal", "sky", "xmpp1", "", "ucma", "", ""};
    for (int type = 0; type <= 6; ++type)
        EXPECT_EQ(root->GetSourceName(type), expected[type]) << type;
    EXPECT_EQ(root->Default(), "xmpp1");
    EXPECT_EQ(root->Version(), 2);
}

TEST(GetPresenceConfig, EntriesCarryTheIDFieldAndDomain) {
    TXMLPresencePartitions* root = nullptr;
    auto document =
        GetPresenceConfig("<PresenceConfig type=\"P\"><QuorvelPresence domain=\"example.org\">email"
                          "</QuorvelPresence><MSRemotePresence domain=\"corp\">USER_PROFILE"
                          "</MSRemotePresence></PresenceConfig>",
                          root);
    TXMLDomainPresenceType* xmpp = root->GetPartition(2);
    ASSERT_NE(xmpp, nullptr);
    EXPECT_EQ(xmpp->Text(), "email");
    EXPECT_EQ(xmpp->Domain(), "example.org");
    ASSERT_NE(root->GetPartition(4), nullptr);
    EXPECT_EQ(root->GetPartition(4)->Domain(), "corp");
    EXPECT_EQ(root->GetPartition(0), nullptr); // no Calendar entry
    EXPECT_EQ(root->GetPartition(5), nullptr); // the own server has none
    // A document with another root element is refused with an exception.
    EXPECT_THROW(GetPresenceConfig("<Sources/>", root), std::exception);
}

class TCredentialsInfoTest : public ::testing::Test {
protected:
    // The decryptor is global and the test's lambda refers to a local variable, so it must not
    // outlive the test.
    void TearDown() override { GP_SetSessionDecryptor(nullptr); }
    static QString Plain(const ISecureStringPtr& secret) {
        IPlainStringPtr plain = secret->Retrieve();
        QString text = plain->ToString();
        // The text may share the plain string's buffer, so it gets its own copy before that string
        // is released.
        text.detach();
        secret->Release(plain);
        return text;
    }
};

TEST_F(TCredentialsInfoTest, DecryptsThroughTheSessionKeyAndKeepsASecureString) {
    QString seenIV;
    GP_SetSessionDecryptor([&](const QString& data, const QString& iv) {
        seenIV = iv;
        if (data == "bad") throw Exception("refused");
        return QString("pw-") + data;
    });
    TCredentialsInfo credentials;
    QString iv = "0011";
    credentials.SetEncryptedPassword("ABCD", CreateSecureString(iv));
    EXPECT_EQ(seenIV, "0011");
    ASSERT_TRUE(credentials.Password());
    EXPECT_EQ(Plain(credentials.Password()), "pw-ABCD");
    // A refused decryption keeps the password held before.
    EXPECT_THROW(credentials.SetEncryptedPassword("bad", nullptr), Exception);
    EXPECT_EQ(Plain(credentials.Password()), "pw-ABCD");
    // Without a decryptor the call throws, even for data that was accepted before.
    GP_SetSessionDecryptor(nullptr);
    EXPECT_THROW(credentials.SetEncryptedPassword("ABCD", nullptr), Exception);
}

TEST(TServerIPInfo, StartsWithoutAddressAndWithEmptyCredentials) {
    TServerIPInfo info;
    EXPECT_TRUE(info.Host.isEmpty());
    // -1 marks a port that is not set. The credentials object exists from the start; only its
    // password is null.
    EXPECT_EQ(info.Port, -1);
    ASSERT_TRUE(info.Credentials);
    EXPECT_FALSE(info.Credentials->Password());
}

} // namespace
