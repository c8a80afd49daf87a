#pragma once

#include "TestSupport.h"
#include "settings/QelDefaultAppSettings.h"
#include "settings/QelXMLConfig.h"
#include "settings/SessionEnvironment.h"

#include <QString>

#include <gtest/gtest.h>

#include <ostream>


namespace settingstest {

inline QString DataFile(const QString& name) {
    return QStringLiteral(TESMARA_TEST_DATA_DIR "/") + name;
}

// The all-users settings in a sandboxed profile, with the texts they raise recorded.
class TTestQelXMLConfig : public TQelXMLConfig {
public:
    TTestQelXMLConfig() {
        SetOnDebug([this](QObject*, const QString& text) { Debug << text; });
        SetOnError([this](QObject*, const QString& text) { Errors << text; });
    }
    // -1: the real random addition.
    int32_t Jitter = -1;
    QStringList Debug, Errors;

protected:
    int32_t RetryJitterMS() const override { return Jitter < 0 ? TQelXMLConfig::RetryJitterMS() : Jitter; }
};

class TFakeSession : public ISessionEnvironment {
public:
    explicit TFakeSession(QString type) : Type(std::move(type)) { GP_SetSessionEnvironment(this); }
    ~TFakeSession() override { GP_SetSessionEnvironment(nullptr); }
    QString ContactDownloadType() const override { return Type; }
    QString Type;
};

// Defaults for the console, and a profile of temporary folders.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { TQelDefaultAppSettings::Initialise(2); }
    // The all-users file's place in the sandbox.
    QString SharedFile() const { return Profile.AllUsers() + "/Quorvel/Tesmara/Qel.config"; }
    void PutShared(const QByteArray& content) const { testsupport::WriteFile(SharedFile(), content); }
    void PutSharedFixture(const QString& name) const { PutShared(testsupport::ReadFile(DataFile(name))); }

    testsupport::SandboxedProfile Profile;
};

} // namespace settingstest
