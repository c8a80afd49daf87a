#pragma once
// Binds the outside single sign-on connector library at run time: loads it from the program's own
// folder, binds its seven entry points by name, registers its two callbacks, and turns a missing
// library or function into an error value instead of a crash.

#include "session/sso/SSOConnector.h"

#include <QLibrary>
#include <QString>

#include <cstdint>
#include <memory>

// The library's entry points as this platform calls them: texts are zero-terminated UTF-16.
extern "C" {
using TSSODebugCBProc = void (*)(const char16_t* text);
using TSSOTokenEventCBProc = void (*)(const TSSOTokenEventRecord* event, int32_t status);
using TSSOInitialize = int32_t (*)(const char16_t* endpoint, int32_t port);
using TSSOShutDown = int32_t (*)();
using TSSODetectSSO = int32_t (*)();
using TSSOLogin = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*);
using TSSOGetUserName = int32_t (*)(const char16_t* token, char16_t* name); // name: 513 units
using TSSOSetDebugCBProc = int32_t (*)(TSSODebugCBProc);
using TSSOSetTokenEventCBProc = int32_t (*)(TSSOTokenEventCBProc);
}

constexpr int kSSOUserNameBufferSize = 513;

// The names of the library's status codes.
QString SSOStatusName(int32_t status);
// "Name.dll" as this platform names a library in the program's folder: <folder>/libName.so. Any folder
// in the given name is ignored, so the library always comes from the program's own folder.
QString SSOLibraryPath(const QString& fileName, const QString& programFolder);

class TQuorvelSSOLibraryConnector final : public TQuorvelSSOConnector {
public:
    // programFolder: where the library must lie (the program's folder unless a test says otherwise).
    explicit TQuorvelSSOLibraryConnector(QString programFolder = {});
    ~TQuorvelSSOLibraryConnector() override;

    bool LoadSSODLL(const QString& fileName) override;
    int32_t Initialize(const QString& spEndpoint, int32_t port) override;
    int32_t DetectSSO() override;
    int32_t SSOLogin(const QString& clientID, const QString& scope, const QString& responseType,
                     const QString& tokenType) override;
    int32_t GetUserName(const QString& token, QString& userName) override;
    void ShutDown() override;
    QString SSOStatusToText(int32_t status) const override { return SSOStatusName(status); }

    bool IsDLLLoaded() const { return FLibrary.isLoaded(); }
    void UnloadSSODLL();

private:
    static void DebugCallback(const char16_t* text);
    static void TokenEventCallback(const TSSOTokenEventRecord* event, int32_t status);
    void* LoadProcedure(const char* name);
    void Log(const QString& text);

    QString FProgramFolder;
    QLibrary FLibrary;
    TSSOInitialize FInitialize = nullptr;
    TSSOShutDown FShutDown = nullptr;
    TSSODetectSSO FDetectSSO = nullptr;
    TSSOLogin FSSOLogin = nullptr;
    TSSOGetUserName FGetUserName = nullptr;
    TSSOSetDebugCBProc FSetDebugCBProc = nullptr;
    TSSOSetTokenEventCBProc FSetTokenEventCBProc = nullptr;
};

// Makes the session's single sign-on use the library binding.
void GP_InstallSSOConnectorBinding();
