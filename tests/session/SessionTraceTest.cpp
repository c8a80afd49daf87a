// The session's trace lines with texts from outside in their fields: a reader that splits a line on ","
// (and the file into lines) finds each field whole, whatever a peer put into it.

#include "TestSupport.h"
#include "core/LoggingFrontEnd.h"
#include "session/messages/SessionLog.h"
#include "support/TraceLogCapture.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <iterator>

namespace {

// A field as written back to its text: the quotes taken off, the escapes undone.
QString UnescapedField(const QString& field) {
    QString text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != QLatin1Char('\\') || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const QChar next = field[++i];
        text += next == QLatin1Char('n') ? QChar('\n') : next == QLatin1Char('r') ? QChar('\r') : next;
    }
    return text;
}

TEST(SessionTrace, APeersTextStaysOneFieldOfItsLine) {
    testsupport::SandboxedProfile profile;
    testsupport::TraceLogCapture log;
    ASSERT_NO_FATAL_FAILURE(log.Open(profile.Root() + "/trace"));
    const QString texts[] = {
        QStringLiteral("Sales \"East\""),      // a quote
        QStringLiteral("A\",\"B"),             // what a reader splits on
        QStringLiteral("ends with \\"),        // a backslash before the closing quote
        QStringLiteral("two\r\nlines"),        // a line break
        QStringLiteral("\",\"\",\"\\\",\"\""), // all of them
    };
    for (const QString& text : texts) {
        GP_SessionTrace({QStringLiteral("EVT_Process_Agent_Queue"), QStringLiteral("Name:") + text,
                         QStringLiteral("Ref:Q1")});
    }
    QStringList lines = log.Lines();
    log.Close();
    lines = lines.filter(QRegularExpression(QStringLiteral("^\"EVT_Process_Agent_Queue\",")));
    ASSERT_EQ(lines.size(), int(std::size(texts))) << lines.join('\n').toStdString();
    for (int i = 0; i < int(std::size(texts)); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        const QString trace = lines[i];
        const QStringList fields = trace.mid(1, trace.size() - 2).split(QStringLiteral("\",\""));
        ASSERT_EQ(fields.size(), 3) << trace.toStdString();
        EXPECT_EQ(UnescapedField(fields[1]), "Name:" + texts[i]);
        EXPECT_EQ(fields[2], "Ref:Q1");
    }
}

} // namespace
