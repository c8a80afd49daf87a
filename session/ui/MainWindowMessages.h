#pragma once
// The messages the session posts to the main window (IFormsUI::PostToMainWindow); they run there later.
// The numbers are the ones the log has always shown.

#include <cstdint>

enum class TMainWindowMessage : uint32_t {
    AnswerNextCall = 1028,   // answer the next queued call
    AnswerCall = 1030,       // wParam the call id
    LoginUser = 1032,        // a login may be sent now
    RecordCall = 1043,       // wParam the call id
    ConnectCTIServer = 1046, // connect the CTI server link
    SSOLogin = 1049,         // a single sign-on step
    PassphraseChange = 1052, // wParam 1 forced, lParam 1 at logon
};
