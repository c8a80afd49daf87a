/*
 * Carries trace lines to the one installed log, and holds small text helpers and the message-box
 * hand-off. A log is installed, then opened, and finally removed; writers test G_TraceLogOpen
 * before entering the slot, so lines offered before opening are dropped. The trace functions
 * swallow exceptions silently, while the text helpers that catch report through
 * GP_LogCaughtException and return an empty or false result.
 */
#include "core/LoggingFrontEnd.h"

#include "core/ExceptionHandling.h"
#include "core/RollingLog2U.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

std::atomic<bool> G_LoggingOn{false};
std::atomic<bool> G_FullLoggingOn{false};
std::atomic<bool> G_DBLoggingOn{false};
std::atomic<bool> G_TraceLogOpen{false};
std::atomic<uint32_t> G_TraceLogOpenings{0};
TTraceLogSlot G_RuntimeTraceLog;

void TTraceLogSlot::Publish() {
    // Stored before the side flips, so a writer that picks the new side already reads the new
    // pointer.
    FCurrent.store(FLog.get());
    // A separate load and store suffice because both callers hold FLock; the side alternates 0, 1,
    // 0.
    const int left = FSide.load();
    FSide.store(left ^ 1);
    // FLock stays held during this wait, so code run inside WithLog must not call load() on the
    // slot: it could block on the mutex while being waited for.
    while (FWriters[left].load() != 0)
        std::this_thread::yield();
}

bool GP_InstallRuntimeTraceLog(std::shared_ptr<TRuntimeTraceLogging> log) {
    try {
        // A null log would match the empty slot and be reported as installed.
        if (!log) return false;
        std::shared_ptr<TRuntimeTraceLogging> none;
        return G_RuntimeTraceLog.compare_exchange_strong(none, std::move(log));
    } catch (...) {
        return false;
    }
}

bool GP_OpenRuntimeTraceLog() {
    try {
        const auto log = G_RuntimeTraceLog.load();
        const bool open = log && log->StartLogging();
        // Counted before the flag is raised, so a thread that sees the log open through an
        // ordinary load of the flag also sees the new count. A failed start is not counted.
        if (open) G_TraceLogOpenings.fetch_add(1, std::memory_order_relaxed);
        G_TraceLogOpen = open;
        return open;
    } catch (...) {
        return false;
    }
}

void GP_RemoveRuntimeTraceLog(bool userAction) {
    try {
        // Writers test the flag first; the exchange waits for those already past it, whose lines go in
        // before the stop line.
        G_TraceLogOpen = false;
        const auto log = G_RuntimeTraceLog.exchange(nullptr);
        if (log) log->StopLogging(userAction);
    } catch (...) {
    }
}

void GP_WriteTraceLog(const QString& text) {
    try {
        // Only a quick way out: if the log is removed after this test, WithLog finds a null
        // pointer and the line is dropped.
        if (!G_TraceLogOpen) return;
        G_RuntimeTraceLog.WithLog([&text](TRuntimeTraceLogging& log) { log.WriteLine(text); });
    } catch (...) {
    }
}

void GP_WriteTraceLogBuilt(qsizetype (*build)(const void* context, char* out, qsizetype room),
                           const void* context) {
    try {
        if (!G_TraceLogOpen) return;
        G_RuntimeTraceLog.WithLog([&](TRuntimeTraceLogging& log) { log.WriteLine(build, context); });
    } catch (...) {
    }
}

// Each inner quote follows a backslash, so the separator "," cannot occur inside a field: a","b
// becomes "a\",\"b".
QString GP_TraceField(const QString& text) {
    QString field;
    field.reserve(text.size() + 2);
    field += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            field += QStringLiteral("\\\"");
            break;
        case '\\':
            field += QStringLiteral("\\\\");
            break;
        case '\r':
            field += QStringLiteral("\\r");
            break;
        case '\n':
            field += QStringLiteral("\\n");
            break;
        default:
            field += c;
        }
    }
    field += QLatin1Char('"');
    return field;
}

// The text is appended unescaped, so outside text needs GP_TraceField first.
void GP_LogException(const QString& text) {
    try {
        if (G_LoggingOn) GP_WriteTraceLog("\"EXCEPTION\"," + text);
    } catch (...) {
    }
}

QString GP_GetStringValue(bool value) {
    try {
        return value ? QStringLiteral("Yes") : QStringLiteral("No");
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("GP_GetStringValue"));
        return {};
    }
}

QString GP_GetStrFromBool(bool value) {
    try {
        return value ? QStringLiteral("Yes") : QStringLiteral("No");
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("GP_GetStrFromBool"));
        return {};
    }
}

// Ignores case but does not trim: "yes" gives true, while " Yes", "1" and "true" give false.
bool GP_GetBoolFromStr(const QString& text) {
    try {
        return text.toUpper() == QLatin1String("YES");
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("GP_GetBoolFromStr"));
        return false;
    }
}

bool GP_IsIPAddress(const QString& text) {
    try {
        const qsizetype firstDot = text.indexOf('.');
        return firstDot >= 0 && firstDot < 4 && text.count('.') == 3;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("GP_IsIPAddress"));
        return false;
    }
}

QString ReturnNumericOnlyString(const QString& text) {
    try {
        auto keptChar = [](char16_t u) {
            return (u >= '0' && u <= '9') || u == ' ' || u == '#' || u == '(' || u == ')' || u == '*' ||
                   u == '+';
        };
        // Most numbers are kept whole: share the text instead of copying it.
        if (std::all_of(text.begin(), text.end(), [&](QChar c) { return keptChar(c.unicode()); }) &&
            !text.startsWith(QLatin1Char(' ')) && !text.endsWith(QLatin1Char(' ')))
            return text;
        QString kept;
        kept.reserve(text.size());
        for (QChar c : text)
            if (keptChar(c.unicode())) kept.append(c);
        // Trimmed after filtering, since dropped characters can expose spaces: "a 12 b" is
        // filtered to " 12 ", first stops at 1 and last at 3, leaving "12". With only spaces,
        // first meets last and the result is empty.
        qsizetype first = 0, last = kept.size();
        while (first < last && kept.at(first) == ' ')
            ++first;
        while (last > first && kept.at(last - 1) == ' ')
            --last;
        return kept.mid(first, last - first);
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("ReturnNumericOnlyString"));
        return {};
    }
}

namespace {
std::mutex starterLock;
TMsgBoxThreadStarter msgBoxThreadStarter;
} // namespace

void GP_SetMsgBoxThreadStarter(TMsgBoxThreadStarter starter) {
    std::lock_guard guard(starterLock);
    msgBoxThreadStarter = std::move(starter);
}

void GP_DisplayMsgBox(const QString& text, uint16_t option, int32_t kind, const QString& caption) {
    try {
        TMsgBoxThreadStarter starter;
        {
            // Copied under the lock but called outside it, so a handler may itself call
            // GP_SetMsgBoxThreadStarter without deadlock.
            std::lock_guard guard(starterLock);
            starter = msgBoxThreadStarter;
        }
        if (starter) starter(text, option, kind, caption);
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("GP_DisplayMsgBox"));
    }
}
