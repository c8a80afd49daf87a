/*
 * Loads small XML documents, binds typed nodes to their elements and checks both the returned
 * values and the text of the document afterwards. That second check matters because many getters
 * also write: a missing attribute or child element is created by the read that asks for it. A test
 * starts from a TXMLDocument, takes the root through BindRoot and reaches further nodes through
 * their parent or a list. The document holds the nodes and hands them out as raw pointers, so it
 * has to outlive each use of them. The later tests turn to reloads, detached nodes, encodings and
 * files that are refused.
 */
#include "BuildFolders.h"
#include "TestSupport.h"
#include "core/CommonXMLU.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Set during static initialisation, before the tests run. QStringLiteral needs TESMARA_TEST_DATA
// to be a string literal.
const QString kData = testsupport::SourcePath(QStringLiteral(TESMARA_TEST_DATA));

// A small binding as later documents will write them: a list element of "Known" items and a window.
class TXMLKnownType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    // On an attached node without the attribute this returns 5 and also adds Size="5" to the
    // element, so calling it can change the saved file.
    int32_t Size() { return GetIntegerAttribute("Size", 5); }
    void SetSize(int32_t value) { SetIntegerAttribute("Size", value); }
    bool Flag() { return GetBooleanAttribute("Flag", true); }
};

// Covers both ways to reach children: repeated "Known" elements through a list member, and a
// single "Window" through a registered class.
class TXMLTestRoot : public TXMLNodeEx {
public:
    // The list receives this while the object is still being built; the TXMLNodeEx base is already
    // complete at that point, as bases are initialised before members.
    TXMLTestRoot(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeEx(document, node), FKnown(this, "Known") {
        // Has to happen before the first lookup of "Window": an unregistered tag is bound to plain
        // TXMLNode, and ChildNodeAs then throws EXMLError. "Known" needs no such call here, the
        // list member is enough for its class.
        RegisterChildNode<TXMLWindowType>("Window");
    }
    TXMLNodeList<TXMLKnownType>* Known() { return &FKnown; }
    TXMLWindowType* Window() { return ChildNodeAs<TXMLWindowType>("Window"); }

private:
    TXMLNodeList<TXMLKnownType> FKnown;
};

// Here the bound element is itself the collection and its "Probe" children are the items, whereas
// TXMLTestRoot holds its list as a member beside other children.
class TXMLProbeList : public TXMLNodeCollection<TXMLWindowType, TXMLNodeEx> {
public:
    TXMLProbeList(TXMLDocument& document, TXMLDOMNode node)
        : TXMLNodeCollection<TXMLWindowType, TXMLNodeEx>(document, node, "Probe") {}
};

// The caller must keep the returned pointer for as long as it uses nodes bound from it. Malformed
// text leaves as EXMLError from LoadFromXML.
std::unique_ptr<TXMLDocument> LoadText(const QString& text) {
    auto document = std::make_unique<TXMLDocument>();
    document->LoadFromXML(text);
    return document;
}

} // namespace

// Three cases are told apart: an absent or blank attribute gets the default written, unparsable
// text gives the default but stays as it is. Top is read first and still ends up last in the name
// list, because the read appends it.
TEST(XMLWindowType, AbsentAndBlankAttributesReadAsDefaultAndAreWrittenBack) {
    TXMLDocument document;
    document.LoadFromFile(kData + "/XMLWindow.xml");
    auto* layout = document.BindRoot<TXMLNodeEx>("Layout");
    layout->RegisterChildNode<TXMLWindowType>("Window");
    auto* window = layout->ChildNodeAs<TXMLWindowType>("Window");

    EXPECT_EQ(window->Top(), 0);
    EXPECT_EQ(window->FindAttribute("Top"), QString("0"));
    EXPECT_EQ(window->Left(), 10);
    EXPECT_EQ(window->Width(), 0); // unparsable: default, text kept
    EXPECT_EQ(window->FindAttribute("Width"), QString("abc"));
    EXPECT_EQ(window->Height(), 0); // blank: default written
    EXPECT_EQ(window->FindAttribute("Height"), QString("0"));
    // Attributes created on read go after the existing ones.
    EXPECT_EQ(window->GetAttributeNames(), "Left,Width,Height,Top");
}

// The table follows the order of the Probe elements in the file, so a probe added there needs its
// row at the same position.
TEST(XMLWindowType, VisibleReadsTable) {
    TXMLDocument document;
    document.LoadFromFile(kData + "/XMLWindow.xml");
    auto* probes = document.BindRoot<TXMLProbeList>("Layout");
    struct Case {
        bool visible;
        const char* textAfter; // nullptr: attribute absent before and "true" after
    } cases[] = {
        {true, "true"},                                // ""
        {false, "0"},                                  // numbers: 0 is false
        {false, "False"},                              // words in any case
        {false, "false"}, {true, "TRUE"}, {true, "7"}, // any other number is true
        {true, "no"},                                  // not a Boolean: default, text kept
        {true, "true"},                                // blanks only: default written
        {true, "true"},                                // absent: created with the default
    };
    // Stops the test on a mismatch, since the loop would otherwise index past the end of the
    // table.
    ASSERT_EQ(probes->Count(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < probes->Count(); ++i) {
        TXMLWindowType* probe = probes->Items(i);
        // Visible() has to run before the text is checked: for blank and absent attributes it is
        // this read that writes "true".
        EXPECT_EQ(probe->Visible(), cases[i].visible) << "probe " << i;
        EXPECT_EQ(probe->FindAttribute("Visible"), QString(cases[i].textAfter)) << "probe " << i;
    }
}

// The limit is exact: SetWidth(-9999) leaves 3 and SetTop(-10000) leaves 1, while -9998 is written
// to Left. State accepts -9999, so the rule belongs to the position and size setters and not to
// integer attributes in general.
TEST(XMLWindowType, PositionsAtOrBelowMinus9999AreNotWritten) {
    auto document = LoadText(R"(<Layout><Window Top="1" Left="2" Width="3" Height="4"/></Layout>)");
    auto* root = document->BindRoot<TXMLTestRoot>("Layout");
    TXMLWindowType* window = root->Window();
    window->SetWidth(-9999);
    window->SetTop(-10000);
    window->SetLeft(-9998);
    window->SetHeight(640);
    window->SetState(-9999);
    window->SetVisible(false);
    // Changed attributes keep their place; State and Visible are new and follow in the order of
    // the calls.
    EXPECT_EQ(window->GetAttributesText(), "Top=1,Left=-9998,Width=3,Height=640,State=-9999,Visible=false");
}

TEST(XMLNodeEx, AttributesTextRoundTrip) {
    auto document = LoadText(R"(<E a="1" b="" c="x y"/>)");
    auto* node = document->BindRoot<TXMLNodeEx>("E");
    const QString text = node->GetAttributesText();
    EXPECT_EQ(text, "a=1,b=,c=x y");
    EXPECT_EQ(node->GetAttributeNames(), "a,b,c");

    // The text replaces the whole set instead of merging into it: a, b and c are gone afterwards.
    node->SetAttributesText("z=9");
    EXPECT_EQ(node->GetAttributesText(), "z=9");
    node->SetAttributesText(text);
    EXPECT_EQ(node->GetAttributesText(), text);
    EXPECT_EQ(node->FindAttribute("b"), QString(""));

    // Nothing is escaped: a comma cuts the value; a part without a name ends the text.
    node->SetAttributesText("a=1,b=x,y");
    EXPECT_EQ(node->GetAttributesText(), "a=1,b=x");
    // The part "=4" has no name, so reading stops there and the well-formed c=5 behind it is lost
    // as well.
    node->SetAttributesText("a=1,=4,c=5");
    EXPECT_EQ(node->GetAttributesText(), "a=1");
    node->SetAttributesText("");
    EXPECT_EQ(node->GetAttributesText(), "");
    EXPECT_EQ(node->GetAttributeNames(), "");
}

// The unchanged XML at the end is the point: a name must be checked before anything is created or
// removed.
TEST(XMLNodeEx, InvalidNamesAreRefusedWithoutChangingTheDocument) {
    auto document = LoadText(R"(<E a="1"><Child/></E>)");
    auto* node = document->BindRoot<TXMLNodeEx>("E");
    const QString before = document->XML();

    // The good part comes first on purpose. If names were checked one at a time while writing,
    // a="1" would already have been replaced by ok="1" when 1bad is met.
    EXPECT_THROW(node->SetAttributesText("ok=1,1bad=2"), EXMLError);
    EXPECT_THROW(node->SetAttributesText("a b=1"), EXMLError);
    EXPECT_THROW(node->SetAttribute("has space", "v"), EXMLError);
    // A getter refuses bad names too, because it would have to create the attribute to store the
    // default 3.
    EXPECT_THROW(node->GetIntegerAttribute("-lead", 3), EXMLError);
    EXPECT_THROW(node->ChildNode("bad<name"), EXMLError);
    EXPECT_THROW(node->ChildNode(""), EXMLError);
    EXPECT_EQ(document->XML(), before);

    TXMLDocument empty;
    // On an empty document BindRoot creates the root element, so a refused name must not leave one
    // behind.
    EXPECT_THROW(empty.BindRoot<TXMLNodeEx>("1root"), EXMLError);
    EXPECT_TRUE(empty.IsEmpty());
}

// Digits, '-' and '.' may stand inside a name but not begin it, and letters outside ASCII count as
// letters. The separators ',' and '=' of the attributes text are refused, which keeps names
// readable in that format.
TEST(XMLNodeEx, NameRules) {
    struct Case {
        QString name;
        bool valid;
    } cases[] = {
        {"ServerPortNo.", true},
        {"ServerPortNo.2", true},
        {"_x", true},
        {"a:b", true},
        {"Zoë", true},
        {"名前", true},
        {"a-b", true},
        {"", false},
        {"1a", false},
        {"-a", false},
        {".a", false},
        {"a b", false},
        {"a,b", false},
        {"a=b", false},
        {"a\"b", false},
        {"a/b", false},
        {QString(QChar(0x00D7)) + "x", false}, // multiplication sign is not a name character
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidXMLName(c.name), c.valid) << c.name.toStdString();
}

// Blanks around a number are ignored, so " -7 " reads as -7, but trailing letters spoil it: "12x"
// gives the default, not 12.
TEST(XMLNodeEx, IntegerReads) {
    auto document = LoadText(R"(<E n="42" neg=" -7 " bad="12x" blank=" "/>)");
    auto* node = document->BindRoot<TXMLNodeEx>("E");
    EXPECT_EQ(node->GetIntegerAttribute("n", 1), 42);
    EXPECT_EQ(node->GetIntegerAttribute("neg", 1), -7);
    EXPECT_EQ(node->GetIntegerAttribute("bad", 1), 1);
    EXPECT_EQ(node->FindAttribute("bad"), QString("12x"));
    EXPECT_EQ(node->GetIntegerAttribute("blank", 1), 1);
    EXPECT_EQ(node->FindAttribute("blank"), QString("1"));
    EXPECT_EQ(node->GetIntegerAttribute("absent", -3), -3);
    EXPECT_EQ(node->FindAttribute("absent"), QString("-3"));
    // Reading text creates the attribute as well, here with an empty value.
    EXPECT_EQ(node->GetTextAttribute("text"), QString());
    EXPECT_TRUE(node->HasAttribute("text"));
}

// The counterpart to the creating getters: a missing child or unreadable text yields the default
// and the document stays as it was. A null parent is accepted and gives the default too.
TEST(XMLNodeEx, ChildIntegerValueCreatesNothing) {
    auto document = LoadText(R"(<E><Count>12</Count><Bad>x</Bad></E>)");
    auto* node = document->BindRoot<TXMLNodeEx>("E");
    const QString before = document->XML();
    EXPECT_EQ(GetChildIntegerValue(node, "Count", 3), 12);
    EXPECT_EQ(GetChildIntegerValue(node, "Bad", 3), 3);
    EXPECT_EQ(GetChildIntegerValue(node, "Missing", 3), 3);
    EXPECT_EQ(GetChildIntegerValue(nullptr, "Count", 4), 4);
    EXPECT_EQ(document->XML(), before);
}

TEST(XMLNode, ChildrenAreCreatedOnReadAsTheirRegisteredClass) {
    TXMLDocument document;
    // Nothing was loaded, so BindRoot creates the root element itself.
    auto* root = document.BindRoot<TXMLTestRoot>("Root");
    EXPECT_EQ(document.Version(), "1.0");
    TXMLWindowType* window = root->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(root->HasChildNode("Window"));
    // The generic getter hands out the same bound object, of the registered class.
    EXPECT_EQ(root->ChildNode("Window"), window);
    EXPECT_NE(dynamic_cast<TXMLKnownType*>(root->ChildNode("Known")), nullptr);
    // An unregistered tag is bound to the plain node class.
    TXMLNode* plain = root->ChildNode("Plain");
    EXPECT_EQ(dynamic_cast<TXMLNodeEx*>(plain), nullptr);
    // The tag has no registered class, so the typed getter throws instead of returning a node of
    // the wrong type.
    EXPECT_THROW(root->ChildNodeAs<TXMLWindowType>("Plain"), EXMLError);
    // FindChildNode is the lookup that creates nothing; the XML compared at the end has no
    // "Nothing" element.
    EXPECT_EQ(root->FindChildNode("Nothing"), nullptr);
    EXPECT_FALSE(root->HasChildNode("Nothing"));
    EXPECT_EQ(window->ParentNode(), root);
    EXPECT_EQ(root->ParentNode(), nullptr);
    // Children stand in the order of their first access: Window, Known, Plain.
    EXPECT_EQ(root->XML(), "<Root><Window/><Known/><Plain/></Root>");
}

// List positions count the Known elements only, so "b" is item 1 although Other stands between the
// two. FindByName ignores case.
TEST(XMLNode, CollectionsOfRepeatedElements) {
    auto document = LoadText(R"(<Root><Known Name="a"/><Other/><Known Name="b"/></Root>)");
    auto* root = document->BindRoot<TXMLTestRoot>("Root");
    auto* known = root->Known();
    ASSERT_EQ(known->Count(), 2);
    EXPECT_EQ(known->Items(1)->Name(), "b");
    EXPECT_EQ(known->FindByName("B"), known->Items(1));
    EXPECT_EQ(known->FindByName("c"), nullptr);
    EXPECT_THROW(known->Items(2), EListError);
    EXPECT_THROW(known->Items(-1), EListError);

    // From a, b the list grows to a, b, c, then first, a, b, c, and last an unnamed item at the
    // end. That makes five items with "c" at index 3.
    TXMLKnownType* added = known->Add();
    added->SetName("c");
    TXMLKnownType* inserted = known->Insert(0);
    inserted->SetName("first");
    EXPECT_EQ(known->Insert(99)->Name(), ""); // past the end: appended
    ASSERT_EQ(known->Count(), 5);
    EXPECT_EQ(known->IndexOf(added), 3);

    // Item 1 is "a", and Remove returns the index it had. Once it is detached, a second Remove
    // finds nothing and returns -1.
    TXMLKnownType* removed = known->Items(1);
    EXPECT_EQ(known->Remove(removed), 1);
    EXPECT_FALSE(removed->IsAttached());
    // A detached binding stays safe to use and changes nothing.
    EXPECT_EQ(removed->Size(), 5);
    EXPECT_EQ(known->Remove(removed), -1);
    known->Delete(known->Count() - 1);
    // A new element may reuse the removed one's memory: it must get a binding of its own.
    TXMLKnownType* fresh = known->Add();
    EXPECT_TRUE(fresh->IsAttached());
    EXPECT_NE(fresh, removed);
    fresh->SetSize(8);
    EXPECT_EQ(
        root->XML(),
        R"(<Root><Known Name="first"/><Other/><Known Name="b"/><Known Name="c"/><Known Size="8"/></Root>)");
    // Clear takes out the Known elements and leaves other children of the same parent alone.
    known->Clear();
    EXPECT_EQ(known->Count(), 0);
    EXPECT_EQ(root->XML(), "<Root><Other/></Root>");
}

TEST(XMLDocument, GoldenRoundTripKeepsUnknownContentAndAttributeOrder) {
    const QByteArray original = testsupport::ReadFile(kData + "/XMLGolden.xml");
    TXMLDocument document;
    document.LoadFromBytes(original);
    // Loading and saving without an edit must give back the same bytes, whitespace and unknown
    // elements included.
    EXPECT_EQ(document.SaveToBytes(), original);

    auto* root = document.BindRoot<TXMLTestRoot>("Root");
    root->Known()->Items(0)->SetSize(11);
    EXPECT_TRUE(root->Known()->Items(1)->Flag()); // default written back
    TXMLKnownType* third = root->Known()->Add();
    // Name is set before Size because new attributes are appended in the order of writing, and the
    // saved file is compared byte by byte.
    third->SetName("third");
    third->SetSize(30);

    QTemporaryDir dir;
    const QString saved = dir.filePath("saved.xml");
    document.SaveToFile(saved);
    EXPECT_EQ(testsupport::ReadFile(saved), testsupport::ReadFile(kData + "/XMLGoldenEdited.xml"));
}

TEST(XMLDocument, Utf16TextInAndOut) {
    // The last character of the name lies outside the basic plane: a surrogate pair in UTF-16 and
    // four bytes in UTF-8, so a conversion working on single units would break it.
    const QString text = QStringLiteral("<Msg Name=\"Zoë 名前 \U0001F600\"><Body>Grüße</Body></Msg>");
    struct Case {
        QStringEncoder::Encoding encoding;
        bool bom;
    } cases[] = {{QStringEncoder::Utf16LE, false},
                 {QStringEncoder::Utf16LE, true},
                 {QStringEncoder::Utf16BE, true},
                 {QStringEncoder::Utf8, false}};
    for (const auto& c : cases) {
        // Each case needs a new encoder, as it keeps state and writes the byte-order mark only at
        // the start of its output. The text has no encoding declaration, so without a mark the
        // loader must recognise the encoding from the bytes alone.
        QStringEncoder encoder(c.encoding,
                               c.bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        TXMLDocument document;
        document.LoadFromBytes(encoder.encode(text));
        auto* root = document.BindRoot<TXMLNodeEx>("Msg");
        EXPECT_EQ(root->Name(), QStringLiteral("Zoë 名前 \U0001F600"));
        EXPECT_EQ(root->ChildNode("Body")->Text(), QStringLiteral("Grüße"));
    }

    auto document = LoadText(text);
    EXPECT_EQ(document->BindRoot<TXMLNodeEx>("Msg")->XML(), text);
    const QByteArray utf16 = document->SaveToBytes(xeUTF16LE);
    ASSERT_GE(utf16.size(), 2);
    // The length is passed because the second byte is zero; without it the literal would end after
    // "<".
    EXPECT_EQ(utf16.left(2), QByteArray("<\0", 2)); // no byte-order mark unless asked for
    QStringDecoder decoder(QStringDecoder::Utf16LE);
    const QString decoded = decoder.decode(utf16);
    EXPECT_TRUE(decoded.contains(QStringLiteral("Zoë 名前 \U0001F600"))) << decoded.toStdString();
    EXPECT_EQ(document->SaveToBytes(xeUTF16LE, true).left(2), QByteArray("\xFF\xFE", 2));
}

TEST(XMLDocument, MalformedTextThrowsAndKeepsTheContent) {
    TXMLDocument document;
    document.LoadFromXML("<A x=\"1\"/>");
    auto* root = document.BindRoot<TXMLNodeEx>("A");
    // Each failed load must leave the old content and its bindings alone, which is why root can
    // still be read after three of them.
    EXPECT_THROW(document.LoadFromXML("<A><B></A>"), EXMLError);
    EXPECT_THROW(document.LoadFromXML(""), EXMLError);
    EXPECT_THROW(document.LoadFromFile("/nonexistent/file.xml"), EXMLError);
    EXPECT_EQ(root->FindAttribute("x"), QString("1"));
    // BindRoot does not replace a root of another name; it throws.
    EXPECT_THROW(document.BindRoot<TXMLNodeEx>("B"), EXMLError);

    // A reload detaches what was bound to the old content.
    document.LoadFromXML("<A x=\"2\"/>");
    EXPECT_FALSE(root->IsAttached());
    EXPECT_EQ(document.BindRoot<TXMLNodeEx>("A")->FindAttribute("x"), QString("2"));
}

// Nodes of earlier loads and removed elements stay usable, detached, until the owner releases them; the
// release frees only those, so a document reloaded and released for every message stays bounded.
TEST(XMLDocument, DetachedNodesLiveUntilReleased) {
    TXMLDocument document;
    document.LoadFromXML("<A><B/><C/></A>");
    TXMLNode* held = document.DocumentElement()->ChildNode("B");
    // A list can also be built on its own around any parent node, without a binding class that
    // owns it.
    TXMLNodeList<TXMLNode> items(document.DocumentElement(), "I");
    TXMLNode* removed = items.Add();
    items.Delete(0);
    for (int i = 0; i < 3; ++i) {
        document.LoadFromXML("<A><B/><C/></A>");
        document.DocumentElement()->ChildNode("C");
    }
    // Read after the reloads: a freed node would be a use after free.
    for (TXMLNode* node : {held, removed}) {
        EXPECT_FALSE(node->IsAttached());
        EXPECT_EQ(node->NodeName(), QString());
        EXPECT_THROW(node->ChildNode("D"), EXMLError);
    }
    // The first load bound three nodes: the root, B and the added I. Each of the three reloads
    // bound a root and a C, giving 3 + 3 * 2 = 9.
    EXPECT_EQ(document.NodeCount(), 3u + 3u * 2u);

    TXMLNode* root = document.DocumentElement();
    // Only the root and C of the last load are still attached, so 9 drops to 2. held and removed
    // are freed here and must not be used below.
    document.ReleaseDetached();
    EXPECT_EQ(document.NodeCount(), 2u);
    EXPECT_TRUE(root->IsAttached());
    EXPECT_EQ(root->ChildNode("C"), document.DocumentElement()->ChildNode("C"));

    // Each pass binds a root, B and C. Without the release the count would grow by three per
    // message; with it, only the last three remain.
    for (int i = 0; i < 10000; ++i) {
        document.LoadFromXML(QStringLiteral("<A n=\"%1\"><B/><C/></A>").arg(i));
        document.DocumentElement()->ChildNode("B");
        document.DocumentElement()->ChildNode("C");
        document.ReleaseDetached();
    }
    EXPECT_EQ(document.NodeCount(), 3u);
    EXPECT_EQ(document.DocumentElement()->GetAttribute("n"), QString("9999"));
}

// What is not a settings file is refused unread, with a reason the trace log can show, and the content
// stays: a device that never ends, a pipe nobody writes to, a file past the size limit, bad XML.
TEST(XMLDocument, FilesThatAreNotReadableXMLAreRefusedWithTheirReason) {
    QTemporaryDir dir;
    const QString regular = dir.filePath("regular.xml");
    testsupport::WriteFile(regular, "<A x=\"1\"/>");
    const QString zero = dir.filePath("zero.xml");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString fifo = dir.filePath("fifo.xml");
    // Opening a pipe for reading normally blocks until a writer appears, so the file type has to
    // be checked before such an open, or this test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = dir.filePath("large.xml");
    {
        // Sparse: the size without the disk space.
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that exceeds it.
        ASSERT_TRUE(file.resize(XML_FILE_SIZE_LIMIT + 1));
    }
    const QString broken = dir.filePath("broken.xml");
    // Counted from 0, offset 9 in the expected message is the A of the closing tag: the line feed
    // is 3, <B> covers 4 to 6 and "</" is 7 and 8.
    testsupport::WriteFile(broken, "<A>\n<B></A>");
    struct Case {
        QString file, message;
    } cases[] = {
        {zero, "Not a regular file: " + zero},
        {fifo, "Not a regular file: " + fifo},
        {dir.path(), "Not a regular file: " + dir.path()},
        {large, QStringLiteral("File too large: %1 (%2 bytes; the limit is %3)")
                    .arg(large)
                    .arg(XML_FILE_SIZE_LIMIT + 1)
                    .arg(XML_FILE_SIZE_LIMIT)},
        {broken, broken + ": XML parse error: Start-end tags mismatch at offset 9"},
        {dir.filePath("missing.xml"), "File not found: " + dir.filePath("missing.xml")},
    };
    TXMLDocument document;
    document.LoadFromFile(regular);
    auto* root = document.BindRoot<TXMLNodeEx>("A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Caught by hand instead of with EXPECT_THROW because the message is compared as well;
        // ADD_FAILURE covers a load that wrongly succeeds.
        try {
            document.LoadFromFile(c.file);
            ADD_FAILURE() << "loaded";
        } catch (const EXMLError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // The broken file is refused by the parser and not by the check of the file itself, so
        // XMLFileProblem is compared only for the others.
        if (c.file != broken) {
            EXPECT_EQ(XMLFileProblem(c.file), c.message);
        }
        EXPECT_EQ(root->FindAttribute("x"), QString("1"));
    }
    // An empty string means that nothing stands against reading the file.
    EXPECT_EQ(XMLFileProblem(regular), QString());
}

TEST(XMLDocument, EncodingDeclaration) {
    TXMLDocument document;
    document.BindRoot<TXMLNodeEx>("R");
    document.SetEncoding("UTF-8");
    // The whole document is written with its declaration and a closing line feed, unlike the XML
    // of a single node.
    EXPECT_EQ(document.XML(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R />\n");
    document.SetEncoding("UTF-16");
    EXPECT_EQ(document.Encoding(), "UTF-16");
}
