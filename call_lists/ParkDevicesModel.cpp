#include "call_lists/ParkDevicesModel.h"

#include "session/calls/ParkDevices.h"

int TParkDevicesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FRows.size());
}

QVariant TParkDevicesModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= int(FRows.size())) return {};
    return FRows[size_t(index.row())].Text;
}

void TParkDevicesModel::Show(TCallParkDeviceList* list) {
    beginResetModel();
    FShown = list ? list : G_CallParkDeviceList;
    FRows.clear();
    if (FShown)
        for (int i = 0; i < FShown->GetCount(); ++i) {
            const TSystemHuntDevice* device = FShown->GetItem(i);
            if (!device || device->DDID.isEmpty()) continue;
            QString text;
            if (const TParkDevice* park =
                    G_CallParkDeviceList ? G_CallParkDeviceList->FindDevice(device->DDID) : nullptr) {
                QString caller;
                park->GetDisplayName(text);
                park->GetCallerText(caller);
                if (!caller.isEmpty()) text += QStringLiteral(" - ") + caller;
            }
            FRows.push_back({device->DDID, text});
        }
    endResetModel();
}

TParkDevice* TParkDevicesModel::DeviceAt(int row) const {
    if (row < 0 || row >= int(FRows.size()) || !G_CallParkDeviceList) return nullptr;
    return G_CallParkDeviceList->FindDevice(FRows[size_t(row)].DDID);
}
