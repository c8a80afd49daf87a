#pragma once
// The text of the hint a directory list shows over a contact or number: the contact's presence, calendar,
// information texts and phone state, in four sections. A section whose text changes refreshes the open
// hint window, once per change and only outside an update bracket; building a row's whole text inside
// one bracket refreshes it once, at its end.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class TCustomPresenceStatus;

// The own presence status as the hint shows it (the console's own source): its text, whether a status is
// set, its expiry, alternate and note.
struct THintOwnStatus {
    bool StatusSet = false;
    QDateTime Until; // null: no expiry
    QString AlternateText;
};

// The phone of the row, when it has a lamp.
struct THintPhone {
    bool HasLamp = false;
    QString StateText;
    QString ImmediateForward;
    int32_t CampedOnCalls = 0;
};

class TDirectoryHint {
public:
    enum TSection : uint8_t { hsPresence, hsCalendar, hsContactInfo, hsPhone };

    void BeginUpdate();
    void EndUpdate();
    void Clear();
    QString GetHintText() const;

    // The contact's default presence status (none: no section); own: set for the console's own source.
    void SetPresenceSection(bool presenceAvailable, const TCustomPresenceStatus* status,
                            const THintOwnStatus* own);
    // The contact's calendar status, when it exists and may be subscribed.
    void SetCalendarSection(const TCustomPresenceStatus* calendar);
    void SetContactInfoSection(const QString& information, const QString& absentMessage);
    void SetPhoneSection(const THintPhone& phone);

    // Called to redraw the open hint window with the new text.
    std::function<void()> OnRefresh;
    int32_t UpdateCount() const { return FUpdateCount; }

private:
    void Store(TSection section, const QStringList& lines);
    void RefreshHintWindow();

    std::array<QStringList, 4> FSections;
    int32_t FUpdateCount = 0;
    bool FChanged = false;
};
