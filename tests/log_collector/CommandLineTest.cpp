/*
 * Runs ParseGathrelCommandLine over a table of parameter lists and compares the path, quiet flag
 * and language of each result. The first parameter is the path even when it reads "/quiet". A
 * language counts only in last place, and an unknown one leaves English. Case is ignored and one
 * leading slash is optional, so "//German" still has a slash left and matches nothing.
 */
#include "GathrelTestSupport.h"

#include "log_collector/GathrelCommandLine.h"

TEST(GathrelCommandLine, QuietSwitchAndLanguage) {
    const struct {
        QStringList parameters;
        const char* config;
        bool quiet;
        const char* language;
    } cases[] = {
        {{}, "", false, "English"},
        {{"/tmp/q.config"}, "/tmp/q.config", false, "English"},
        {{"/tmp/q.config", "/QUIET"}, "/tmp/q.config", true, "English"},
        {{"/tmp/q.config", "quiet"}, "/tmp/q.config", true, "English"},
        {{"/tmp/q.config", "/German"}, "/tmp/q.config", false, "German"},
        {{"/tmp/q.config", "german"}, "/tmp/q.config", false, "German"},
        {{"/tmp/q.config", "//German"}, "/tmp/q.config", false, "English"},
        // The last parameter is the switch, so the language before it does not count.
        {{"/tmp/q.config", "German", "/quiet"}, "/tmp/q.config", true, "English"},
        {{"/tmp/q.config", "/quiet", "T. Chinese (HK)"}, "/tmp/q.config", true, "T. Chinese (HK)"},
        {{"/tmp/q.config", "French", "Klingon"}, "/tmp/q.config", false, "English"},
        {{"/quiet"}, "/quiet", false, "English"},
    };
    for (const auto& c : cases) {
        const TGathrelCommandLine line = ParseGathrelCommandLine(c.parameters);
        // The joined parameters name the failing row, since all rows share the same three checks.
        const std::string what = c.parameters.join(' ').toStdString();
        EXPECT_EQ(line.ConfigPath, QString(c.config)) << what;
        EXPECT_EQ(line.Quiet, c.quiet) << what;
        EXPECT_EQ(line.Language, QString(c.language)) << what;
    }
}
