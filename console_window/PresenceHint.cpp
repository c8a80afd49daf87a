/*
 * Keeps the text of a directory row's hint as four separately stored lists of lines and signals
 * when it has to be redrawn. Each setter builds its section from scratch and hands it to Store,
 * which compares it with the kept lines and marks a change. RefreshHintWindow then calls
 * OnRefresh, or leaves the mark standing for EndUpdate while a bracket is open. The lists are
 * joined only when GetHintText is called.
 */
#include "console_window/PresenceHint.h"

#include "core/StringConstants.h"
#include "presence/PresenceStatus.h"

#include <QLocale>

namespace {

QString HintLine(const QString& label, const QString& value) {
    return label + QStringLiteral(": ") + value;
}

// Line breaks at either end of the whole text are dropped.
QString TrimHintLineBreaks(QString text) {
    while (text.startsWith(QLatin1Char('\r')) || text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

} // namespace

void TDirectoryHint::BeginUpdate() {
    ++FUpdateCount;
}

// Brackets nest, and a refresh waits until the count is back at 0. An unmatched call leaves the
// count at 0, never negative.
void TDirectoryHint::EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0) RefreshHintWindow();
}

// The bracket of its own turns up to four changed sections into one refresh, or none inside a
// caller's bracket.
void TDirectoryHint::Clear() {
    BeginUpdate();
    for (size_t section = 0; section < FSections.size(); ++section)
        Store(TSection(section), {});
    EndUpdate();
}

QString TDirectoryHint::GetHintText() const {
    QStringList lines;
    for (const QStringList& section : FSections)
        lines << section;
    // The empty string that ends a section becomes a blank line before the next one: "Desc",
    // "Free", "" and then "Busy" give Desc, Free, a blank line, Busy. The trim drops the break
    // left over when such a section comes last.
    return TrimHintLineBreaks(lines.join(QStringLiteral("\r\n")));
}

void TDirectoryHint::Store(TSection section, const QStringList& lines) {
    if (FSections[section] == lines) return;
    FSections[section] = lines;
    FChanged = true;
    RefreshHintWindow();
}

void TDirectoryHint::RefreshHintWindow() {
    if (FUpdateCount > 0 || !FChanged) return;
    // Cleared before the callback, so that a section stored from within OnRefresh can mark a new
    // change.
    FChanged = false;
    if (OnRefresh) OnRefresh();
}

void TDirectoryHint::SetPresenceSection(bool presenceAvailable, const TCustomPresenceStatus* status,
                                        const THintOwnStatus* own) {
    QStringList lines;
    if (presenceAvailable && status) {
        const QLocale locale;
        lines << strHINT_CONTACT_STATUS_DESC << HintLine(strSTATUS_TEXT, status->GetStatusText());
        // With a status set, all four lines appear even when their values are empty. With own
        // given but no status set, neither branch runs and the note stays out.
        if (own && own->StatusSet) {
            const QDateTime until = own->Until;
            // The date 30 December 1899 counts as no date and midnight as no time: 1899-12-30
            // 17:30 gives an empty date line and a time line for 17:30.
            const bool hasDate = until.isValid() && until.date() != QDate(1899, 12, 30);
            const bool hasTime = until.isValid() && until.time() != QTime(0, 0);
            lines << HintLine(strEXPIRY_DATE_TEXT,
                              hasDate ? locale.toString(until.date(), QLocale::ShortFormat) : QString())
                  << HintLine(strEXPIRY_TIME_TEXT,
                              hasTime ? locale.toString(until.time(), QLocale::ShortFormat) : QString())
                  << HintLine(strALTERNATE_DETAILS_TEXT, own->AlternateText)
                  << HintLine(strINFO_TEXT, status->Note());
        } else if (!own && !status->Note().isEmpty()) {
            lines << HintLine(strINFO_TEXT, status->Note());
        }
        lines << QString();
    }
    Store(hsPresence, lines);
}

void TDirectoryHint::SetCalendarSection(const TCustomPresenceStatus* calendar) {
    QStringList lines;
    if (calendar && calendar->CanSubscribe())
        lines << strHINT_CALENDAR_DESC << calendar->GetStatusText() << QString();
    // Stored even when empty, which removes the lines of an earlier calendar status.
    Store(hsCalendar, lines);
}

void TDirectoryHint::SetContactInfoSection(const QString& information, const QString& absentMessage) {
    QStringList lines;
    if (!information.trimmed().isEmpty()) lines << strHINT_INFORMATION_DESC << information << QString();
    if (!absentMessage.trimmed().isEmpty())
        lines << strHINT_ABSENT_MESSAGE_DESC << absentMessage << QString();
    Store(hsContactInfo, lines);
}

void TDirectoryHint::SetPhoneSection(const THintPhone& phone) {
    QStringList lines;
    if (phone.HasLamp) {
        lines << phone.StateText;
        if (phone.StateText == strDIVERTED_TEXT)
            lines << strHINT_FORWARDING_DESC << phone.ImmediateForward << QString();
        if (phone.CampedOnCalls > 0) lines << strHINT_CAMPEDON << QString::number(phone.CampedOnCalls);
    }
    Store(hsPhone, lines);
}
