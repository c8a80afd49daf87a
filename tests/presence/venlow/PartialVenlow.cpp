// A library under the presence driver's file name that lacks exports: without the link export
// (VENLOW_PARTIAL_NO_LINK) or without the log export (VENLOW_PARTIAL_NO_LOG).

#include "presence_driver/VenlowDef.h"

namespace {
LCSLogProc GLog = nullptr;
} // namespace

extern "C" {

VENLOW_API const char16_t* GetLCSDllVersion(int32_t withDescription) {
    if (GLog != nullptr) GLog(u"partial library asked for its version");
    return withDescription ? u"Partial library, Version 0.1" : u"0.1";
}

VENLOW_API const char16_t* GetStatusAndNotes(const char16_t* /*sipUri*/) {
    return u"5;partial";
}

#ifndef VENLOW_PARTIAL_NO_LOG
VENLOW_API void RegisterLCSLogFunction(LCSLogProc proc) {
    GLog = proc;
}
#endif

} // extern "C"
