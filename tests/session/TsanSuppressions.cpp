// Qt is not built with ThreadSanitizer, so the hand-over of a call posted to the main thread (the
// blocking queued call inside platform::Synchronize) happens under locks the tool cannot see:
// - the event objects Qt makes on the posting thread and frees on the main thread look unordered, so
//   allocations Qt's library makes itself are not tracked;
// - the main thread's read of the call's own captures and the worker's freeing of the call object
//   look unordered, so reports whose innermost frame is in the platform's message code are dropped
//   (the tool names that lambda only "operator()", hence the file).
// The work run through such a call is still checked: the session threads order it themselves.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "race_top:platform/Messages.cpp\n";
}
#endif
