/*
 * Takes a page message's items down with it and finds list entries by their object.
 */
#include "session/calls/PagingConfiguration.h"

TPageMessage::~TPageMessage() {
    MessageItems->IntIndex().Clear();
    // Backwards, so an extraction never moves an index still to be visited.
    for (int i = MessageItems->GetCount() - 1; i >= 0; --i) {
        auto* item = static_cast<TPageMessageItem*>(MessageItems->ExtractByIndex(i));
        if (item) item->Message = nullptr;
        delete item;
    }
}

int IndexOfLinkedObject(const TCustomSearchList& list, const TObject* object) {
    return list.IndexOfObject(object);
}
