#pragma once
// The park devices list as an item model: one row per device of the shown park device list (the system
// list, or a resource group's), each with the device's name and, while a call is parked on it, the
// caller. A row holds the device's DDID and the text shown when the list was last filled, never the
// device: the download adds devices to the system list on its own thread while the view lays itself out,
// so painting reads only the rows' own texts, and a device is looked up in the system list only when the
// operator acts on its row (a device that has gone gives none).

#include <QAbstractListModel>
#include <QString>

#include <vector>

class TCallParkDeviceList;
class TParkDevice;

class TParkDevicesModel final : public QAbstractListModel {
public:
    explicit TParkDevicesModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Shows the list's devices in its order (nullptr: the system list).
    void Show(TCallParkDeviceList* list);
    // The list shown; nullptr before the first Show.
    TCallParkDeviceList* Shown() const { return FShown; }
    // The device of the row; nullptr for no row or a device that has gone.
    TParkDevice* DeviceAt(int row) const;

private:
    struct TRow {
        QString DDID;
        QString Text;
    };
    TCallParkDeviceList* FShown = nullptr;
    std::vector<TRow> FRows;
};
