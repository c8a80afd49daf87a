#pragma once
// A contact's calendar state in the presence windows: the calendar source's picture and text beside its
// week of free and busy time. A double click on a day opens the operator's calendar at that day.

#include "dialogs/PresenceStatusFrames.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QLabel;
class TCalendarPresenceStatus;
class TCalendarViewer;
class TCustomPresenceStatus;

class TCalendarFrame : public QWidget {
public:
    explicit TCalendarFrame(QWidget* parent = nullptr);

    // Shows the status's text and picture and, for the calendar source, loads its free/busy week into
    // the viewer.
    void RefreshCalendar(TCustomPresenceStatus* status);

    TPresenceImageSource LargeImages;
    // Opens the operator's calendar at a day; unset while the view-calendar action is disabled.
    std::function<void(const QDate& day)> ViewCalendar;

    QLabel* CalendarStatusImage = nullptr;
    QLabel* CalendarStatusLabel = nullptr;
    TCalendarViewer* CalendarViewer = nullptr;
};
