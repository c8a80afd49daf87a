#pragma once
// The owner drawing of the status bar's panels and the hover that shows a panel's last toast again. A
// panel is filled red or lime by the directory database's state (in the mode that searches the database
// directly) and carries the warning icon while its toast has news; resting the mouse on such a panel
// shows its toast again.

#include "session/ui/ConsoleNames.h"

#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QTimer>

#include <functional>

class QStatusBar;
class TToasts;

// What the panels' drawing depends on.
struct TStatusDrawState {
    bool LoggedIn = false;
    bool ServerToastNews = false;
    bool DirGroupToastNews = false;
    // The directory download mode "DIRECT": contacts are searched in the database.
    bool DirectMode = false;
    bool DBSearchConnected = false;
    bool PublisherDBConnected = false;
    bool AccessibilityRole = false;
};

enum TStatusPanelColour : uint8_t { spcDefault, spcRed, spcLime };

struct TStatusPanelLook {
    TStatusPanelColour Colour = spcDefault;
    bool WarningIcon = false;
    // The text takes the background colour (the accessibility role reads it elsewhere).
    bool HideText = false;
    bool operator==(const TStatusPanelLook&) const = default;
};

// How a panel with this text is drawn. The database colours follow the message table's texts of the
// database states in the current language, which are what the console writes into the panel.
TStatusPanelLook StatusPanelLook(TStatusPanel panel, const QString& text, const TStatusDrawState& state);

// A panel of the status bar that draws itself from its look.
class TStatusPanelLabel final : public QLabel {
public:
    explicit TStatusPanelLabel(QWidget* parent);
    std::function<TStatusPanelLook()> Look;
    QPixmap WarningIcon;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Watches the mouse over the status bar: a rest over a panel other than the last one shows its toast
// again, once per visit.
class TStatusBarHover final : public QObject {
public:
    // publisherBack: the server connections report the publisher available again; callsInProgress: calls
    // are in progress or active.
    TStatusBarHover(QStatusBar& statusBar, TToasts& toasts, std::function<bool()> publisherBack,
                    std::function<bool()> callsInProgress);
    int32_t LastHoverPanel() const { return FLastHoverPanel; }
    QTimer& HoverTimer() { return FHoverTimer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int32_t PanelAt(const QPoint& point) const;
    bool AnyNews() const;
    void Hovered();

    QStatusBar& FStatusBar;
    TToasts& FToasts;
    std::function<bool()> FPublisherBack, FCallsInProgress;
    QTimer FHoverTimer;
    QPoint FLastPoint;
    int32_t FLastHoverPanel = -1;
};
