/*
 * Runs the attribute, child and look-up helpers of TXMLEngine through a table of single calls.
 * Each row holds a callable that gets a fresh engine and the root of the same small message, and
 * that folds whatever the helper hands back into one string. The table test then compares that
 * string, the message's XML after the call and the text reported through OnError. A second test
 * makes failing calls on an engine that has no handler.
 */
#include "TestSupport.h"

#include "presence/XMLEngineU.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The texts in the "after" column are spelled out from this message, so a change here has to be
// carried into them. It offers an attribute, an element with text and an element without, which
// lets rows tell empty from absent.
const char* const kMessage = "<Msg a=\"1\"><Item>one</Item><Empty/></Msg>";

// Turns a node pointer into text that a row can compare. An element without text gives "Empty:"
// while a null pointer gives "nil", so the two cases stay distinct.
QString Describe(TXMLNode* child) {
    return child ? child->NodeName() + ":" + child->Text() : QStringLiteral("nil");
}

// One call of a helper: what it gives back, the message afterwards, and the error line it reported.
struct EngineCase {
    const char* name;
    // Rows that test a missing node pass nullptr to the helper themselves; the message they are
    // given is still checked for being unchanged.
    std::function<QString(TXMLEngine& engine, TXMLNode* message)> call;
    // For helpers that answer through reference parameters, the callable builds this string from
    // those parameters after the call.
    QString result;
    QString after; // empty: the message is unchanged
    QString error; // empty: OnError not called
};

// Rows don't depend on each other or on their order, because the loop builds a new engine and
// reloads the message for each one.
const EngineCase kCases[] = {
    // AddAttribute: the value, else the default; nothing written without a name or a text.
    {"attribute value", [](auto& e, auto* m) { return e.AddAttribute(m, "b", "x", "d"); }, "x",
     "<Msg a=\"1\" b=\"x\"><Item>one</Item><Empty/></Msg>", ""},
    {"attribute default", [](auto& e, auto* m) { return e.AddAttribute(m, "a", "", "d"); }, "d",
     "<Msg a=\"d\"><Item>one</Item><Empty/></Msg>", ""},
    {"attribute nothing", [](auto& e, auto* m) { return e.AddAttribute(m, "b", "", ""); }, "", "", ""},
    {"attribute without name", [](auto& e, auto* m) { return e.AddAttribute(m, "", "x", ""); }, "x", "", ""},
    {"attribute bad name", [](auto& e, auto* m) { return e.AddAttribute(m, "1b", "x", ""); }, "x", "",
     "\"TCustomXMLEngine.AddAttribute\",\"Invalid attribute name: \"1b\"\""},
    {"attribute no node", [](auto& e, auto*) { return e.AddAttribute(nullptr, "b", "x", ""); }, "x", "",
     "\"TCustomXMLEngine.AddAttribute\",\"No node\""},

    // AddChildNode: appended after every other child, even one of the same name.
    {"child",
     [](auto& e, auto* m) {
         TXMLNode* child = m;
         e.AddChildNode(m, "Item", "two", false, child);
         return Describe(child);
     },
     "Item:two", "<Msg a=\"1\"><Item>one</Item><Empty/><Item>two</Item></Msg>", ""},
    {"child blank text",
     [](auto& e, auto* m) {
         // The pointer starts at the message, so "nil" shows that the helper cleared it and did
         // not just leave it alone. Two spaces count as no text while the flag is false.
         TXMLNode* child = m;
         e.AddChildNode(m, "Item", "  ", false, child);
         return Describe(child);
     },
     "nil", "", ""},
    {"child blank name",
     [](auto& e, auto* m) {
         // With the flag false a blank name is skipped without an error; the row that passes true
         // with an empty name expects one.
         TXMLNode* child = m;
         e.AddChildNode(m, " ", "x", false, child);
         return Describe(child);
     },
     "nil", "", ""},
    {"child allowed empty",
     [](auto& e, auto* m) {
         TXMLNode* child = nullptr;
         e.AddChildNode(m, "New", "", true, child);
         return Describe(child);
     },
     "New:", "<Msg a=\"1\"><Item>one</Item><Empty/><New/></Msg>", ""},
    {"child allowed blank",
     [](auto& e, auto* m) {
         // With the flag true the single space is stored as it is, which gives "New: " here and
         // <New> </New> in the message.
         TXMLNode* child = nullptr;
         e.AddChildNode(m, "New", " ", true, child);
         return Describe(child);
     },
     "New: ", "<Msg a=\"1\"><Item>one</Item><Empty/><New> </New></Msg>", ""},
    {"child allowed without name",
     [](auto& e, auto* m) {
         TXMLNode* child = m;
         e.AddChildNode(m, "", "x", true, child);
         return Describe(child);
     },
     "nil", "", "\"TCustomXMLEngine.AddChildNode\",\"Invalid element name: \"\"\""},
    {"child no node",
     [](auto& e, auto*) {
         TXMLNode* child = nullptr;
         e.AddChildNode(nullptr, "Item", "x", false, child);
         return Describe(child);
     },
     "nil", "", "\"TCustomXMLEngine.AddChildNode\",\"No node\""},

    // Look-ups create nothing and give empty results for a missing node, without an error.
    {"attribute text",
     [](auto& e, auto* m) {
         // Starts with a leftover value, so a helper that returned without writing would show up
         // as "old".
         QString text = "old";
         e.GetAttributeText(m, "a", text);
         return text;
     },
     "1", "", ""},
    {"attribute text absent",
     [](auto& e, auto* m) {
         QString text = "old";
         e.GetAttributeText(m, "b", text);
         return text;
     },
     "", "", ""},
    {"attribute text no node",
     [](auto& e, auto*) {
         QString text = "old";
         e.GetAttributeText(nullptr, "a", text);
         return text;
     },
     "", "", ""},
    {"child node",
     [](auto& e, auto* m) {
         TXMLNode* child = nullptr;
         e.GetChildNode(m, "Item", child);
         return Describe(child);
     },
     "Item:one", "", ""},
    {"child node absent",
     [](auto& e, auto* m) {
         TXMLNode* child = m;
         e.GetChildNode(m, "None", child);
         return Describe(child);
     },
     "nil", "", ""},
    {"child node no node",
     [](auto& e, auto* m) {
         TXMLNode* child = m;
         e.GetChildNode(nullptr, "Item", child);
         return Describe(child);
     },
     "nil", "", ""},
    {"child text",
     [](auto& e, auto* m) {
         QString text = "old";
         TXMLNode* child = nullptr;
         e.GetChildNodeText(m, "Item", text, child);
         return text + "|" + Describe(child);
     },
     "one|Item:one", "", ""},
    {"child text empty",
     [](auto& e, auto* m) {
         // The element exists but has no text, hence "|Empty:"; the absent element below gives
         // "|nil".
         QString text = "old";
         TXMLNode* child = nullptr;
         e.GetChildNodeText(m, "Empty", text, child);
         return text + "|" + Describe(child);
     },
     "|Empty:", "", ""},
    {"child text absent",
     [](auto& e, auto* m) {
         QString text = "old";
         TXMLNode* child = m;
         e.GetChildNodeText(m, "None", text, child);
         return text + "|" + Describe(child);
     },
     "|nil", "", ""},
    {"child text no node",
     [](auto& e, auto* m) {
         QString text = "old";
         TXMLNode* child = m;
         e.GetChildNodeText(nullptr, "Item", text, child);
         return text + "|" + Describe(child);
     },
     "|nil", "", ""},
};

TEST(XMLEngine, HelpersNeverRaiseAndReportThroughOnError) {
    for (const EngineCase& c : kCases) {
        TXMLEngine engine;
        QStringList errors;
        engine.OnError = [&](TXMLEngine* sender, const QString& text) {
            EXPECT_EQ(sender, &engine);
            errors << text;
        };
        // The handler is already set at this point, so an error reported while loading would also
        // land in the list and fail the row.
        engine.LoadFromXML(kMessage);
        TXMLNode* message = engine.DocumentElement();
        // A fatal check, because the rows use the message without testing it; a null here ends the
        // whole table.
        ASSERT_NE(message, nullptr);
        // Taken from the engine's own output and not from kMessage, so rows that expect no change
        // don't depend on how the engine formats XML.
        const QString before = message->XML();
        EXPECT_EQ(c.call(engine, message), c.result) << c.name;
        EXPECT_EQ(message->XML(), c.after.isEmpty() ? before : c.after) << c.name;
        // Joining with a line break makes a second report visible: two errors can't equal a
        // one-line expectation.
        EXPECT_EQ(errors.join('\n'), c.error) << c.name;
    }
}

TEST(XMLEngine, AFailureWithoutAHandlerIsSwallowed) {
    TXMLEngine engine;
    TXMLNode* child = nullptr;
    engine.AddChildNode(nullptr, "Item", "x", false, child);
    EXPECT_EQ(child, nullptr);
    // The default is still handed back although there is no node to write it to.
    EXPECT_EQ(engine.AddAttribute(nullptr, "a", "", "d"), "d");
}

} // namespace
