// The login history window: what the server reported of the last successful and the last failed login,
// "N/A" for what it did not.

#include "DialogsTestSupport.h"

#include "core/OleDate.h"
#include "dialogs/LoginHistoryForm.h"
#include "session/environment/AgentLoginHistory.h"

#include "core/gui/LabelStyleEdit.h"

#include <QFontMetrics>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>

namespace {

using LoginHistoryForm = dialogstest::DialogTest;

// Fills a login history record by hand, opens the form on it and compares the shown texts with a
// table. Expected dates are built from the system locale, with a short date and a long time, so
// the table holds under any regional settings; the time is left off on request, as the midnight
// case needs. The times are stored as OLE date numbers, where 0 stands for nothing reported.
QString Shown(const QDateTime& when, bool withTime) {
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    return withTime ? date + ' ' + locale.toString(when.time(), QLocale::LongFormat) : date;
}

TEST_F(LoginHistoryForm, ShowsWhatTheServerReportedAndNAForTheRest) {
    const QDateTime lastLogin(QDate(2026, 3, 14), QTime(9, 26, 53));
    const QDateTime midnight(QDate(2026, 3, 13), QTime(0, 0));
    // The first row has a failed count of 3 but no failed time, and the count is then shown as
    // "N/A" as well. Midnight appears as a date alone, 09:26:53 with its time. Extensions and
    // places made of blanks count as not reported.
    const struct {
        const char* Name;
        double LastTime;
        const char* LastExtension;
        const char* LastFrom;
        double FailedTime;
        int32_t FailedCount;
        QString LastDate, LastExt, LastFromText, FailedDate, Attempts;
    } cases[] = {
        {"nothing reported", 0, "", "", 0, 3, "N/A", "N/A", "N/A", "N/A", "N/A"},
        {"both reported", DateTimeToOle(lastLogin), "2001", "WS-RECEPTION", DateTimeToOle(midnight), 2,
         Shown(lastLogin, true), "2001", "WS-RECEPTION", Shown(midnight, false), "2"},
        {"blank texts", DateTimeToOle(lastLogin), "  ", " ", 0, 0, Shown(lastLogin, true), "N/A", "N/A",
         "N/A", "N/A"},
    };
    for (const auto& c : cases) {
        TAgentLoginHistory history;
        history.LastLogin->AttemptType = QStringLiteral("LOGON");
        history.LastLogin->AttemptTime = c.LastTime;
        history.LastLogin->Field5 = QString::fromLatin1(c.LastExtension);
        history.LastLogin->AttemptFrom = QString::fromLatin1(c.LastFrom);
        history.LastFailedLogin->AttemptType = QStringLiteral("LOGFA");
        history.LastFailedLogin->AttemptTime = c.FailedTime;
        history.LastFailedLogin->AttemptCount = c.FailedCount;
        TLoginHistoryForm form(history);
        EXPECT_EQ(form.windowTitle(), "Login History");
        EXPECT_EQ(form.LastLoginDate()->text(), c.LastDate) << c.Name;
        EXPECT_EQ(form.LastLoginExtension()->text(), c.LastExt) << c.Name;
        EXPECT_EQ(form.LastLoginFrom()->text(), c.LastFromText) << c.Name;
        EXPECT_EQ(form.FailedLoginDate()->text(), c.FailedDate) << c.Name;
        // No row gives the failed login an extension, so "N/A" is expected even where a failure is
        // reported.
        EXPECT_EQ(form.FailedLoginExtension()->text(), "N/A") << c.Name;
        EXPECT_EQ(form.FailedAttempts()->text(), c.Attempts) << c.Name;
        // Each value looks like a label, one line of its font high, yet can be selected and copied; laid
        // out, it shows the whole value from its start.
        form.layout()->activate();
        const auto values = form.findChildren<QLineEdit*>();
        // Six fields are compared by text above; the seventh is covered by the checks below.
        EXPECT_EQ(values.size(), 7) << c.Name;
        for (QLineEdit* value : values) {
            SCOPED_TRACE(value->objectName().toStdString() + " " + c.Name);
            EXPECT_NE(dynamic_cast<TLabelStyleEdit*>(value), nullptr);
            EXPECT_TRUE(value->isReadOnly() && !value->hasFrame());
            EXPECT_EQ(value->height(), QFontMetrics(value->font()).height());
            EXPECT_GE(value->width(), value->fontMetrics().horizontalAdvance(value->text()));
            // QLineEdit leaves its cursor at the end after setText, which would scroll a long
            // value away from its beginning.
            EXPECT_EQ(value->cursorPosition(), 0);
        }
    }
}

} // namespace
