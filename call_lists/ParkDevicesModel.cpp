#include "call_lists/ParkDevicesModel.h"

#include "session/calls/ParkDevices.h"

int TParkDevicesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FDDIDs.size());
}

QVariant TParkDevicesModel::data(const QModelIndex& index, int role) const {
    const TParkDevice* device = DeviceAt(index.row());
    if (!device || role != Qt::DisplayRole) return {};
    QString name, caller;
    device->GetDisplayName(name);
    device->GetCallerText(caller);
    return caller.isEmpty() ? name : name + QStringLiteral(" - ") + caller;
}

void TParkDevicesModel::Show(TCallParkDeviceList* list) {
    beginResetModel();
    FShown = list ? list : G_CallParkDeviceList;
    FDDIDs.clear();
    if (FShown)
        for (int i = 0; i < FShown->GetCount(); ++i)
            if (const TSystemHuntDevice* device = FShown->GetItem(i); device && !device->DDID.isEmpty())
                FDDIDs.push_back(device->DDID);
    endResetModel();
}

TParkDevice* TParkDevicesModel::DeviceAt(int row) const {
    if (row < 0 || row >= int(FDDIDs.size()) || !G_CallParkDeviceList) return nullptr;
    return G_CallParkDeviceList->FindDevice(FDDIDs[size_t(row)]);
}
