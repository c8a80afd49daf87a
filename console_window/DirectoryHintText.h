#pragma once
// The directory lists' hint over a contact's row: the window's one TDirectoryHint filled from the contact
// (its default presence status, its calendar, its information texts and the lamp of its number), kept
// for the row it was last made for. While the hint is open it follows that contact: a presence change
// rebuilds its presence or calendar section, a lamp change its phone section, and the open hint window
// takes the new text in place.

#include "call_handling/PresenceForms.h"
#include "call_lists/DirectoryListHint.h"
#include "console_session/HintInView.h"
#include "console_window/PresenceHint.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <mutex>

class TCustomContactRepository;
class TPhoneDisplayObject;

// The lamp of the row's number as the hint shows it (DirectoryHintLamp.cpp: the lamps' headers and the
// contact display's may not meet in one source).
void GP_HintPhoneOf(const TPhoneDisplayObject& phone, THintPhone& lamp);
// The hint text of a contact's row: phone is the row's number (a contact row's is its preferred number).
QString GP_ReturnHintStr(TDirectoryHint& hint, TCustomContactRepository& contact, TPhoneDisplayObject* phone);

class TDirectoryHintText final : public QObject,
                                 public IDirectoryListHint,
                                 public IHintInView,
                                 private IPresenceForms {
public:
    // Registered for the lists for its lifetime; a child of the window.
    explicit TDirectoryHintText(QObject* parent);
    ~TDirectoryHintText() override;

    QString HintText(TCustomContactRepository& contact) override;
    void LampsChanged(const QSet<QString>& numberRefs) override;
    QString HintContactKey() const override;
    // The key of the row the hint was last made for.
    const QString& ShownContact() const { return FShownContact; }
    // The hint window is open with the text made here.
    bool IsHintVisible() const;
    // The open hint window; nullptr while none is.
    QWidget* HintWindow() const { return IsHintVisible() ? FTip.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // IPresenceForms: the shown contact's presence of that source changed.
    void UpdatePresenceStatus(const QString& contactRef, int32_t driverType) override;
    void WatchHintWindow();
    void RefreshHintWindow();
    void SetVisibleKey(const QString& key);
    TCustomContactRepository* ShownRow() const;

    TDirectoryHint FHint;
    QString FShownContact;
    QString FShownPhoneRef;
    QString FShownText;
    QPointer<QWidget> FTip;
    mutable std::mutex FKeyLock;
    QString FVisibleKey;
};
