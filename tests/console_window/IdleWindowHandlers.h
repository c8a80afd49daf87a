/*
 * Gives each handler below an empty body, so a message that a test doesn't override is dropped
 * without a failure or a record.
 */
#pragma once
// Window message handlers that do nothing; tests override the ones they watch.

#include "call_handling/WindowMessages.h"

class TIdleWindowHandlers : public IWindowMessageHandlers {
public:
    void AnswerNextCall(bool) override {}
    void AnswerCall(int32_t) override {}
    void LoginUser() override {}
    void RecordCall(int32_t) override {}
    void ConnectCTIServer() override {}
    void SSOLogin(uintptr_t) override {}
    void PassphraseChange(bool, bool) override {}
    // Ownership arrives with the pointer, so the info is destroyed once the call is over; an
    // override that checks it later must move it out.
    void CompleteCall(std::unique_ptr<TCompleteCallInfo>) override {}
    void BlindXferCall(std::unique_ptr<TCompleteCallInfo>) override {}
    void BlindXferCallKey(TCallKey) override {}
    void ForceUserLogout() override {}
    void ConnectPresenceServer() override {}
    void DisplayLoginWindow() override {}
    void ClickToCall() override {}
};
