#pragma once
// The window's side of the call messages' handlers: the active calls list's rows, the salutation shown
// while a call rings, and the answer actions an auto hold-answer finishes with.

#include "call_handling/CallWindowHandlers.h"

class TCallPanels;
class TConsoleWindow;

class TCallMessageWindow final : public ICallMessageWindow {
public:
    TCallMessageWindow(TConsoleWindow& window, TCallPanels& panels) : FWindow(window), FPanels(panels) {}

    std::vector<int32_t> CurrentCallRowIDs() const override;
    bool SalutationShowing() const override;
    void ShowSalutation(const QString& greeting, TLocalCall* call) override;
    void AnswerNextQueuedCall() override;
    void AnswerSelectedQueuedCall() override;
    void AnswerSelectedCall() override;

private:
    TConsoleWindow& FWindow;
    TCallPanels& FPanels;
};
