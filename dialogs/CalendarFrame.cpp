/*
 * Shows a contact's calendar status as picture, text and free/busy week, and passes a
 * double-clicked day on through ViewCalendar.
 */
#include "dialogs/CalendarFrame.h"

#include "core/ExceptionHandling.h"
#include "core/gui/CalendarViewer.h"
#include "presence/PresenceStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TCalendarFrame::TCalendarFrame(QWidget* parent) : QWidget(parent) {
    CalendarStatusImage = new QLabel(this);
    CalendarStatusImage->setFixedSize(32, 32);
    CalendarStatusLabel = new QLabel(this);
    CalendarViewer = new TCalendarViewer(this);
    auto* status = new QHBoxLayout;
    status->addWidget(CalendarStatusImage);
    status->addWidget(CalendarStatusLabel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(status);
    layout->addWidget(CalendarViewer, 1);
    CalendarViewer->OnCellDblClick = [this](int32_t col, int32_t row) {
        const QDateTime cell = CalendarViewer->GetCellDateTime(col, row);
        // Cells without a valid date are ignored, and so is the click when no ViewCalendar handler
        // is set.
        if (cell.isValid() && ViewCalendar) ViewCalendar(cell.date());
    };
}

void TCalendarFrame::RefreshCalendar(TCustomPresenceStatus* status) {
    GP_CatchLogContinue("TCalendarFrame.RefreshCalendar", [&] {
        if (!status) return;
        CalendarStatusLabel->setText(status->GetStatusText());
        const int32_t image = status->GetImageIndex();
        // An image index of -1, or no LargeImages source, gives an empty pixmap, which clears the
        // picture of the previous status.
        CalendarStatusImage->setPixmap(image != -1 && LargeImages ? LargeImages(image) : QPixmap());
        auto* calendar = dynamic_cast<TCalendarPresenceStatus*>(status);
        // Other kinds of status update only the text and picture; the viewer keeps the week it
        // last showed.
        if (!calendar) return;
        TFreeBusyDetails details;
        details.FreeBusy = calendar->FreeBusy();
        details.MinutesPerEntry = calendar->FreeBusyInterval();
        details.StartDate = calendar->FreeBusyStart();
        // A week the viewer refuses (no Monday start) leaves the one shown; the failure is logged.
        if (details.StartDate.isValid()) CalendarViewer->SetFreeBusyDetails(details);
    });
}
