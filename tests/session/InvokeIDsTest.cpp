/*
 * Checks that clearing the table of invoke ids resets each slot, by walking the slots three times
 * through ForEachSlot. One visitor dirties them, and after Clear a second verifies them and
 * collects their names. The last walk holds a newly made table to the same standard.
 */
#include "TestSupport.h"

#include "session/messages/InvokeIDs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Gives every slot a value other than its cleared one.
struct TFill {
    // Counting up from 1000 keeps the numbers away from 0 and -1, the two cleared values.
    int32_t Next = 1000;
    void operator()(const char*, int32_t& slot) { slot = Next++; }
    void operator()(const char*, std::atomic<int32_t>& slot) { slot = Next++; }
    void operator()(const char*, QList<int32_t>& slot) { slot = {Next++, Next++}; }
    void operator()(const char*, QStringList& slot) { slot = {QString::number(Next++)}; }
    void operator()(const char* name, QString& slot) { slot = QString::fromLatin1(name); }
    void operator()(const char*, bool& slot) { slot = true; }
    // The address is just a handy non-null value; nothing reads through it, since the checker only
    // compares the slot with nullptr.
    void operator()(const char*, TLocalCall*& slot) { slot = reinterpret_cast<TLocalCall*>(&Next); }
};

// Checks every slot holds its cleared value; collects the names of the slots that read -1.
struct TCheckCleared {
    std::set<std::string> NoneCallIDs;
    std::set<std::string> Names;
    // The insert fails on a repeated name, so a slot visited twice, or two sharing a name, is
    // reported.
    void Note(const char* name) { EXPECT_TRUE(Names.insert(name).second) << "two slots named " << name; }
    // Accepts two cleared values. A -1 is recorded by name for the test to compare with the
    // expected set, and anything else must be 0.
    void Int(const char* name, int32_t value) {
        Note(name);
        if (value == -1)
            NoneCallIDs.insert(name);
        else
            EXPECT_EQ(value, 0) << name;
    }
    void operator()(const char* name, int32_t& slot) { Int(name, slot); }
    void operator()(const char* name, std::atomic<int32_t>& slot) { Int(name, slot.load()); }
    void operator()(const char* name, QList<int32_t>& slot) {
        Note(name);
        EXPECT_TRUE(slot.isEmpty()) << name;
    }
    void operator()(const char* name, QStringList& slot) {
        Note(name);
        EXPECT_TRUE(slot.isEmpty()) << name;
    }
    void operator()(const char* name, QString& slot) {
        Note(name);
        EXPECT_TRUE(slot.isEmpty()) << name;
    }
    void operator()(const char* name, bool& slot) {
        Note(name);
        EXPECT_FALSE(slot) << name;
    }
    void operator()(const char* name, TLocalCall*& slot) {
        Note(name);
        EXPECT_EQ(slot, nullptr) << name;
    }
};

TEST(InvokeIDsTest, ClearResetsEverySlot) {
    TInvokeIDs ids;
    TFill fill;
    ids.ForEachSlot(fill);
    ids.Clear();
    TCheckCleared check;
    ids.ForEachSlot(check);
    // The whole table: 150 slots, the call ids of five requests reading "none".
    EXPECT_EQ(check.Names.size(), 150u);
    EXPECT_EQ(check.NoneCallIDs, (std::set<std::string>{"AnswerNextQCallID", "AnswerQCallID",
                                                        "CompletionCallID", "LocalCallID", "RecordCallID"}));
    // A new table starts cleared.
    TInvokeIDs fresh;
    // Needs its own checker: the first has already seen these names and would report each as a
    // duplicate.
    TCheckCleared again;
    fresh.ForEachSlot(again);
    EXPECT_EQ(again.NoneCallIDs, check.NoneCallIDs);
}

} // namespace
