// libVenlow.so as the console's tests load it: the library's own exports over a scriptable
// Communicator client, which the tests set up through the extra exports below.

#include "fake/FakeClients.h"
#include "platform/Registry.h"
#include "presence_driver/VantrooLCSImplementation.h"
#include "presence_driver/VenlowDef.h"

#include <memory>

namespace {

std::shared_ptr<fakes::FakeCommunicatorAPI>& Communicator() {
    static std::shared_ptr<fakes::FakeCommunicatorAPI> api;
    return api;
}

__attribute__((constructor)) void ScriptedVenlowAttach() {
    venlow::LibraryLoad();
}

__attribute__((destructor)) void ScriptedVenlowDetach() {
    venlow::LibraryUnload();
    venlow::SetCommunicatorAPI(nullptr);
    Communicator().reset();
}

} // namespace

extern "C" {

// A signed-in Communicator client, chosen through the registry files in the folder.
VENLOW_API void ScriptedVenlowSetUp(const char16_t* registryFolder) {
    fakes::Lock guard(fakes::FakeLock());
    platform::SetRegistryFolder(QString::fromUtf16(registryFolder));
    Communicator() = std::make_shared<fakes::FakeCommunicatorAPI>();
    venlow::SetCommunicatorAPI(Communicator());
}

// A contact the client knows, with its status and note.
VENLOW_API void ScriptedVenlowAddContact(const char16_t* address, int32_t status, const char16_t* note) {
    fakes::Lock guard(fakes::FakeLock());
    const QString signin = QString::fromUtf16(address);
    auto contact = std::make_shared<fakes::FakeContact>(signin, status);
    contact->Properties[3] = QString::fromUtf16(note);
    Communicator()->Messenger->AddContact(contact, signin);
}

// Instant messages the client was asked to open.
VENLOW_API int32_t ScriptedVenlowInstantMessages() {
    fakes::Lock guard(fakes::FakeLock());
    return int32_t(Communicator()->Messenger->InstantMessages.size());
}

} // extern "C"
