// A stand-in for the outside single sign-on connector library: single sign-on is enabled, a login
// reports a token at once through the token callback, and the token's user is "user-of-" + token.
// Built without GetUserName (SSO_DOUBLE_NO_USERNAME) it lacks that entry point.

#include <cstdint>
#include <cstring>

namespace {

struct TokenRecord {
    int32_t Kind;
    uint32_t ExpirySecs;
    char TokenType[51];
    char AccessToken[2049];
};

using DebugProc = void (*)(const char16_t*);
using TokenProc = void (*)(const TokenRecord*, int32_t);
DebugProc GDebug = nullptr;
TokenProc GToken = nullptr;

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t Initialize(const char16_t*, int32_t) {
    return 0;
}
__attribute__((visibility("default"))) int32_t ShutDown() {
    return 0;
}
__attribute__((visibility("default"))) int32_t DetectSSO() {
    if (GDebug) GDebug(u"detect called");
    return 1;
}
__attribute__((visibility("default"))) int32_t SSOLogin(const char16_t*, const char16_t*, const char16_t*,
                                                        const char16_t*) {
    TokenRecord record{};
    record.Kind = 2;
    record.ExpirySecs = 3600;
    std::strcpy(record.TokenType, "Bearer");
    std::strcpy(record.AccessToken, "tok-123");
    if (GToken) GToken(&record, 0);
    return 0;
}
#ifndef SSO_DOUBLE_NO_USERNAME
__attribute__((visibility("default"))) int32_t GetUserName(const char16_t* token, char16_t* name) {
    const char16_t prefix[] = u"user-of-";
    int n = 0;
    for (const char16_t* p = prefix; *p; ++p)
        name[n++] = *p;
    for (const char16_t* p = token; *p && n < 512; ++p)
        name[n++] = *p;
    return 0;
}
#endif
__attribute__((visibility("default"))) int32_t TSSOSetDebugCBProc(DebugProc proc) {
    GDebug = proc;
    return 0;
}
__attribute__((visibility("default"))) int32_t TSSOSetTokenEventCBProc(TokenProc proc) {
    GToken = proc;
    return 0;
}
}
