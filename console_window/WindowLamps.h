#pragma once
// The lamps and presence of the directory rows the window shows. The status update thread asks it, with
// every pass, for the rows in view that are due (their phones to subscribe, their contacts' presence to
// ask for) and for the calls in progress in view that are due (the lamps of the numbers they are for), and
// the pass's decisions come back here; a phone the CTI server link subscribed under the row's number is
// taken into the row. The rows are those of the list the operator looks at: the cross-tab window's while
// it shows, else the presence window's alternates, else the alternate picker's, else the active
// directory tab's. Lamp and presence changes arrive from
// the link's and the drivers' threads as keys; the rows that show them are repainted on the main thread,
// paced to at most once a display frame: a change after a quiet frame is repainted at the next turn of the
// event loop, and changes that come within a frame of the last repaint wait for that frame's end, when
// one repaint shows the newest state of every row that changed meanwhile. While the window itself holds a
// paint for the end of its frame, the changes are taken at the next turn and painted with it. The changes
// are passed on to whoever watches them (the status window).

#include "console_session/RowsInView.h"

#include <QBasicTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAbstractItemView;
class TCustomContactRepository;
class TDirectoryArea;
class TPhoneDisplayObject;
class TRepaintPacer;
class TRRGDetails;
class TDirectoryListView;
struct TBLFRepaint;

class TWindowLamps final : public QObject, public IRowsInView {
public:
    // Registered as the rows in view for its lifetime; a child of the window.
    TWindowLamps(TDirectoryArea& area, QObject* parent);
    ~TWindowLamps() override;
    TWindowLamps(const TWindowLamps&) = delete;
    TWindowLamps& operator=(const TWindowLamps&) = delete;

    // Any thread: the phones of these number references changed.
    void RepaintBLFCells(const TBLFRepaint& cells);
    // Any thread: the contact's cells of that caption (all for an empty caption) show something new.
    void RepaintContactRows(const QString& contactRef, const QString& caption) override;

    // IRowsInView, main thread.
    void CollectVisibleRows(bool force, std::vector<TShownRow>& rows) override;
    void CollectVisibleCalls(bool force, std::vector<TShownRow>& rows) override;
    bool DetailWindowsShown() const override;
    // Any thread.
    int32_t LayoutState() const override { return Layout ? Layout() : 2; }
    void ApplyRefreshResults(const std::vector<TShownRowResult>& results) override;

    // The window's calls-in-progress list; nullptr while there is none.
    std::function<QAbstractItemView*()> CallProgressView;
    // Any thread: the window's layout state. Set before the session starts.
    std::function<int32_t()> Layout;
    // The list whose rows the passes look at now (see above), and the contacts of its rows in view, in
    // order, each once.
    QAbstractItemView* ListInView() const;
    std::vector<TCustomContactRepository*> ContactsInView() const;

    // Called on the main thread after each frame that repainted rows, with the number references and
    // contact references it repainted (the status window follows them).
    void SetOnChanged(std::function<void(const QSet<QString>& numberRefs, const QSet<QString>& contacts)> f) {
        FOnChanged = std::move(f);
    }
    // Whether the window shows a logged-in operator's lists: only then do the rows point at a directory
    // that is still there (at logout and while the session ends, the directory goes before the lists
    // are told).
    std::function<bool()> RowsShown;
    // Frames in which changes repainted the rows in view.
    int64_t RepaintFrames() const { return FFrames; }
    // Whether a change queued now is repainted at the next turn of the event loop: no repaint waits and
    // the last one is a frame old, or the window holds a paint that it joins.
    bool RepaintsAtOnce() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    TDirectoryListView* ActiveList() const;
    bool Shown() const;
    void Flush();
    void Queue(const QStringList& numberRefs, const QString& contactRef);
    // The window's paints are paced too (the window's repaint pacer): one waits for its frame's end.
    bool WindowPaintWaiting() const;
    // Milliseconds since the last repaint of rows; a whole frame before the first.
    int64_t SinceLastRepaint() const;

    QPointer<TDirectoryArea> FArea;
    QBasicTimer FFrame;
    bool FFrameAtOnce = false; // the frame's timer takes the changes at the next turn
    mutable QPointer<TRepaintPacer> FPacer;
    // The tick of the last repaint of rows (the process's clock, so that tests can hold it); none before
    // the first.
    std::optional<uint64_t> FLastRepaint;
    QSet<QString> FNumberRefs;
    QSet<QString> FContacts;
    int64_t FFrames = 0;
    std::function<void(const QSet<QString>&, const QSet<QString>&)> FOnChanged;
};

// The phone's lamp as the status update thread reads it (WindowLampsResource.cpp: the lamps' headers and
// the contact display's may not meet in one source).
void GP_LampResourceOfRow(const TPhoneDisplayObject& phone, TShownRow& row);
// The service-queue calls of the calls-in-progress rows first to last that are due, each number once, with
// the lamp of the number each is for (attached when the call has none).
// groupOf gives the resource group of the number a call is for from the call's group reference.
void GP_LampCallsInView(
    QAbstractItemView& view, int32_t first, int32_t last, bool force,
    const std::function<TRRGDetails*(const QString& number, const QString& groupRef)>& groupOf,
    std::vector<TShownRow>& rows);
// A pass's decision for a call of those rows; nothing when the call has gone.
void GP_LampCallResult(QAbstractItemView& view, int32_t first, int32_t last, const TShownRowResult& result);
// A retry of the phone's lamp was taken by a pass.
void GP_LampRetryTaken(TPhoneDisplayObject& phone);
// The session's agent is there and logged in (while the session ends its agent goes before its directory).
bool GP_LampAgentLoggedIn();
