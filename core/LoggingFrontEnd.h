#pragma once
// The front end through which every subsystem writes to the trace log, and small helpers used everywhere.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

extern std::atomic<bool> G_LoggingOn;     // trace logging switched on
extern std::atomic<bool> G_FullLoggingOn; // server communications logged in full
extern std::atomic<bool> G_DBLoggingOn;   // database logging
extern std::atomic<bool> G_TraceLogOpen;  // the trace log is started and accepts lines

// Writes one line through the trace log when it is open; otherwise drops it. Never throws.
void GP_WriteTraceLog(const QString& text);
// When G_LoggingOn: writes "\"EXCEPTION\"," + text. Never throws.
void GP_LogException(const QString& text);

QString GP_GetStringValue(bool value);
QString GP_GetStrFromBool(bool value);
bool GP_GetBoolFromStr(const QString& text);
bool GP_IsIPAddress(const QString& text);
QString ReturnNumericOnlyString(const QString& text);

// Shows a message box without blocking the caller. The session subsystem fills in the handler that
// creates the message-box thread; while it is unassigned nothing is shown.
using TMsgBoxThreadStarter = std::function<void(const QString& text, uint16_t option, int32_t kind,
                                                const QString& caption)>;
void GP_SetMsgBoxThreadStarter(TMsgBoxThreadStarter starter);
void GP_DisplayMsgBox(const QString& text, uint16_t option, int32_t kind, const QString& caption);
