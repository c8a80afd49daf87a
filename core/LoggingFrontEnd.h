#pragma once
// The front end through which every subsystem writes to the trace log, and small helpers used everywhere.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TRuntimeTraceLogging;

extern std::atomic<bool> G_LoggingOn;     // trace logging switched on
extern std::atomic<bool> G_FullLoggingOn; // server communications logged in full
extern std::atomic<bool> G_DBLoggingOn;   // database logging
extern std::atomic<bool> G_TraceLogOpen;  // the trace log is started and accepts lines
// How many times a trace log was opened in this process: lines written once per log (a service found
// absent) are written again into a log opened afresh.
extern std::atomic<uint32_t> G_TraceLogOpenings;

// Holds the console's one trace log for every thread. A mutex rather than the library's atomic
// shared_ptr, whose load reads the pointer without ordering that read before the next exchange.
//
// Writers of lines take neither the mutex nor a reference (WithLog): each counts itself in, on one of two
// sides, before it reads the plain pointer, and out when its line is done. A change of log flips the side
// and waits until the side it left is empty, so the log it gives back is no writer's any more: a writer
// counted in before the wait is waited for, and one counted in after it reads the new pointer. Writers
// coming meanwhile count on the other side and cannot keep the wait going.
class TTraceLogSlot {
public:
    std::shared_ptr<TRuntimeTraceLogging> load() const {
        std::lock_guard<std::mutex> guard(FLock);
        return FLog;
    }
    std::shared_ptr<TRuntimeTraceLogging> exchange(std::shared_ptr<TRuntimeTraceLogging> log) {
        std::lock_guard<std::mutex> guard(FLock);
        FLog.swap(log);
        Publish();
        return log;
    }
    // Stores desired when the slot holds expected; otherwise expected becomes what it holds.
    bool compare_exchange_strong(std::shared_ptr<TRuntimeTraceLogging>& expected,
                                 std::shared_ptr<TRuntimeTraceLogging> desired) {
        std::lock_guard<std::mutex> guard(FLock);
        if (FLog != expected) {
            expected = FLog;
            return false;
        }
        FLog = std::move(desired);
        Publish();
        return true;
    }
    // Calls write with the log held now, when there is one. write must not change the slot.
    template <class TWrite> void WithLog(const TWrite& write) const {
        std::atomic<int>& side = FWriters[FSide.load()];
        side.fetch_add(1);
        const struct TOut {
            std::atomic<int>& Side;
            ~TOut() { Side.fetch_sub(1, std::memory_order_release); }
        } out{side};
        if (TRuntimeTraceLogging* log = FCurrent.load()) write(*log);
    }

private:
    // The pointer writers read becomes the held log's; then the writers that may still hold the one before
    // are waited for (mutex held).
    void Publish();

    mutable std::mutex FLock;
    std::shared_ptr<TRuntimeTraceLogging> FLog;
    std::atomic<TRuntimeTraceLogging*> FCurrent{nullptr};
    std::atomic<int> FSide{0};
    mutable std::atomic<int> FWriters[2] = {0, 0};
};

// The console's one trace log, or null. Shared ownership for those who load it; the writers of lines are
// waited for by the change that takes it out, so stopping and dropping the log never frees it under one.
extern TTraceLogSlot G_RuntimeTraceLog;

// For the start-up procedures. Installs the log when none is installed; false (and nothing changes)
// when one is.
bool GP_InstallRuntimeTraceLog(std::shared_ptr<TRuntimeTraceLogging> log);
// Starts the installed log; G_TraceLogOpen becomes the result. False when none is installed.
bool GP_OpenRuntimeTraceLog();
// Clears G_TraceLogOpen first, then stops the installed log with the user-action or the shut-down line
// and removes it. A write in progress finishes (or is dropped) before the instance goes.
void GP_RemoveRuntimeTraceLog(bool userAction = false);

// Writes one line through the trace log when it is open; otherwise drops it. Never throws.
void GP_WriteTraceLog(const QString& text);
// The same for a text that build(out, room) makes, only when the log takes it: open, and within its
// rate. For writers of a line per record, which would otherwise format every line the rate drops. build
// writes the text as UTF-8 at out when it is at most room bytes long and returns its length; given a
// longer one, it is called again with room for it. The line in the file is the one GP_WriteTraceLog of
// the text writes. build runs under the log's lock: it must be quick and must not write to the log itself.
void GP_WriteTraceLogBuilt(qsizetype (*build)(const void* context, char* out, qsizetype room),
                           const void* context);
template <class TBuild> void GP_WriteTraceLogBuilt(const TBuild& build) {
    GP_WriteTraceLogBuilt(
        [](const void* b, char* out, qsizetype room) -> qsizetype {
            return (*static_cast<const TBuild*>(b))(out, room);
        },
        &build);
}
// Whether a line of a writer that logs under G_LoggingOn would reach the file now: logging is on and the
// log is open. A writer of many lines tests it before building a line that would only be dropped.
inline bool GP_TraceLineWanted() {
    return G_LoggingOn.load(std::memory_order_relaxed) && G_TraceLogOpen.load(std::memory_order_relaxed);
}
// A text from outside (a peer, a file) as one field of a trace line: in quotes, its quotes and backslashes
// escaped with a backslash and its line breaks written as \r and \n, so that a reader splitting a line on
// "," (or into lines) finds the field whole.
QString GP_TraceField(const QString& text);
// When G_LoggingOn: writes "\"EXCEPTION\"," + text. Never throws.
void GP_LogException(const QString& text);

QString GP_GetStringValue(bool value);
QString GP_GetStrFromBool(bool value);
bool GP_GetBoolFromStr(const QString& text);
bool GP_IsIPAddress(const QString& text);
QString ReturnNumericOnlyString(const QString& text);

// Shows a message box without blocking the caller. The session subsystem fills in the handler that
// creates the message-box thread; while it is unassigned nothing is shown.
using TMsgBoxThreadStarter =
    std::function<void(const QString& text, uint16_t option, int32_t kind, const QString& caption)>;
void GP_SetMsgBoxThreadStarter(TMsgBoxThreadStarter starter);
void GP_DisplayMsgBox(const QString& text, uint16_t option, int32_t kind, const QString& caption);
