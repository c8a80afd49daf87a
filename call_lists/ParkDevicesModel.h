#pragma once
// The park devices list as an item model: one row per device of the shown park device list (the system
// list, or a resource group's), each with the device's name and, while a call is parked on it, the
// caller. A row holds the device's DDID and the texts shown when the list was last filled, never the
// device: the download adds devices to the system list on its own thread while the view lays itself out,
// so painting reads only the rows' own texts, and a device is looked up in the system list only when the
// operator acts on its row (a device that has gone gives none).
//
// The park views pick the rows: every device of the list shown, the free ones, those holding a call this
// operator parked, or those holding a colleague's (the last two always from the system list).

#include <QAbstractListModel>
#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

class TCallParkDeviceList;
class TParkDevice;

enum TParkView : uint8_t { pvAll, pvAvailable, pvInUseByMe, pvInUseByColleague };

// What a park row draws, taken from its device when the list was filled.
struct TParkRowDetails {
    QString Caption;
    // "1" + caption + three flags ("1" yes, "5" no: call-for lines, parked-by line, notes) with a parked
    // call, "5" + caption + "555" without.
    QString LayoutCode;
    int32_t StatusImage = 0;
    int32_t NotesImage = -1;
    bool HasCall = false;
    QString CallerName, CallerDetails;
    QString CallerNumber;
    QString CallForName, CallForExt;
    QString RoutingTag;
    QString ParkedBy; // only for a device in use by another operator
    QString Notes;
    QColor PriorityColour; // invalid: none
    QColor QueueColour;    // invalid: none
    // The hint over a busy device with a parked call (caller, whom for, routing tag, who parked it, the
    // notes); empty, and no hint shown, over any other row.
    QString Hint;
};

// The row's layout code (see TParkRowDetails).
QString GP_ParkLayoutCode(const QString& caption, bool hasCall, bool callFor, bool parkedBy, bool notes);

class TParkDevicesModel final : public QAbstractListModel {
public:
    explicit TParkDevicesModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Shows the list's devices in its order (nullptr: the system list), as the view picks them.
    void Show(TCallParkDeviceList* list);
    // The list shown; nullptr before the first Show.
    TCallParkDeviceList* Shown() const { return FShown; }
    // The device of the row; nullptr for no row or a device that has gone.
    TParkDevice* DeviceAt(int row) const;
    const TParkRowDetails* DetailsAt(int row) const;

    // Column 0: the rows in the order of their layout codes (devices holding a call first, then by name, as
    // a sorted list box orders them); -1: the list's own order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The view takes effect with the next Show.
    void SetView(TParkView view) { FView = view; }
    TParkView View() const { return FView; }
    // With the setting on, the whole system list shows nothing in the views "All" and "Available" until a
    // call with park devices of its own is selected.
    void SetOnlyCallRelated(bool value) { FOnlyCallRelated = value; }

private:
    struct TRow {
        QString DDID;
        QString Text;
        TParkRowDetails Details;
    };
    TCallParkDeviceList* FShown = nullptr;
    TParkView FView = pvAll;
    bool FOnlyCallRelated = false;
    bool FSorted = false;
    std::vector<TRow> FRows;
    void SortRows();
};
