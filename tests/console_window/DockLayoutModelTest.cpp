// The layout text read and written again: byte for byte what was read, whoever wrote it; a changed value
// replaced where it stands; a new arrangement written in the one-line form.

#include "console_window/DockLayoutModel.h"

#include <gtest/gtest.h>

namespace {

// The built-in layout, written out by hand from its table: one line, single blanks, a blank at the end.
const char* const kDefaultLayout =
    "<sitelist> <site id=\"ConsoleForm.LMDDockSite1\"> <zone kind=\"HORZ\"> "
    "<zone kind=\"PANEL\" autohide=\"1\" id=\"ConsoleForm.CallHistoryPanel\" visible=\"1\" "
    "hiddenwidth=\"142\" "
    "hiddenheight=\"655\" size=\"142\"/> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.QueueListPanel\" visible=\"1\" size=\"150\" "
    "dsize=\"0.123864574731627\"/> "
    "<zone kind=\"VERT\" size=\"150\" dsize=\"0.123864574731627\"> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.CallsAreaBasePanel\" visible=\"1\" size=\"458\" "
    "dsize=\"0.723538704581359\"/> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.ActiveCallsToolbarPanel\" visible=\"1\" size=\"175\" "
    "dsize=\"0.276461295418641\"/> </zone> "
    "<zone kind=\"VERT\" size=\"719\" dsize=\"0.593724194880264\"> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.PanelDirectories\" visible=\"1\" size=\"303\" "
    "dsize=\"0.482484076433121\" isspace=\"1\"/> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.HoldQueueListPanel\" visible=\"1\" size=\"150\" "
    "dsize=\"0.238853503184713\"/> "
    "<zone kind=\"HORZ\" size=\"175\" dsize=\"0.278662420382166\"> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.ParkDevicesPanel\" visible=\"1\" size=\"465\" "
    "dsize=\"0.651639344262295\"/> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.SpeedDialPanel\" visible=\"1\" size=\"249\" "
    "dsize=\"0.348360655737705\"/> </zone> </zone> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.ContactSidebarPanel\" visible=\"1\" size=\"192\" "
    "dsize=\"0.158546655656482\"/> </zone> </site> </sitelist> ";

// As another console's dock manager writes a multi-window layout: a declaration, one element a line
// (CR LF), attributes in its own order, a floating site, a hidden panel and a tabbed zone.
const char* const kOtherConsoleLayout =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<sitelist>\r\n"
    "  <site id=\"ConsoleForm.LMDDockSite1\">\r\n"
    "    <zone kind=\"HORZ\">\r\n"
    "      <zone kind=\"PANEL\" id=\"ConsoleForm.QueueListPanel\" visible=\"0\" size=\"150\" />\r\n"
    "      <zone kind=\"VERT\" size=\"400\">\r\n"
    "        <zone kind=\"PANEL\" id=\"ConsoleForm.CallsAreaBasePanel\" visible=\"1\" size=\"300\"/>\r\n"
    "        <zone kind=\"PANEL\" id=\"ConsoleForm.ActiveCallsToolbarPanel\" visible=\"1\" size=\"200\"/>\r\n"
    "      </zone>\r\n"
    "      <zone kind=\"TABS\" size=\"500\">\r\n"
    "        <zone kind=\"PANEL\" id=\"ConsoleForm.PanelDirectories\" visible=\"1\" isspace=\"1\"/>\r\n"
    "        <zone kind=\"PANEL\" id=\"ConsoleForm.HoldQueueListPanel\" visible='1'/>\r\n"
    "      </zone>\r\n"
    "    </zone>\r\n"
    "  </site>\r\n"
    "  <site id=\"ConsoleForm.FloatingSite1\" left=\"40\" top=\"60\" width=\"300\" height=\"400\">\r\n"
    "    <zone kind=\"PANEL\" id=\"ConsoleForm.SpeedDialPanel\" visible=\"1\"/>\r\n"
    "  </site>\r\n"
    "</sitelist>\r\n";

// A single-window layout with the park, speed dial and side bar panels hidden and no call history zone.
const char* const kSingleWindowLayout =
    "<sitelist> <site id=\"ConsoleForm.LMDDockSite1\"> <zone kind=\"VERT\"> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.CallsAreaBasePanel\" visible=\"1\" size=\"300\"/> "
    "<zone kind=\"HORZ\" size=\"400\"> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.PanelDirectories\" visible=\"1\" size=\"600\" isspace=\"1\"/> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.ParkDevicesPanel\" visible=\"0\" size=\"200\"/> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.SpeedDialPanel\" visible=\"0\" size=\"200\"/> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.ContactSidebarPanel\" visible=\"0\" size=\"200\"/> </zone> "
    "<zone kind=\"PANEL\" id=\"ConsoleForm.ActiveCallsToolbarPanel\" visible=\"1\" size=\"150\"/> "
    "</zone> </site> </sitelist> ";

// A model nobody changed must give back its source exactly, so this comparison covers what a
// rewrite from the tree could lose: the XML declaration, CR LF line ends and indentation, the
// blank before "/>" on one panel, the single quotes in visible='1', and the blank that ends the
// one-line texts.
TEST(DockLayoutModel, TextsReadAreWrittenBackByteForByte) {
    for (const char* text : {kDefaultLayout, kOtherConsoleLayout, kSingleWindowLayout}) {
        const QString source = QString::fromUtf8(text);
        QString error;
        const auto model = TDockLayoutModel::Parse(source, &error);
        // A refused text ends the test here, before the model is dereferenced, and the message
        // carries the parser's own error along with the text.
        ASSERT_TRUE(model) << error.toStdString() << "\n" << text;
        EXPECT_EQ(model->Text(), source);
    }
}

// The tree is checked by position: children keep the order of the text, and each nested zone
// becomes a child of the zone around it.
TEST(DockLayoutModel, TheTreeIsReadAsTheTextNestsIt) {
    auto model = TDockLayoutModel::Parse(QString::fromUtf8(kDefaultLayout));
    ASSERT_TRUE(model);
    ASSERT_EQ(model->Sites().size(), 1u);
    const TDockZone& root = model->Sites()[0].Zones.at(0);
    EXPECT_EQ(root.Kind, QStringLiteral("HORZ"));
    // The five are the call history and queue list panels, two VERT zones and the side bar panel.
    // The assertion stops the test before indexes 0 and 3 are used on a shorter list.
    ASSERT_EQ(root.Children.size(), 5u);
    EXPECT_EQ(root.Children[0].PanelId(), QStringLiteral("ConsoleForm.CallHistoryPanel"));
    EXPECT_EQ(root.Children[0].Attribute(QStringLiteral("autohide")), QStringLiteral("1"));
    const TDockZone& middle = root.Children[3];
    EXPECT_EQ(middle.Kind, QStringLiteral("VERT"));
    ASSERT_EQ(middle.Children.size(), 3u);
    // Two levels down: child 2 of this VERT zone is the HORZ zone that holds the park devices
    // first and the speed dials second, so index 1 gives the speed dials.
    EXPECT_EQ(middle.Children[2].Children[1].PanelId(), QStringLiteral("ConsoleForm.SpeedDialPanel"));
    EXPECT_EQ(middle.Children[0].Attribute(QStringLiteral("isspace")), QStringLiteral("1"));

    auto other = TDockLayoutModel::Parse(QString::fromUtf8(kOtherConsoleLayout));
    ASSERT_TRUE(other);
    ASSERT_EQ(other->Sites().size(), 2u);
    // Starts null and is filled by FindPanel with the site that holds the panel; the assertion on
    // the result comes before the pointer is used.
    TDockSite* site = nullptr;
    ASSERT_TRUE(other->FindPanel(QStringLiteral("ConsoleForm.SpeedDialPanel"), &site));
    // Only the floating site has a width, so 300 shows that the search went past the first site
    // and reported the second one.
    EXPECT_EQ(site->Attribute(QStringLiteral("width")), QStringLiteral("300"));
    // This panel sits inside the TABS zone and its value is in single quotes; the quotes are not
    // part of the value read.
    EXPECT_EQ(other->FindPanel(QStringLiteral("ConsoleForm.HoldQueueListPanel"))
                  ->Attribute(QStringLiteral("visible")),
              QStringLiteral("1"));
}

// Only the changed value differs; the rest of another console's text stays as it was.
TEST(DockLayoutModel, AChangedValueIsReplacedWhereItStands) {
    const QString source = QString::fromUtf8(kOtherConsoleLayout);
    auto model = TDockLayoutModel::Parse(source);
    ASSERT_TRUE(model);
    // The attribute already stands in the text with the value 0, so there is a place for the new
    // value to go and no rewrite of the tree is needed.
    model->FindPanel(QStringLiteral("ConsoleForm.QueueListPanel"))
        ->SetAttribute(QStringLiteral("visible"), QStringLiteral("1"));
    QString expected = source;
    // HoldQueueListPanel ends in the same letters, but its value is a 1 in single quotes, so the
    // pattern matches one place only and the expected text differs from the source in a single
    // character.
    expected.replace(QStringLiteral("QueueListPanel\" visible=\"0\""),
                     QStringLiteral("QueueListPanel\" visible=\"1\""));
    EXPECT_EQ(model->Text(), expected);
}

// A new arrangement, or a value the text did not have, is written in the built-in layout's form.
TEST(DockLayoutModel, ANewAttributeWritesTheTreeInTheOneLineForm) {
    auto model = TDockLayoutModel::Parse(QString::fromUtf8(kDefaultLayout));
    ASSERT_TRUE(model);
    // No value changes here; the call alone makes Text() write from the tree. The built-in text is
    // already in the one-line form, so the result must equal it, down to the attribute order and
    // the blank at the end.
    model->SetRestructured();
    EXPECT_EQ(model->Text(), QString::fromUtf8(kDefaultLayout));

    auto single = TDockLayoutModel::Parse(QString::fromUtf8(kSingleWindowLayout));
    ASSERT_TRUE(single);
    // This panel has no autohide in the text, so the new value has nowhere to stand and the whole
    // tree is written again.
    single->FindPanel(QStringLiteral("ConsoleForm.CallsAreaBasePanel"))
        ->SetAttribute(QStringLiteral("autohide"), QStringLiteral("0"));
    // Although it was added last, autohide is expected between kind and id, as on the built-in
    // layout's call history panel: the written order is fixed and does not follow the order of
    // setting.
    EXPECT_TRUE(single->Text().contains(QStringLiteral(
        "<zone kind=\"PANEL\" autohide=\"0\" id=\"ConsoleForm.CallsAreaBasePanel\" visible=\"1\"")));
    EXPECT_TRUE(single->Text().endsWith(QStringLiteral("</sitelist> ")));
}

// A refusal has two parts: no model, and an error that is not empty.
TEST(DockLayoutModel, TextsTheGrammarRefusesAreNotRead) {
    // In order: an empty text, blanks only, another root element, elements left open, a closing
    // tag with no opening one, loose text between tags, a value without quotes, and a second root
    // after the first.
    for (const char* text :
         {"", "   ", "<Layout></Layout>", "<sitelist><site id=\"x\"><zone kind=\"HORZ\">",
          "<sitelist><site id=\"x\"></zone></site></sitelist>", "<sitelist> text </sitelist>",
          "<sitelist><site id=x></site></sitelist>", "<sitelist></sitelist><sitelist/>"}) {
        // Declared inside the loop so that each text starts with an empty error; a message left
        // from the text before cannot satisfy the check below.
        QString error;
        EXPECT_FALSE(TDockLayoutModel::Parse(QString::fromUtf8(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

} // namespace
