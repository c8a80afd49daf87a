/*
 * Holds one catalogue pointer, not owned, and one caption function for the settings; each setter
 * replaces what was set before.
 */
#include "settings/DisplayColumnCatalogues.h"

// Both are set and read on the main thread only.
namespace {
IDisplayColumnCatalogues* GCatalogues = nullptr;
TNumberTypeCaptionFunc GNumberTypeCaption;
} // namespace

void GP_SetDisplayColumnCatalogues(IDisplayColumnCatalogues* catalogues) {
    GCatalogues = catalogues;
}

IDisplayColumnCatalogues* GP_GetDisplayColumnCatalogues() {
    return GCatalogues;
}

void GP_SetNumberTypeCaptionFunc(TNumberTypeCaptionFunc func) {
    GNumberTypeCaption = std::move(func);
}

QString GP_NumberTypeCaption(uint8_t code) {
    // Calling an empty std::function would throw, hence the test.
    return GNumberTypeCaption ? GNumberTypeCaption(code) : QString();
}
