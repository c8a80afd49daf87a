#pragma once
// The services the console core answers for the features it composes, each a small class over the core's
// own parts (its call model, failover, download wiring, single sign-on and server connections). They are
// registered together at the end of the core's construction, each only where none is registered yet (a
// test's fake registered first stays), and withdrawn when the core goes, each only while it is still the
// registered one (a fake registered after the core replaced it and stays).

#include <functional>
#include <memory>
#include <vector>

class TConsoleCore;

class TConsoleCoreServices {
public:
    explicit TConsoleCoreServices(TConsoleCore& core);
    ~TConsoleCoreServices();
    TConsoleCoreServices(const TConsoleCoreServices&) = delete;
    TConsoleCoreServices& operator=(const TConsoleCoreServices&) = delete;

    void Register();
    // Withdraws exactly what Register registered; also done by the destructor.
    void Unregister();

private:
    class TParts;
    template <class I> void RegisterOne(I* service);

    TConsoleCore& FCore;
    const std::unique_ptr<TParts> FParts;
    std::vector<std::function<void()>> FWithdraw; // in the order of registration
};
