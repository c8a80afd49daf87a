/*
 * Turns the park devices of a list into rows that hold copies of everything the delegate shows.
 * Show rebuilds all rows inside a model reset: it picks the source list by the view, looks each
 * device up by DDID in G_CallParkDeviceList for its state, filters, and sorts if asked to. The
 * layout code made for each row serves twice, as the sort key here and as the measure of the row's
 * height in the delegate. Rows do not follow later changes of a device until Show runs again.
 */
#include "call_lists/ParkDevicesModel.h"

#include "core/Colors.h"
#include "core/gui/QtColors.h"
#include "session/calls/CustomCallObject.h"
#include "session/calls/ParkDevices.h"

#include <algorithm>

namespace {

// A colour that isn't plain becomes an invalid QColor, which the delegate tests with isValid
// before using it.
QColor ParkColourOf(TColor colour) {
    return IsPlainColor(colour) ? TColorToQColor(colour) : QColor();
}

// Copies what the row shows, so painting needs no access to the call. Without a parked call the
// call's fields keep their defaults.
TParkRowDetails ParkRowDetailsOf(const TParkDevice& park) {
    TParkRowDetails details;
    park.GetDisplayName(details.Caption);
    details.Caption = details.Caption.trimmed();
    details.StatusImage = park.GetStatusImageIndex();
    details.NotesImage = park.GetNotesImageIndex();
    const TCustomCallObject* call = park.ParkedCall();
    details.HasCall = call != nullptr;
    if (call) {
        park.GetCallerDetails(details.CallerName, details.CallerDetails);
        details.CallerNumber = call->NumberText.trimmed();
        details.CallForName = call->CallForName;
        details.CallForExt = call->CallForExt;
        details.RoutingTag = call->RoutingTag();
        // Filled only for a colleague's call; left empty, it also clears the flag for its line in
        // the layout code.
        if (park.IsState(pdsInUseByOther)) details.ParkedBy = call->ParkedBy;
        details.Notes = call->Notes.trimmed();
        details.PriorityColour = ParkColourOf(call->PriorityColour());
        if (!park.IsState(pdsFree)) {
            park.GetHintText(details.Hint);
            details.Hint = details.Hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
        }
    }
    // Has to come after the fields are filled, because its flags are read from them.
    details.LayoutCode = GP_ParkLayoutCode(details.Caption, details.HasCall,
                                           !details.CallForName.isEmpty() && !details.CallForExt.isEmpty(),
                                           !details.ParkedBy.isEmpty(), !details.Notes.isEmpty());
    return details;
}

} // namespace

// '1' stands for present and '5' for absent, with the caption between the first character and the
// three flags. "Park 1" without a call gives "5Park 1555"; with call-for and notes but no parker
// it gives "1Park 1151". As '1' sorts before '5', devices with a call come first, then the caption
// decides.
QString GP_ParkLayoutCode(const QString& caption, bool hasCall, bool callFor, bool parkedBy, bool notes) {
    if (!hasCall) return QStringLiteral("5") + caption + QStringLiteral("555");
    const auto flag = [](bool yes) { return yes ? QLatin1Char('1') : QLatin1Char('5'); };
    return QStringLiteral("1") + caption + flag(callFor) + flag(parkedBy) + flag(notes);
}

// The list is flat: a valid parent has no children.
int TParkDevicesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FRows.size());
}

QVariant TParkDevicesModel::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || index.row() >= int(FRows.size())) return {};
    const TRow& row = FRows[size_t(index.row())];
    if (role == Qt::DisplayRole) return row.Text;
    if (role == Qt::AccessibleTextRole) return row.Details.LayoutCode;
    if (role == Qt::ToolTipRole && !row.Details.Hint.isEmpty()) return row.Details.Hint;
    return {};
}

// A null list means the global one. The reset encloses clearing, filling and sorting, so views
// never read a half-built list.
void TParkDevicesModel::Show(TCallParkDeviceList* list) {
    beginResetModel();
    FShown = list ? list : G_CallParkDeviceList;
    FRows.clear();
    // The operator's and the colleagues' parked calls are looked for among all devices.
    TCallParkDeviceList* source =
        FView == pvInUseByMe || FView == pvInUseByColleague ? G_CallParkDeviceList : FShown;
    // With FOnlyCallRelated set, the "all" and "available" views stay empty while the global list
    // is shown; another list passed in is still displayed.
    const bool hidden = (FView == pvAll || FView == pvAvailable) && FOnlyCallRelated && FShown &&
                        FShown == G_CallParkDeviceList;
    if (source && !hidden)
        for (int i = 0; i < source->GetCount(); ++i) {
            const TSystemHuntDevice* device = source->GetItem(i);
            if (!device || device->DDID.isEmpty()) continue;
            const TParkDevice* park =
                G_CallParkDeviceList ? G_CallParkDeviceList->FindDevice(device->DDID) : nullptr;
            // A device not found in the global list counts as free. It passes the "all" and
            // "available" views with an empty text and layout code, so it sorts to the top.
            const TParkDeviceState state = park ? park->State : pdsFree;
            if ((FView == pvAvailable && state != pdsFree) ||
                (FView == pvInUseByMe && state != pdsInUseByMe) ||
                (FView == pvInUseByColleague && state != pdsInUseByOther))
                continue;
            TRow row{device->DDID, QString(), {}};
            if (park) {
                QString caller;
                park->GetDisplayName(row.Text);
                park->GetCallerText(caller);
                if (!caller.isEmpty()) row.Text += QStringLiteral(" - ") + caller;
                row.Details = ParkRowDetailsOf(*park);
            }
            FRows.push_back(std::move(row));
        }
    SortRows();
    endResetModel();
}

void TParkDevicesModel::SortRows() {
    if (!FSorted) return;
    // Stable, so devices with equal codes keep the order of their list.
    std::stable_sort(FRows.begin(), FRows.end(), [](const TRow& a, const TRow& b) {
        return a.Details.LayoutCode.compare(b.Details.LayoutCode, Qt::CaseInsensitive) < 0;
    });
}

void TParkDevicesModel::sort(int column, Qt::SortOrder) {
    // Column 0 turns sorting on and any other column, such as -1, turns it off; the requested
    // direction is ignored.
    const bool sorted = column == 0;
    if (sorted == FSorted) return;
    FSorted = sorted;
    // The list's own order comes back with the next fill.
    Show(FShown);
}

// Looked up anew by DDID at each call, so the result can be null although the row is still there.
TParkDevice* TParkDevicesModel::DeviceAt(int row) const {
    if (row < 0 || row >= int(FRows.size()) || !G_CallParkDeviceList) return nullptr;
    return G_CallParkDeviceList->FindDevice(FRows[size_t(row)].DDID);
}

// The pointer leads into FRows and is valid only until the next Show or a change of sorting.
const TParkRowDetails* TParkDevicesModel::DetailsAt(int row) const {
    return row >= 0 && row < int(FRows.size()) ? &FRows[size_t(row)].Details : nullptr;
}
