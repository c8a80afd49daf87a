/*
 * Keeps an owning list of speed dials in step with three indexes that hold the same pointers, and
 * tells the view when an entry goes. Each removal must reach the indexes before the object is
 * freed, or they would point at freed memory.
 */
#include "session/download/SpeedDialSortList.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"

void TSpeedDial::SetNumber(const QString& number) {
    if (number == FNumber) return;
    FNumber = number;
    FDialable = !ReturnNumericOnlyString(number).isEmpty();
}

namespace {
// Stands in for a missing view, so FView is never null and needs no test.
ISpeedDialView::TAbsent GNoView;
} // namespace

TSpeedDialSortList::TSpeedDialSortList(ISpeedDialView* view)
    : LabelIndex(std::make_unique<TSearchList<TSpeedDial>>()),
      SecondTextIndex(std::make_unique<TSearchList<TSpeedDial>>()),
      NumberIndex(std::make_unique<TSearchList<TSpeedDial>>()), FView(view ? view : &GNoView) {
    SetOwnsObjects(true);
}

void TSpeedDialSortList::SetView(ISpeedDialView* view) {
    FView = view ? view : &GNoView;
}

void TSpeedDialSortList::ClearSpeedDials() {
    // The indexes are emptied first because the last Clear frees the objects.
    LabelIndex->Clear();
    SecondTextIndex->Clear();
    NumberIndex->Clear();
    Clear();
}

void TSpeedDialSortList::DeleteSpeedDial(const QString& reference) {
    const int index = IndexOf(reference);
    if (index < 0) return;
    // Holds the entry to the end of the method, after the view has its new count.
    std::unique_ptr<TSpeedDial> speedDial(ExtractByIndex(index));
    FView->BeginUpdate();
    try {
        for (TCustomSearchList* list : {static_cast<TCustomSearchList*>(LabelIndex.get()),
                                        static_cast<TCustomSearchList*>(SecondTextIndex.get()),
                                        static_cast<TCustomSearchList*>(NumberIndex.get())}) {
            // Searched by address, so another entry with the same label or number cannot be taken
            // for it.
            const int at = list->IndexOfObject(speedDial.get());
            if (at >= 0) list->ExtractByIndex(at);
        }
        FView->SetItemCount(GetCount());
    } catch (...) {
        FView->EndUpdate();
        throw;
    }
    FView->EndUpdate();
}
