#include "session/download/ContactSearchList.h"

#include "core/ExceptionHandling.h"

TContactSearchList::~TContactSearchList() {
    for (auto it = BoundViews.rbegin(); it != BoundViews.rend(); ++it)
        GP_CatchLogContinue("TContactSearchList.Destroy", [&] {
            if (*it && (*it)->ShowsList(this)) (*it)->DetachList();
        });
}
