// The environment bound to a real agent logged in at the simulated CT server: the login state it reads,
// and credentials the server encrypted under the session key decrypted into a secure string.

#include "CtSimSupport.h"

#include "session/environment/LocalEnvironmentAgent.h"
#include "tools/ctsim/CtSimCrypto.h"

using namespace cttest;

namespace {

class AgentEnvironmentBindingAtTheServer : public SimFixture {
protected:
    void TearDown() override {
        GP_SetSessionDecryptor(nullptr);
        SimFixture::TearDown();
    }
};

QString Plain(const ISecureStringPtr& secret) {
    if (!secret) return QStringLiteral("<none>");
    IPlainStringPtr plain = secret->Retrieve();
    QString text = plain->ToString();
    text.detach(); // the release wipes the shared characters
    secret->Release(plain);
    return text;
}

TEST_F(AgentEnvironmentBindingAtTheServer, TheEnvironmentReadsTheAgentAndDecryptsUnderItsSessionKey) {
    StartServer();
    const TAgentEnvironmentBinding binding([this] { return Agent.get(); });
    TLocalEnvironment env;
    EXPECT_FALSE(env.LoggedIn());
    LogIn();
    EXPECT_TRUE(env.LoggedIn());
    EXPECT_TRUE(GP_Service<IEnvironmentAgent>().AgentConnected());

    // The directory database password as the server sends it: AES under the session key, IV apart.
    QString serverIv = ctsim::TCtSimCrypto::RandomHex(16), cipher;
    ASSERT_TRUE(ctsim::TCtSimCrypto::AesEncrypt(QStringLiteral("db pass phrase"), Session()->SessionKey,
                                                serverIv, cipher));
    TCredentialsInfo& credentials = *env.SecureDatabaseDetails->Credentials;
    QString iv = serverIv;
    credentials.SetEncryptedPassword(cipher, CreateSecureString(iv));
    EXPECT_EQ(Plain(credentials.Password()), QStringLiteral("db pass phrase"));

    // A text that is no whole number of cipher blocks does not decrypt: the call raises and the password
    // stays.
    iv = serverIv;
    EXPECT_THROW(credentials.SetEncryptedPassword(QStringLiteral("QUJD"), CreateSecureString(iv)),
                 std::exception);
    EXPECT_EQ(Plain(credentials.Password()), QStringLiteral("db pass phrase"));

    // Without an agent there is no key.
    Agent.reset();
    iv = serverIv;
    EXPECT_THROW(credentials.SetEncryptedPassword(cipher, CreateSecureString(iv)), std::exception);
    EXPECT_FALSE(env.LoggedIn());
}

} // namespace
