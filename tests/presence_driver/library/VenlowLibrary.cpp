/*
 * Loads the shared library and resolves each listed export into its function pointer, gathering
 * the names of missing ones, and clears the pointers before unloading so that none is left
 * pointing into unmapped code.
 */
#include "VenlowLibrary.h"

bool VenlowLibrary::Load() {
    // Text left from an earlier attempt would otherwise make this one report failure.
    FError.clear();
    if (!FLibrary.load()) {
        FError = FLibrary.errorString();
        return false;
    }
#define VENLOW_BIND(name)                                                                                    \
    name = reinterpret_cast<decltype(&::name)>(FLibrary.resolve(#name));                                     \
    if (name == nullptr) FError += QStringLiteral("missing export " #name "; ");
    VENLOW_EXPORT_LIST(VENLOW_BIND)
#undef VENLOW_BIND
    return FError.isEmpty();
}

bool VenlowLibrary::Unload() {
#define VENLOW_FORGET(name) name = nullptr;
    VENLOW_EXPORT_LIST(VENLOW_FORGET)
#undef VENLOW_FORGET
    return FLibrary.unload();
}
