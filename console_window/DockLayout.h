#pragma once
// The main window's dock site on Qt's own dock widgets: the nine panels as QDockWidgets, arranged from the
// layout text (DockLayoutModel.h) and read back into it. The split zones of the text become nested dock
// splits, "TABS" zones tabbed docks, and every site but the main one floating panels. The text keeps what
// it said for everything the docks do not change, so that a layout stored by another console survives a
// restore and a save byte for byte.

#include "console_window/DockLayoutModel.h"

#include <QDockWidget>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QMainWindow;
class QWidget;

// The nine dock panels in the order of the window's form, with their captions.
struct TDockPanelInfo {
    const char* Name;
    const char* Caption;
};
const std::vector<TDockPanelInfo>& GP_DockPanels();

class TDockLayout : public QObject {
public:
    explicit TDockLayout(QMainWindow& window);

    // Wraps the panel's content in a dock named as the panel; the content takes the name + "Frame".
    QDockWidget* AddPanel(const QString& name, const QString& caption, QWidget* content);
    // make runs once, as the panel's dock first shows and before it is laid out: a panel whose content is
    // made when first needed has it in place before anything measures it.
    void MakeOnFirstShow(QDockWidget& dock, std::function<void()> make);
    QDockWidget* Dock(const QString& name) const;
    const std::vector<QDockWidget*>& Docks() const { return FDocks; }

    // Arranges the docks as the text says. False, logged, with the arrangement left, on a text the layout
    // grammar refuses. The tab order follows at once, or with tabOrderLater once the events now waiting are
    // handled, unless it was assigned by then (the window's start assigns it again once the directories
    // are set up).
    bool SetLayoutText(const QString& text, bool tabOrderLater = false);
    // The arrangement as text: the text last set with what the docks changed since.
    QString LayoutText();

    // Multi-window: the panels that undock may float and share a tabbed dock; single window: none floats.
    // canUndock answers per panel name.
    void SetMultiWindowMode(bool value, const std::function<bool(const QString&)>& canUndock);
    bool MultiWindowMode() const { return FMultiWindow; }
    // The close button of a panel (the role lets the operator hide it).
    void SetClosable(const QString& name, bool closable);
    // Docks a floating panel back into the main site; a docked one is left alone.
    void DockBack(const QString& name);
    // The panel is docked in a floating site.
    bool Floating(const QString& name) const;
    // The size a panel floats at when it is undocked: the size it last had docked and shown (resizing it
    // while it floats does not change it).
    void KeepUndockSize(QDockWidget* dock);
    QSize UndockSize(const QDockWidget* dock) const { return FUndockSizes.value(dock); }
    // The operator resized or moved docked panels: the next text takes the main site's arrangement and
    // sizes from the docks. Until then the text keeps the sizes it was given.
    void SetArrangementChanged() { FArrangementChanged = true; }
    // The sizes of the text given to the shown panels again (panels the login showed late take a share
    // of their own), and kept as the sizes they are owed; nothing once the operator changed the arrangement.
    void ApplySizes();
    // The operator resized the docked panel from the size given: along each direction where it changed,
    // the size it has now is the one it is owed from then on (narrower by hand is not squeezed).
    void KeepLayoutSize(QDockWidget* dock, const QSize& old);
    // The docks are being resized by the operator: he drags a separator between them, in a window with
    // room for every panel's least size. Everything else that resizes them (the window's resize, a text
    // and its sizes, the space zone's share, the captions' widths, a window too small for the panels)
    // is the program's.
    bool ResizedByOperator() const;
    // The operator moved the panel to another place (floated it, or docked it elsewhere): the sizes it
    // was owed where it stood are no longer owed it.
    void ForgetLayoutSizes(QDockWidget* dock);
    // Tab goes through the docked panels in the order of their zones: the text's order, or the docks' own
    // once the operator changed the arrangement. Panels hidden in the text keep their place for when they
    // show; floating panels are windows of their own.
    void AssignTabOrder();
    // The same once the events now waiting are handled (a dock being moved is placed by then).
    void ScheduleTabOrder();

    // The space zone takes what the site gains or loses when the window is resized; the other panels keep
    // their sizes. It is the directories while they show docked (not auto-hidden); with the directories
    // hidden or floating the first usable of the calls in progress, call park, speed dials and queued
    // calls. When none of these qualifies the space zone stays as it was. Until a zone is chosen the site
    // shares a resize among all its panels.
    void SetSpaceZone();
    QDockWidget* FindSpaceZoneCandidate() const;
    // The panel shows, docked in the main site, and its zone is not an auto-hide one.
    bool UsableDockZone(const QDockWidget* dock) const;
    QDockWidget* SpaceZone() const { return FSpaceZone; }
    // Gives the panels these sizes along the direction, and keeps them as the sizes they are owed. Room
    // they give back goes to the space zone; a size the site has no room for now (the panels share the
    // lack) is given as the window grows, before the space zone takes the rest.
    void ResizeZones(const QList<QDockWidget*>& docks, const QList<int>& sizes, Qt::Orientation along);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Arrange(const TDockZone& zone);
    void PlaceFloating(const TDockSite& site);
    // The dock that stands for the zone: its first panel in the order the zone is arranged.
    QDockWidget* FirstDock(const TDockZone& zone) const;
    // The zone's children in the order they are arranged: a row reversed right to left.
    std::vector<const TDockZone*> ArrangedChildren(const TDockZone& zone) const;
    // The docked panels in the order of their zones.
    std::vector<QDockWidget*> TabOrderedDocks() const;
    void ReadBack(TDockLayoutModel& model);
    // Whether the text places the panel in an auto-hide zone.
    bool AutoHidden(const QDockWidget* dock) const;
    // The window was resized from the size given: the space zone takes what the site gained or lost, every
    // other docked panel goes back to the size it had before (oldSizes: those the resize changed). A panel
    // smaller than the size it is owed (squeezed by a window too small for the layout) takes what it
    // lacks from the gain first.
    void GiveSpaceToSpaceZone(const QSize& oldWindow, const QHash<QDockWidget*, QSize>& oldSizes);
    void FitAlong(Qt::Orientation along, int change, const QHash<QDockWidget*, QSize>& oldSizes);
    // The text's zone sizes kept as the sizes their panels are owed: each panel of a split's child, as far
    // as no split of the same direction stands between, is owed the child's size along the split.
    void KeepTextSizes();
    // The main site's zones from where its shown panels stand: sizes written in place while the panels
    // keep their zones, the tree written anew when they moved.
    void ReadBackMainSite(TDockLayoutModel& model);

    QMainWindow& FWindow;
    std::vector<QDockWidget*> FDocks;
    std::optional<TDockLayoutModel> FModel;
    bool FMultiWindow = false;
    bool FArrangementChanged = false;
    bool FTabOrderPending = false;
    bool FTabOrderDeferred = false;
    QPointer<QDockWidget> FSpaceZone;
    // The window's size as its last resize left it, and the sizes the panels had before the resize under
    // way changed them.
    QSize FWindowSize;
    QHash<QDockWidget*, QSize> FSizesBeforeResize;
    QHash<const QDockWidget*, QSize> FUndockSizes;
    // Per direction, the size each panel is owed: the text's, one asked for with ResizeZones, or the one
    // the operator gave it.
    QHash<Qt::Orientation, QHash<QDockWidget*, int>> FLayoutSizes;
    // The left button went down on the window itself, between the docks, and is not up again.
    bool FSeparatorDragged = false;
    Qt::LayoutDirection FArrangedDirection = Qt::LeftToRight;
};
