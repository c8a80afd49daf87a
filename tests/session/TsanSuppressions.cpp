// Qt is not built with ThreadSanitizer, so the hand-over of a call posted to the main thread (the
// blocking queued call inside platform::Synchronize) happens under locks the tool cannot see: the main
// thread's read of the call's own captures and the worker's freeing of the call object look unordered,
// so reports whose innermost frame is in the platform's message code are dropped (the tool names that
// lambda only "operator()", hence the file). The work run through such a call is still checked: the
// session threads order it themselves. Qt's post machinery is covered by tests/tsan-suppressions.txt.
// Qt's library is deliberately not exempted as a whole (called_from_lib): the tool would then skip the
// pthread calls Qt makes itself but not one Qt makes as a tail call, which returns straight into our code
// (QReadWriteLock::unlock ends with a jump to pthread_mutex_unlock), so it would see unlocks of mutexes
// it never saw locked, and no ordering at all through Qt's read-write lock.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race_top:platform/Messages.cpp\n";
}
#endif
