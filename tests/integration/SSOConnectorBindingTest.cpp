// The single sign-on connector binding against test-double libraries in the program's folder.

#include "TestSupport.h"
#include "integration/QuorvelSSOConnectorAPI.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks the connector class that loads a shared library by name and forwards single sign-on calls
// to it. The fixture's callbacks collect log lines and token events, so a test can see what the
// library sent back as well as what a call returned. Failure is checked at two depths: a library
// that does not load makes the tested calls return -1, while a single function that is not found
// fails by itself. Further tests check the status names, the mapping from a Windows library name
// to a path in one folder, and the binding's installation as the session's connector, which
// changes global state and has to be undone.
class SSOBinding : public ::testing::Test {
protected:
    void SetUp() override {
        Binding.SetCallbacks([this](const QString& text) { Log << text; },
                             [this](const TSSOTokenEventRecord& e, int32_t status) {
                                 Tokens << QString::fromLatin1(e.AccessToken) + QStringLiteral("/") +
                                               QString::number(status);
                             });
    }
    // Declared before Binding, so they are destroyed after it and the callbacks that write to them
    // cannot outlive them.
    QStringList Log, Tokens;
    TQuorvelSSOLibraryConnector Binding;
};

TEST(SSOStatusNames, CoverEveryRange) {
    // Pairs sit on the edges of the named ranges: 71 and -125 still have names, while 72 and -126,
    // one step further, fall to the unknown name, as does -5 just past -4.
    const std::pair<int32_t, const char*> rows[] = {{0, "SSO_SUCCESS"},
                                                    {1, "SSO_STATUS_ENABLED"},
                                                    {-1, "SSO_FAILURE"},
                                                    {-4, "SSO_WEBFORM_CLOSED_BYUSER"},
                                                    {50, "E_HTTP_STATUS_BAD_REQUEST"},
                                                    {71, "E_HTTP_STATUS_VERSION_NOT_SUP"},
                                                    {72, "E_HTTP_UNKNOWN"},
                                                    {-100, "E_BROWSER_INVALID_URL"},
                                                    {-125, "E_BROWSER_CODE_INSTALL_SUPPRESSED"},
                                                    {-126, "E_HTTP_UNKNOWN"},
                                                    {-5, "E_HTTP_UNKNOWN"}};
    for (const auto& [status, name] : rows)
        EXPECT_EQ(SSOStatusName(status), QLatin1String(name)) << status;
}

TEST(SSOLibraryPath, AlwaysNamesTheProgramsFolder) {
    EXPECT_EQ(SSOLibraryPath(QStringLiteral("QuorvelSSOConnector32.dll"), QStringLiteral("/opt/t")),
              QStringLiteral("/opt/t/libQuorvelSSOConnector32.so"));
    // The directory part is dropped before the name is built: ../../tmp/Evil.dll becomes Evil,
    // then libEvil.so under the given folder.
    EXPECT_EQ(SSOLibraryPath(QStringLiteral("../../tmp/Evil.dll"), QStringLiteral("/opt/t")),
              QStringLiteral("/opt/t/libEvil.so"));
}

TEST_F(SSOBinding, WithoutTheLibraryEveryCallFailsCleanly) {
    EXPECT_FALSE(Binding.LoadSSODLL(QStringLiteral("Missing.dll")));
    EXPECT_EQ(Binding.DetectSSO(), -1);
    EXPECT_TRUE(Log.contains(
        QStringLiteral("\"SSOAPI\",\"TQuorvelSSOConnector.DetectSSO\",\"Error: DLL not loaded\"")));
    // Filled beforehand so that the empty check below proves the failed call cleared it.
    QString name = QStringLiteral("stale");
    EXPECT_EQ(Binding.GetUserName(QStringLiteral("t"), name), -1);
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(SSOBinding, TheLibraryIsBoundAndItsCallbacksArrive) {
    ASSERT_TRUE(Binding.LoadSSODLL(QStringLiteral("QuorvelSSOConnector32.dll")));
    EXPECT_TRUE(Binding.LoadSSODLL(QStringLiteral("QuorvelSSOConnector32.dll"))); // a no-op
    EXPECT_EQ(Binding.Initialize(QStringLiteral("https://idp"), 443), 0);
    EXPECT_EQ(Binding.DetectSSO(), 1);
    EXPECT_TRUE(Log.contains(QStringLiteral("detect called")));
    EXPECT_EQ(
        Binding.SSOLogin(QStringLiteral("c"), QStringLiteral("s"), QStringLiteral("r"), QStringLiteral("t")),
        0);
    // One event is expected, written as token, slash, status; a second callback would add an entry
    // and fail the comparison.
    EXPECT_EQ(Tokens, QStringList{QStringLiteral("tok-123/0")});
    QString name;
    EXPECT_EQ(Binding.GetUserName(QStringLiteral("tok-123"), name), 0);
    EXPECT_EQ(name, QStringLiteral("user-of-tok-123"));
}

TEST_F(SSOBinding, AMissingFunctionIsLoggedAndFailsOnlyItself) {
    ASSERT_TRUE(Binding.LoadSSODLL(QStringLiteral("QuorvelSSOConnectorNoUser.dll")));
    EXPECT_TRUE(Log.contains(QStringLiteral("\"SSOAPI\",\"TQuorvelSSOConnector.LoadProcedure\",\"Error "
                                            "cannot find DLL function: GetUserName\"")));
    QString name = QStringLiteral("stale");
    EXPECT_EQ(Binding.GetUserName(QStringLiteral("t"), name), -1);
    EXPECT_TRUE(name.isEmpty());
    // The functions that were found stay usable after the failed lookup.
    EXPECT_EQ(Binding.DetectSSO(), 1);
}

TEST(SSOBindingFolder, ALibraryOutsideTheProgramsFolderIsNotLoaded) {
    // The same library copied elsewhere and named with a path is still looked for in the program's folder.
    QTemporaryDir dir;
    ASSERT_TRUE(
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/libQuorvelSSOConnector32.so"),
                    dir.path() + QStringLiteral("/libElsewhere.so")));
    TQuorvelSSOLibraryConnector binding;
    // Only the file name counts, so the search is for libElsewhere.so in the program's folder,
    // where this test has not put it.
    EXPECT_FALSE(binding.LoadSSODLL(dir.path() + QStringLiteral("/Elsewhere.dll")));
    // With the folder given to the constructor the same copy loads, which shows that the refusal
    // above came from its place and not from a bad copy.
    TQuorvelSSOLibraryConnector there(dir.path());
    EXPECT_TRUE(there.LoadSSODLL(QStringLiteral("Elsewhere.dll")));
}

TEST(SSOBindingInstall, TheSessionGetsTheLibraryBinding) {
    // Drops a connector left from earlier, so that the one fetched below comes from the newly
    // installed binding.
    GP_FreeSSOConnector();
    GP_InstallSSOConnectorBinding();
    TQuorvelSSOConnector* connector = GetSSOConnector();
    EXPECT_NE(dynamic_cast<TQuorvelSSOLibraryConnector*>(connector), nullptr);
    EXPECT_TRUE(connector->LoadSSODLL(QStringLiteral("QuorvelSSOConnector32.dll")));
    EXPECT_EQ(connector->DetectSSO(), 1);
    GP_FreeSSOConnector();
    // The factory is global; left in place it would hand the library binding to later tests in the
    // same process.
    GP_SetSSOConnectorFactory(nullptr);
}

} // namespace
