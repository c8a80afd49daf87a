// Contact details and editing in the console window (offscreen) against ctsim in this process, on the
// demo's directory with an operator who may add, amend and delete contacts: the side bar shows the
// selected contact; the contact details form amends a contact's fields, keywords and notes and ctsim's
// amended records come back into the side bar; the form creates a contact (a second OK while it waits
// sends nothing) that then appears in the directory; Delete Contact removes it. The contact requests ctsim
// received at each step equal hand-written files. Pictures: test-screens/contacts-*.png.

#include "BoxAnswerer.h"
#include "CtSimWindowFixture.h"
#include "ReadyOperatorWindow.h"

#include "call_handling/CallRequestLines.h"
#include "call_handling/ContactRequests.h"
#include "call_lists/DirectoryListModel.h"
#include "call_lists/DragObjects.h"
#include "console_session/ConsoleSession.h"
#include "console_session/TextPresenceWindow.h"
#include "console_window/ContactSideBar.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "console_window/ListViewHelper.h"
#include "console_window/NewContactTab.h"
#include "console_window/WindowAlternatePicker.h"
#include "console_window/WindowContactActions.h"
#include "core/LoggingFrontEnd.h"
#include "ct_client/DirectoryRequestRecords.h"
#include "ct_client/RecordIO.h"
#include "dialogs/ContactDetailsForm.h"
#include "dialogs/DialogReplies.h"
#include "dialogs/SMSForm.h"
#include "directory/DirectoryPreferences.h"
#include "directory/ReusableValues.h"
#include "directory/SearchInfo.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/ContactRows.h"
#include "session/core/ConfirmationHandling.h"
#include "session/core/ConsoleCoreDownload.h"
#include "session/environment/EnvironmentServices.h"
#include "session/model/DisplayColumn.h"
#include "session/processing/DownloadedLists.h"
#include "session/threads/AppTimer.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "support/TestScreens.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>

#include <map>

#include <QDesktopServices>
#include <QDropEvent>
#include <QTextBrowser>

namespace {

using windowtest::kStepWaitMs;

const QString kPassword = QStringLiteral("Contacts-Pass-61");

// The demo with the rights to edit the directory: both kinds of contact, and the community's full access
// (every directory group may be amended); the contact properties the form stores its fields under.
// The operator's rights to the directory: deleting each kind of contact, and the community's full access.
struct TDirectoryRights {
    bool DeleteInternal = true;
    bool DeleteExternal = true;
    bool FullAccess = true;
    // Amending contacts of each kind.
    bool Write = true;
};

QJsonObject EditingScenario(const TDirectoryRights& rights = {}) {
    QJsonObject scenario = windowtest::QuietDemoScenario(kPassword);
    QJsonArray events = scenario["events"].toArray();
    QJsonObject first = events.at(0).toObject();
    QJsonArray send;
    send.append(QJsonObject{
        {"kind", "permissionInfo"}, {"permissionGroupRef", "PGR000001"}, {"communityRef", "COM000001"}});
    send.append(QJsonObject{{"kind", "communityDetail"},
                            {"communityRef", "COM000001"},
                            {"name", "Reception"},
                            {"fullAccess", rights.FullAccess ? "Y" : "N"}});
    int item = 10;
    for (const auto& [code, mayDelete] :
         {std::pair{"TRENV.Keldry.Option.IntContacts", rights.DeleteInternal},
          std::pair{"TRENV.Keldry.Option.ExtContacts", rights.DeleteExternal}})
        send.append(QJsonObject{{"kind", "permissionGroupItem"},
                                {"itemRef", QStringLiteral("PGI%1").arg(item++, 6, 10, QChar('0'))},
                                {"groupRef", "PGR000001"},
                                {"code", code},
                                {"create", "Y"},
                                {"delete", mayDelete ? "Y" : "N"},
                                {"read", "Y"},
                                {"write", rights.Write ? "Y" : "N"}});
    send.append(QJsonObject{{"kind", "permissionGroupItem"},
                            {"itemRef", "PGI000002"},
                            {"groupRef", "PGR000001"},
                            {"code", "TRENV.Keldry.Option.Presence"},
                            {"read", "Y"}});
    first["send"] = send;
    events[0] = first;
    scenario["events"] = events;
    QJsonArray includes = scenario["include"].toArray();
    QJsonObject include = includes.at(0).toObject();
    QJsonArray kinds;
    for (const QJsonValue& kind : include["kinds"].toArray())
        if (kind.toString() != "contactProperty") kinds.append(kind);
    include["kinds"] = kinds;
    includes[0] = include;
    scenario["include"] = includes;
    QJsonObject configuration = scenario["configuration"].toObject();
    QJsonArray properties;
    const std::pair<const char*, const char*> named[] = {
        {"PRP000011", "FIRST_NAME"}, {"PRP000012", "LAST_NAME"},
        {"PRP000013", "DEPARTMENT"}, {"PRP000014", "COMPANY_NAME"},
        {"PRP000021", "TITLE"},      {"PRP000022", "KEYWORD"},
        {"PRP000023", "EMAIL"},      {"PRP000015", "ALTERNATE_FIRST_NAME"},
        {"PRP000024", "REGION_REF"}};
    for (const auto& [ref, name] : named)
        properties.append(QJsonObject{{"propertyRef", ref}, {"fieldName", name}});
    configuration["contactProperty"] = properties;
    scenario["configuration"] = configuration;
    return scenario;
}

// A contact request as the expected files write it; references ctsim made are written as <new>.
QString DescribeContactRequest(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const auto size = uint64_t(bytes.size());
    const auto ref = [](const QString& text) {
        return text.startsWith("SIM") ? QStringLiteral("<new>") : text;
    };
    switch (qFromLittleEndian<uint16_t>(bytes.constData())) {
    case 54: {
        TContactDetailsRecord r;
        ReadRecord(data, size, r);
        return QStringLiteral("54 contact ref=%1 type=%2").arg(ref(r.ContactReference)).arg(r.ContactType);
    }
    case 55: {
        TDeleteByReferenceRecord r;
        ReadRecord(data, size, r);
        return QStringLiteral("55 delete contact=%1").arg(ref(r.Reference));
    }
    case 56: {
        TContactNumberRecord r;
        ReadRecord(data, size, r);
        return QStringLiteral("56 number ref=%1 contact=%2 type=%3 number=%4 rid=%5 rrg=%6")
            .arg(ref(r.NumberReference), ref(r.ContactReference))
            .arg(r.NumberType)
            .arg(r.Number, r.RID, r.ResourceGroupReference);
    }
    case 57: {
        TDeleteByReferenceRecord r;
        ReadRecord(data, size, r);
        return QStringLiteral("57 delete number=%1").arg(ref(r.Reference));
    }
    case 58: {
        TContactInformationRecord r;
        ReadRecord(data, size, r);
        return QStringLiteral("58 info ref=%1 contact=%2 notes=%3 absent=%4")
            .arg(ref(r.InformationReference), ref(r.ContactReference), r.Notes, r.AbsentMessage);
    }
    case 111: {
        TDirectoryGroupNumberRecord r;
        ReadRecord(data, size, r);
        return QStringLiteral("111 group number ref=%1 group=%2 contact=%3 blf=%4")
            .arg(ref(r.GroupNumberRef), r.GroupRef, ref(r.ContactRef), r.BLF);
    }
    case 172: {
        TContactItemRecord r;
        ReadRecord(data, size, r);
        return QStringLiteral("172 item ref=%1 contact=%2 property=%3 value=%4 sequence=%5")
            .arg(ref(r.ItemRef), ref(r.ContactRef), r.PropertyRef, r.Value)
            .arg(r.Sequence);
    }
    case 173: {
        TDeleteContactItemRecord r;
        ReadRecord(data, size, r);
        return QStringLiteral("173 delete item=%1").arg(ref(r.ItemRef));
    }
    default:
        return QString();
    }
}

class ContactEditingWindow : public windowtest::CtSimWindow {
protected:
    void SetUp() override {
        CtSimWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(StartAndLogIn(Scenario(), kPassword, {QSize(1400, 800), true, false}));
        ASSERT_NO_FATAL_FAILURE(WaitUntilReady(false));
        ASSERT_TRUE(
            platform::pumpUntil([&] { return Main().ListView().Model().rowCount() > 100; }, kStepWaitMs));
        SideBar = dynamic_cast<TContactFrame*>(Window().findChild<QWidget*>("ContactSidebarFrameX"));
        ASSERT_NE(SideBar, nullptr);
        Actions = dynamic_cast<TWindowContactActions*>(Window().findChild<QObject*>("WindowContactActions"));
        ASSERT_NE(Actions, nullptr);
    }

    virtual QJsonObject Scenario() { return EditingScenario(); }
    TDirectoryFrame& Main() { return *Window().DirectoryArea().MainFrame(); }
    // Selects the contact's row in the full directory; false when the list does not show it.
    bool Select(const QString& contactRef) {
        const int32_t row = Main().ListView().Model().RowOfContact(contactRef);
        if (row < 0) return false;
        Main().ListView().SelectRow(row);
        return SideBar->ContactRef() == contactRef;
    }
    size_t Mark() const { return Server->LastSession()->Received().size(); }
    // The picture the contact's directory row draws for the column of that caption, in either line; null
    // when the list shows no such column or row.
    QImage RowPicture(const QString& contactRef, const QString& caption) {
        TDirectoryListView& view = Main().ListView();
        const int row = view.Model().RowOfContact(contactRef);
        if (row < 0) return {};
        const auto& columns = view.Model().Columns();
        const QHeaderView& head = *view.header();
        const std::vector<TDirectoryCell> cells = view.RowCells(row);
        size_t at = 0;
        for (int visual = 0; visual < head.count(); ++visual) {
            const int logical = head.logicalIndex(visual);
            if (logical < 0 || logical >= int(columns.size()) || head.isSectionHidden(logical)) continue;
            const TListColumn& column = columns[size_t(logical)];
            if (at < cells.size() && column.Line1 && column.Line1->Caption == caption)
                return cells[at].Picture.toImage();
            if (at < cells.size() && column.Line2 && column.Line2->Caption == caption)
                return cells[at].Picture2.toImage();
            ++at;
        }
        return {};
    }
    // The picture of the side bar's icon of that caption; null when it shows none.
    QImage SideBarPicture(const QString& caption) const {
        for (const QLabel* icon : SideBar->IconPictures())
            if (icon->accessibleName() == caption) return icon->pixmap().toImage();
        return {};
    }
    // The side-bar preferences list these fields, in this order, and the side bar reads them again.
    void ChooseSideBarFields(std::initializer_list<const QString*> captions) {
        ChooseSideBarColumns(false, captions);
    }
    // The same for the icons.
    void ChooseSideBarIcons(std::initializer_list<const QString*> captions) {
        ChooseSideBarColumns(true, captions);
    }
    void ChooseSideBarColumns(bool icons, std::initializer_list<const QString*> captions) {
        TDirectoryPreferences* preferences = Window().DirectoryArea().Sources().Preferences();
        ASSERT_TRUE(preferences && G_FieldColumns);
        // The operator has no directory preferences on this server yet: a record of his own, kept here.
        if (!preferences->XMLPreferences) {
            auto record = std::make_unique<TXMLDirectoryPreferences>();
            record->Data_Value = QStringLiteral("<DirectoryPreferences><ContactPanel NotesVisible=\"true\" "
                                                "AbsentVisible=\"true\"/></DirectoryPreferences>");
            record->InitialiseXML();
            record->Loading = true;
            ASSERT_TRUE(preferences->AdoptXMLPreferences(std::move(record)));
        }
        TNotifyChangeList& fields = icons ? preferences->XMLPreferences->ContactSideBar->IconFields
                                          : preferences->XMLPreferences->ContactSideBar->DataFields;
        fields.Clear();
        for (const QString* caption : captions) {
            // The directory's columns first (the numbers are among them), then the contact fields.
            TDisplayColumn* column = Window().DirectoryArea().Catalogue().FindColumn(*caption);
            if (!column) column = G_FieldColumns->FindColumn(*caption);
            ASSERT_NE(column, nullptr) << caption->toStdString();
            fields.Add(column);
        }
        SideBar->RefreshFromDirectory();
    }
    // The contact requests since the mark, once as many as the expected file lists have arrived (the
    // agent sends from its own thread).
    QStringList ArrivedRequests(size_t mark, const QStringList& expected) {
        platform::pumpUntil([&] { return ContactRequests(mark).size() >= expected.size(); }, kStepWaitMs);
        return ContactRequests(mark);
    }
    QStringList ContactRequests(size_t mark) const {
        QStringList lines;
        const auto& received = Server->LastSession()->Received();
        for (size_t i = mark; i < received.size(); ++i)
            if (const QString line = DescribeContactRequest(received[i]); !line.isEmpty()) lines << line;
        return lines;
    }
    void Picture(QWidget& widget, const QString& name) {
        EXPECT_TRUE(testsupport::SaveTestScreen(widget,
                                                testsupport::BuildPath(QStringLiteral("test-screens")),
                                                QStringLiteral("contacts-") + name));
    }
    // Runs the action; steps acts in the contact details form once it is up (modal).
    void WithForm(const char* action, std::function<void(TUpdateContactForm&)> steps) {
        bool ran = false;
        Actions->OnFormShown = [&](TUpdateContactForm& form) {
            QTimer::singleShot(0, &form, [&] {
                ran = true;
                steps(form);
            });
            // A form the server never lets finish is closed, so that the failure shows and the test ends.
            QTimer::singleShot(int(kStepWaitMs), &form, [&form] {
                ADD_FAILURE() << "the contact details form stayed open";
                form.reject();
            });
        };
        Window().Actions().Action(action)->trigger();
        Actions->OnFormShown = nullptr;
        EXPECT_TRUE(ran) << action;
    }

    // The dialogs' answers to the server's replies, as the program registers them: the confirmation of a
    // new contact reaches the form through them.
    TDialogReplies Replies;
    TScopedService<IReplyDialogs> RepliesService{&Replies};
    TContactFrame* SideBar = nullptr;
    TWindowContactActions* Actions = nullptr;
};

TEST_F(ContactEditingWindow, SideBarFormAmendCreateAndDeleteAgainstTheServer) {
    // The side bar shows the selected contact.
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    EXPECT_EQ(SideBar->ValueOf(strFIRST_NAME_TEXT), "Bram");
    EXPECT_EQ(SideBar->ValueOf(strLAST_NAME_TEXT), "Holm");
    EXPECT_EQ(SideBar->ValueOf(strDEPARTMENT_TEXT), "Facilities");
    EXPECT_EQ(SideBar->ValueOf(strEXT_NO_TEXT), "2101");
    EXPECT_EQ(SideBar->KindOf(strEXT_NO_TEXT), svkNumber);
    EXPECT_TRUE(SideBar->DetailsList().isEnabled());
    Picture(*SideBar, "01-side-bar");
    // The rights to edit the directory hold only on the publisher, which the session now tells.
    EXPECT_TRUE(GP_Service<IEnvironmentConnection>().IsConnectedToPublisher());
    for (const char* name : {"DirectoryContactsPropertiesAction", "ContactsAddContactAction",
                             "ContactsDeleteContactAction", "DirectoryContactsNotesAction"})
        EXPECT_TRUE(Window().Actions().Action(name)->isEnabled()) << name;

    // Amending: a new title, a changed last name, a keyword and notes; each page pictured.
    size_t mark = Mark();
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        EXPECT_EQ(form.Field("LastNameEdit")->text(), "Holm");
        EXPECT_EQ(form.Field("ExtensionFilterAlignEdit")->text(), "2101");
        EXPECT_EQ(form.ActivePage(), cdpDetails);
        form.Field("TitleEdit")->setText("Dr");
        form.Field("LastNameEdit")->setText("Holmes");
        form.SetActivePage(cdpKeywords);
        form.KeywordEdit().setText("Boilers");
        form.KeywordAddButton().click();
        form.InformationMemo().setPlainText("Back at three");
        for (int i = 0; i < form.PageList().count(); ++i) {
            form.PageList().setCurrentRow(i);
            Picture(form, QStringLiteral("02-form-%1").arg(i + 1));
        }
        form.OKButton().click();
    });
    const QStringList expected_amend = windowtest::ExpectedLines("contact_amend.requests");
    EXPECT_EQ(ArrivedRequests(mark, expected_amend), expected_amend);
    // ctsim's amended items come back and the side bar shows them.
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            Select("CON00001");
            return SideBar->ValueOf(strLAST_NAME_TEXT) == "Holmes" && SideBar->ValueOf(strTITLE_TEXT) == "Dr";
        },
        kStepWaitMs))
        << SideBar->ValueOf(strTITLE_TEXT).toStdString() << "|"
        << SideBar->InformationMemo().toPlainText().toStdString() << "|"
        << SideBar->ValueOf(strLAST_NAME_TEXT).toStdString();
    Picture(*SideBar, "03-side-bar-amended");

    // Creating: the form waits for the server's reference; a second OK meanwhile sends nothing.
    mark = Mark();
    WithForm("ContactsAddContactAction", [&](TUpdateContactForm& form) {
        EXPECT_TRUE(form.IsNewContact());
        form.Field("FirstNameEdit")->setText("Zoe");
        form.Field("LastNameEdit")->setText("Quinn");
        form.Field("ExtensionFilterAlignEdit")->setText("2199");
        form.OKButtonClick();
        EXPECT_TRUE(form.CreationPending());
        form.OKButtonClick();
    });
    const QStringList expected_create = windowtest::ExpectedLines("contact_create.requests");
    EXPECT_EQ(ArrivedRequests(mark, expected_create), expected_create);
    QString created;
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            const TDirectoryListModel& model = Main().ListView().Model();
            for (int row = 0; row < model.rowCount(); ++row)
                if (TCustomContactRepository* contact = model.ContactAt(row);
                    contact && contact->Field(cfLastName) == "Quinn") {
                    created = contact->ContactRef;
                    return contact->Phones().Phone(ntINTNL) != nullptr;
                }
            return false;
        },
        kStepWaitMs))
        << "the new contact did not reach the directory";
    ASSERT_TRUE(platform::pumpUntil([&] { return Select(created); }, kStepWaitMs));
    EXPECT_EQ(SideBar->ValueOf(strFIRST_NAME_TEXT), "Zoe");
    EXPECT_EQ(SideBar->ValueOf(strEXT_NO_TEXT), "2199");
    Picture(*SideBar, "04-side-bar-created");

    // Deleting: asked, then sent; the contact leaves the directory. The new contact's items and numbers may
    // still be arriving and refill its row: the action is run once the contact is selected and it is on.
    QAction* remove = Window().Actions().Action("ContactsDeleteContactAction");
    ASSERT_TRUE(platform::pumpUntil([&] { return Select(created) && remove->isEnabled(); }, kStepWaitMs))
        << "Delete Contact stays off for the new contact";
    mark = Mark();
    {
        const windowtest::TDriver yes([] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (QAbstractButton* button = box ? box->button(QMessageBox::Yes) : nullptr) button->click();
        });
        remove->trigger();
    }
    const QStringList expected_delete = windowtest::ExpectedLines("contact_delete.requests");
    EXPECT_EQ(ArrivedRequests(mark, expected_delete), expected_delete);
    EXPECT_TRUE(platform::pumpUntil([&] { return Main().ListView().Model().RowOfContact(created) < 0; },
                                    kStepWaitMs));
}

// Types a value into a row of the Add Contact list as the operator does: a click opens the editor after
// the click delay, Enter writes the value back.
void TypeIntoNewContactRow(TNewContactTab& tab, const QString& caption, const QString& value) {
    QTreeWidgetItem* row = tab.Row(caption);
    ASSERT_NE(row, nullptr) << caption.toStdString();
    QTreeWidget& list = tab.DetailsList();
    list.scrollToItem(row);
    const QRect rect = list.visualItemRect(row);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(platform::pumpUntil([&] { return tab.Helper().Editing() && tab.Helper().EditedRow() == row; },
                                    kStepWaitMs))
        << caption.toStdString();
    QLineEdit& edit = tab.Helper().EditBox();
    ASSERT_TRUE(edit.isVisible());
    edit.selectAll();
    QTest::keyClicks(&edit, value);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_FALSE(tab.Helper().Editing());
    EXPECT_EQ(row->text(1), value);
}

TEST_F(ContactEditingWindow, TheSideBarsAddContactTabCreatesAContact) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    QTabWidget& pages = SideBar->PageControl();
    ASSERT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.tabText(1), "Add Contact");
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isTabVisible(1); }, kStepWaitMs))
        << "the operator may add contacts to the full directory";
    pages.setCurrentIndex(1);
    TNewContactTab& tab = SideBar->NewContact();
    EXPECT_FALSE(tab.SaveButton().isEnabled());
    // Both kinds may be added: the first row chooses, the internal contact's main number is its extension.
    EXPECT_EQ(tab.DetailsList().topLevelItem(0)->text(0), strCONTACT_TYPE_TEXT);
    EXPECT_EQ(tab.DetailsList().topLevelItem(0)->text(1), strINTERNAL_CONTACT);
    EXPECT_EQ(tab.Row(strEXT_NO_TEXT)->text(1), "Required");

    ASSERT_NO_FATAL_FAILURE(TypeIntoNewContactRow(tab, strFIRST_NAME_TEXT, "Ida"));
    // Escape leaves the row as it was.
    {
        QTreeWidgetItem* row = tab.Row(strLAST_NAME_TEXT);
        QTest::mouseClick(tab.DetailsList().viewport(), Qt::LeftButton, {},
                          tab.DetailsList().visualItemRect(row).center());
        ASSERT_TRUE(platform::pumpUntil([&] { return tab.Helper().Editing(); }, kStepWaitMs));
        QTest::keyClicks(&tab.Helper().EditBox(), "Wrong");
        QTest::keyClick(&tab.Helper().EditBox(), Qt::Key_Escape);
        EXPECT_EQ(row->text(1), "");
    }
    ASSERT_NO_FATAL_FAILURE(TypeIntoNewContactRow(tab, strLAST_NAME_TEXT, "Varga"));
    EXPECT_TRUE(tab.SaveButton().isEnabled());

    // Saving without an extension is refused before anything is sent; the extension row opens for it.
    QStringList errors;
    tab.ShowError = [&](const QString& text) { errors << text; };
    size_t mark = Mark();
    tab.SaveButton().click();
    EXPECT_EQ(errors, QStringList{strMUST_ENTER_EXTENSION_NO});
    EXPECT_TRUE(tab.Helper().Editing());
    EXPECT_EQ(tab.Helper().EditedRow(), tab.Row(strEXT_NO_TEXT));
    EXPECT_TRUE(tab.SaveButton().isEnabled());
    QTest::keyClicks(&tab.Helper().EditBox(), "2188");
    QTest::keyClick(&tab.Helper().EditBox(), Qt::Key_Return);
    tab.InformationMemo().setPlainText("Mornings only");
    Picture(*SideBar, "05-add-contact-tab");

    tab.SaveButton().click();
    EXPECT_TRUE(errors.size() == 1) << errors.join("|").toStdString();
    const QStringList expected = windowtest::ExpectedLines("contact_add_tab.requests");
    EXPECT_EQ(ArrivedRequests(mark, expected), expected);
    // Done: the tab is emptied and Selected Contact comes to the front; the contact reaches the directory.
    ASSERT_TRUE(platform::pumpUntil([&] { return tab.AddHelper() == nullptr; }, kStepWaitMs));
    EXPECT_EQ(pages.currentIndex(), 0);
    EXPECT_EQ(tab.Row(strFIRST_NAME_TEXT)->text(1), "");
    EXPECT_TRUE(tab.InformationMemo().toPlainText().isEmpty());
    EXPECT_FALSE(tab.SaveButton().isEnabled());
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            const TDirectoryListModel& model = Main().ListView().Model();
            for (int row = 0; row < model.rowCount(); ++row)
                if (TCustomContactRepository* contact = model.ContactAt(row);
                    contact && contact->Field(cfLastName) == "Varga")
                    return contact->Phones().Phone(ntINTNL) != nullptr;
            return false;
        },
        kStepWaitMs))
        << "the new contact did not reach the directory";
    EXPECT_EQ(errors.size(), 1) << errors.join("|").toStdString();
}

// The tab's rows come when it first opens: until then the side bar holds no unsaved contact, so closing or
// logging out asks nothing about one; brought up as an unsaved contact is, it opens on its rows, and only
// what the operator types there is held.
TEST_F(ContactEditingWindow, AnAddContactTabNotYetOpenedHoldsNoUnsavedContact) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    QTabWidget& pages = SideBar->PageControl();
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isTabVisible(1); }, kStepWaitMs))
        << "the operator may add contacts to the full directory";
    EXPECT_NE(pages.currentIndex(), 1);
    EXPECT_FALSE(SideBar->HasUnsavedContact());
    SideBar->ShowUnsavedContact();
    EXPECT_EQ(pages.currentIndex(), 1);
    TNewContactTab& tab = SideBar->NewContact();
    ASSERT_GT(tab.DetailsList().topLevelItemCount(), 0);
    EXPECT_EQ(tab.DetailsList().topLevelItem(0)->text(0), strCONTACT_TYPE_TEXT);
    EXPECT_EQ(tab.Row(strEXT_NO_TEXT)->text(1), "Required");
    EXPECT_FALSE(SideBar->HasUnsavedContact());
    ASSERT_NO_FATAL_FAILURE(TypeIntoNewContactRow(tab, strFIRST_NAME_TEXT, "Ida"));
    EXPECT_TRUE(SideBar->HasUnsavedContact());
}

// The tab's captions take the room the list has once it shows, as the details list's do: its rows come
// while it is hidden, when the list has not yet been given its place in the side bar.
TEST_F(ContactEditingWindow, TheAddContactTabsCaptionsFitTheListAsShown) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    QTabWidget& pages = SideBar->PageControl();
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isTabVisible(1); }, kStepWaitMs));
    SideBar->ShowUnsavedContact();
    QTreeWidget& list = SideBar->NewContact().DetailsList();
    int caption = 0;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        caption = std::max(caption, list.fontMetrics().horizontalAdvance(list.topLevelItem(row)->text(0)));
    ASSERT_GT(caption, 0);
    const auto fitted = [&] { return std::min(caption + 16, std::max(list.width() / 2, 40)); };
    EXPECT_TRUE(
        platform::pumpUntil([&] { return list.isVisible() && list.columnWidth(0) == fitted(); }, kStepWaitMs))
        << "caption column " << list.columnWidth(0) << " in a list " << list.width() << " wide, captions "
        << caption;
    EXPECT_GT(list.width(), 100) << "the side bar gives the list its place";
}

TEST_F(ContactEditingWindow, AlternateFirstNamesAreSentNumberedAfterTheKeywords) {
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    const size_t mark = Mark();
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        form.OnAlternatesShown = [&](TAlternatesForm& alternates) {
            Picture(alternates, "06-alternates-form");
            for (const char* name : {"Bramwell", "Abraham"}) {
                alternates.AlternateEdit().setText(name);
                alternates.AddButton().click();
            }
            QTimer::singleShot(0, &alternates, [&alternates] { alternates.OKButton().click(); });
        };
        auto* button = form.findChild<QPushButton*>("FirstNameAlternatesButton");
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_EQ(form.AlternateNames("ALTERNATE_FIRST_NAME"), (QStringList{"Abraham", "Bramwell"}));
        form.OKButton().click();
    });
    const QStringList expected = windowtest::ExpectedLines("contact_alternate_names.requests");
    EXPECT_EQ(ArrivedRequests(mark, expected), expected);
}

TEST_F(ContactEditingWindow, UseNumberPutsTheNumberInTheDialBoxAndStopsTheDialTimer) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    // Digits typed before, with automatic dialling, left the dial timer running; without it (the
    // operator's setting here) the chosen number only waits in the box.
    ASSERT_NE(G_AppTimer, nullptr);
    G_AppTimer->SetDialTimerState(true);
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        form.SetActivePage(cdpNumbers);
        QLineEdit* extension = form.Field("ExtensionFilterAlignEdit");
        extension->setFocus();
        auto* use = form.findChild<QPushButton*>("UseNumberButton");
        ASSERT_NE(use, nullptr);
        ASSERT_TRUE(platform::pumpUntil([&] { return use->isEnabled(); }, kStepWaitMs));
        use->click();
        EXPECT_TRUE(form.isVisible()) << "the form stays open";
        form.reject();
    });
    auto* dialBox = Window().findChild<QLineEdit*>("InternalDialingBox");
    ASSERT_NE(dialBox, nullptr);
    EXPECT_EQ(dialBox->text(), "2101");
    EXPECT_FALSE(G_AppTimer->DialTimerOn());
}

// Lamps and presence draw the rows in view again many times a second. The side bar follows a redraw of
// the selected contact's row, and a redraw that changed nothing it shows leaves it as it is: the operator's
// place in the notes stays where he put it, whether the selected row, another row or every row was drawn
// again. A change of the notes that comes with a redraw reaches it.
TEST_F(ContactEditingWindow, RowsDrawnAgainLeaveTheOperatorsPlaceInTheSideBarsNotes) {
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    TDirectoryListModel& model = Main().ListView().Model();
    const int32_t row = model.RowOfContact("CON00001");
    TCustomContactRepository* contact = model.ContactAt(row);
    ASSERT_NE(contact, nullptr);
    contact->Notes = QStringLiteral("Back at three\nThe keys are at the front desk");
    model.RepaintRows(row, row);
    ASSERT_EQ(SideBar->InformationMemo().toPlainText(), contact->Notes);
    QPlainTextEdit& notes = SideBar->InformationMemo();
    QTextCursor place = notes.textCursor();
    place.setPosition(20);
    notes.setTextCursor(place);
    const int32_t other = row == 0 ? 1 : 0;
    const struct {
        int32_t First;
        int32_t Last;
        const char* What;
    } redraws[] = {{row, row, "the selected row"}, {other, other, "another row"}, {0, -1, "every row"}};
    for (const auto& redraw : redraws) {
        model.RepaintRows(redraw.First, redraw.Last);
        QCoreApplication::processEvents();
        EXPECT_EQ(notes.textCursor().position(), 20) << redraw.What;
        EXPECT_EQ(notes.toPlainText(), contact->Notes) << redraw.What;
        EXPECT_EQ(SideBar->ValueOf(strLAST_NAME_TEXT), "Holm") << redraw.What;
    }
}

TEST_F(ContactEditingWindow, NotesTheServerReportsChangedReachTheSideBar) {
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    // No notes yet: no notes picture in the row or the side bar.
    EXPECT_TRUE(RowPicture("CON00001", strICON_INFORMATION_TEXT).isNull());
    EXPECT_TRUE(SideBarPicture(strICON_INFORMATION_TEXT).isNull());
    WithForm("DirectoryContactsNotesAction", [&](TUpdateContactForm& form) {
        EXPECT_EQ(form.ActivePage(), cdpNotes);
        form.InformationMemo().setPlainText("Back at three");
        form.AbsentMemo().setPlainText("On leave");
        form.OKButton().click();
    });
    // Only ctsim's information record brings them back: the form does not write the contact itself.
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            return SideBar->InformationMemo().toPlainText() == "Back at three" &&
                   SideBar->AbsentMemo().toPlainText() == "On leave";
        },
        kStepWaitMs))
        << SideBar->InformationMemo().toPlainText().toStdString() << "|"
        << SideBar->AbsentMemo().toPlainText().toStdString() << "|"
        << ContactRequests(0).filter("58 ").join(";").toStdString() << "|"
        << Main()
               .ListView()
               .Model()
               .ContactAt(Main().ListView().Model().RowOfContact("CON00001"))
               ->Notes.toStdString();
    // With notes the row and the side bar show the notes picture.
    const QImage row = RowPicture("CON00001", strICON_INFORMATION_TEXT);
    EXPECT_FALSE(row.isNull());
    EXPECT_EQ(SideBarPicture(strICON_INFORMATION_TEXT), row);
    Picture(*SideBar, QStringLiteral("side-bar-notes"));
    Picture(Main(), QStringLiteral("row-notes"));
}

// Opens the row's drop list (a click, as the operator does) and takes the entry of that text with the keys.
void ChooseInNewContactRow(TNewContactTab& tab, const QString& caption, const QString& entry,
                           const QStringList& offered) {
    QTreeWidgetItem* row = tab.Row(caption);
    ASSERT_NE(row, nullptr) << caption.toStdString();
    QTreeWidget& list = tab.DetailsList();
    list.scrollToItem(row);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(row).center());
    QListWidget& drop = tab.Helper().ListBox();
    ASSERT_TRUE(
        platform::pumpUntil([&] { return tab.Helper().EditedRow() == row && drop.isVisible(); }, kStepWaitMs))
        << caption.toStdString();
    QStringList texts;
    for (int i = 0; i < drop.count(); ++i)
        texts << drop.item(i)->text();
    EXPECT_EQ(texts, offered) << caption.toStdString();
    // The entry showing now is the row's value.
    EXPECT_EQ(drop.currentItem() ? drop.currentItem()->text() : QString(), row->text(1));
    const int target = texts.indexOf(entry);
    ASSERT_GE(target, 0) << entry.toStdString();
    while (drop.currentRow() != target)
        QTest::keyClick(&drop, drop.currentRow() < target ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(&drop, Qt::Key_Return);
    EXPECT_FALSE(tab.Helper().Editing());
    EXPECT_EQ(row->text(1), entry);
}

QString StoredValue(TNewContactTab& tab, const QString& caption) {
    QTreeWidgetItem* row = tab.Row(caption);
    return row ? row->data(0, TListViewHelper::kStoredRole).toString() : QStringLiteral("<no row>");
}

QStringList RowCaptions(TNewContactTab& tab) {
    QStringList captions;
    for (int i = 0; i < tab.DetailsList().topLevelItemCount(); ++i)
        captions << tab.DetailsList().topLevelItem(i)->text(0);
    return captions;
}

// The side bar's hints say what each icon shows in words of its own: the notes icon the notes and the
// absent message under their headings, the phone status icon the phone's state. A number that can be
// dialled and an address that can be mailed are drawn in bold.
TEST_F(ContactEditingWindow, TheSideBarsHintsAndBoldValuesSayWhatEachIs) {
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        form.Field("EMailEdit")->setText("bram.holm@example.com");
        form.InformationMemo().setPlainText("Back at three");
        form.AbsentMemo().setPlainText("On leave");
        form.OKButton().click();
    });
    ASSERT_NO_FATAL_FAILURE(ChooseSideBarIcons({&strICON_INFORMATION_TEXT, &strICON_PHONE_STATUS_TEXT}));
    const QStringList hints{"[ INFORMATION ]\r\nBack at three\r\n\r\n[ ABSENT MESSAGE ]\r\nOn leave",
                            "Phone Status: On hook"};
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            Select("CON00001");
            return SideBar->IconTexts() == hints &&
                   SideBar->ValueOf(strEMAIL_TEXT) == "bram.holm@example.com";
        },
        kStepWaitMs))
        << SideBar->IconTexts().join('|').replace("\r\n", "/").toStdString();
    QStringList tips;
    for (const QLabel* icon : SideBar->IconPictures())
        tips << icon->toolTip();
    EXPECT_EQ(tips, hints);
    const struct {
        const QString* Row;
        bool Bold;
    } rows[] = {{&strEXT_NO_TEXT, true},
                {&strEMAIL_TEXT, true},
                {&strLAST_NAME_TEXT, false},
                {&strDEPARTMENT_TEXT, false}};
    for (const auto& r : rows) {
        const QList<QTreeWidgetItem*> found = SideBar->DetailsList().findItems(*r.Row, Qt::MatchExactly, 0);
        ASSERT_EQ(found.size(), 1) << r.Row->toStdString();
        EXPECT_EQ(found.first()->font(1).bold(), r.Bold) << r.Row->toStdString();
    }
    Picture(*SideBar, QStringLiteral("side-bar-hints-and-bold"));
}

TEST_F(ContactEditingWindow, AddContactOffersRegionsAndGroupsAndFollowsTheSideBarFields) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    QTabWidget& pages = SideBar->PageControl();
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isTabVisible(1); }, kStepWaitMs));
    pages.setCurrentIndex(1);
    TNewContactTab& tab = SideBar->NewContact();
    QStringList errors;
    tab.ShowError = [&](const QString& text) { errors << text; };

    // Region and group are chosen from lists: "None" (nothing stored) first, then the session's.
    EXPECT_EQ(tab.Row(strREGION_TEXT)->text(1), strNONE_TEXT);
    EXPECT_EQ(tab.Row(strRRG_TEXT)->text(1), strNONE_TEXT);
    ASSERT_NO_FATAL_FAILURE(
        ChooseInNewContactRow(tab, strREGION_TEXT, "Main building", {strNONE_TEXT, "Main building"}));
    EXPECT_EQ(StoredValue(tab, strREGION_TEXT), "LOC000001");
    ASSERT_NO_FATAL_FAILURE(
        ChooseInNewContactRow(tab, strRRG_TEXT, "RRG000001", {strNONE_TEXT, "RRG000001"}));
    EXPECT_EQ(StoredValue(tab, strRRG_TEXT), "RRG000001");
    // Choosing "None" again stores nothing.
    ASSERT_NO_FATAL_FAILURE(
        ChooseInNewContactRow(tab, strRRG_TEXT, strNONE_TEXT, {strNONE_TEXT, "RRG000001"}));
    EXPECT_EQ(StoredValue(tab, strRRG_TEXT), "");
    ASSERT_NO_FATAL_FAILURE(
        ChooseInNewContactRow(tab, strRRG_TEXT, "RRG000001", {strNONE_TEXT, "RRG000001"}));

    // With numbers kept numeric (the site's setting), a number field takes only a number's characters;
    // other fields take any.
    ASSERT_TRUE(Qelcfg && Qelcfg->ContactNumberType == QLatin1String("Numeric"));
    const struct {
        const QString* Caption;
        const char* Typed;
        const char* Kept;
    } typed[] = {
        {&strEXT_NO_TEXT, "2x1a88", "2188"},
        {&strMOBILE_TEXT, "+44 (7700) 900-123#*.", "+44 (7700) 900-123#*."},
        {&strCOMPANY_TEXT, "Acme 4x", "Acme 4x"},
        {&strLAST_NAME_TEXT, "Varga", "Varga"},
    };
    for (const auto& t : typed) {
        QTreeWidgetItem* row = tab.Row(*t.Caption);
        ASSERT_NE(row, nullptr);
        tab.DetailsList().scrollToItem(row);
        QTest::mouseClick(tab.DetailsList().viewport(), Qt::LeftButton, {},
                          tab.DetailsList().visualItemRect(row).center());
        ASSERT_TRUE(platform::pumpUntil([&] { return tab.Helper().EditedRow() == row; }, kStepWaitMs));
        QTest::keyClicks(&tab.Helper().EditBox(), QLatin1String(t.Typed));
        QTest::keyClick(&tab.Helper().EditBox(), Qt::Key_Return);
        EXPECT_EQ(row->text(1), QLatin1String(t.Kept)) << t.Typed;
    }
    Picture(*SideBar, "07-add-contact-region-group");

    // The side-bar preferences choose the rows and their order; the typed values stay, and the main
    // number is asked for even when the fields do not list it.
    ASSERT_NO_FATAL_FAILURE(
        ChooseSideBarFields({&strCOMPANY_TEXT, &strREGION_TEXT, &strRRG_TEXT, &strLAST_NAME_TEXT}));
    EXPECT_EQ(RowCaptions(tab), (QStringList{strCONTACT_TYPE_TEXT, strEXT_NO_TEXT, strCOMPANY_TEXT,
                                             strREGION_TEXT, strRRG_TEXT, strLAST_NAME_TEXT}));
    EXPECT_EQ(tab.Row(strEXT_NO_TEXT)->text(1), "2188");
    EXPECT_EQ(tab.Row(strREGION_TEXT)->text(1), "Main building");
    EXPECT_EQ(StoredValue(tab, strREGION_TEXT), "LOC000001");
    EXPECT_EQ(tab.Row(strLAST_NAME_TEXT)->text(1), "Varga");
    EXPECT_TRUE(tab.SaveButton().isEnabled());
    Picture(*SideBar, "08-add-contact-chosen-fields");

    // Saved: the region is an item of the contact, the group goes with its number.
    const size_t mark = Mark();
    tab.SaveButton().click();
    const QStringList expected = windowtest::ExpectedLines("contact_add_tab_region.requests");
    EXPECT_EQ(ArrivedRequests(mark, expected), expected);
    EXPECT_TRUE(platform::pumpUntil([&] { return tab.AddHelper() == nullptr; }, kStepWaitMs));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
}

// The Selected Contact list shows the fields the side-bar preferences list, in their order, with the
// selected contact's values and what each value does (a number dials, an address mails); a field the list
// has no row for is left out, and no fields listed shows every row again.
TEST_F(ContactEditingWindow, TheSelectedContactFollowsTheSideBarFields) {
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    const auto captions = [&] {
        QStringList shown;
        for (int row = 0; row < SideBar->DetailsList().topLevelItemCount(); ++row)
            shown << SideBar->DetailsList().topLevelItem(row)->text(0);
        return shown;
    };
    const QStringList every = captions();
    ASSERT_GT(every.size(), 20);
    const struct {
        const char* Name;
        std::initializer_list<const QString*> Fields;
        QStringList Rows;
    } cases[] = {
        {"chosen",
         {&strEXT_NO_TEXT, &strDEPARTMENT_TEXT, &strLAST_NAME_TEXT},
         {strEXT_NO_TEXT, strDEPARTMENT_TEXT, strLAST_NAME_TEXT}},
        {"reordered",
         {&strLAST_NAME_TEXT, &strFIRST_NAME_TEXT, &strEXT_NO_TEXT},
         {strLAST_NAME_TEXT, strFIRST_NAME_TEXT, strEXT_NO_TEXT}},
        {"none", {}, every},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(ChooseSideBarFields(c.Fields));
        EXPECT_EQ(captions(), c.Rows);
        EXPECT_EQ(SideBar->ContactRef(), "CON00001");
        // Each row holds its own field's value, wherever it stands.
        EXPECT_EQ(SideBar->ValueOf(strLAST_NAME_TEXT), "Holm");
        EXPECT_EQ(SideBar->ValueOf(strEXT_NO_TEXT), "2101");
        EXPECT_EQ(SideBar->KindOf(strEXT_NO_TEXT), svkNumber);
        EXPECT_EQ(SideBar->KindOf(strLAST_NAME_TEXT), svkText);
        EXPECT_EQ(SideBar->ValueOf(strDEPARTMENT_TEXT),
                  c.Rows.contains(strDEPARTMENT_TEXT) ? "Facilities" : "");
        Picture(*SideBar, QStringLiteral("side-bar-fields-") + QString::fromLatin1(c.Name));
    }
    // Another contact selected fills the same rows.
    ASSERT_NO_FATAL_FAILURE(ChooseSideBarFields({&strFIRST_NAME_TEXT, &strEXT_NO_TEXT}));
    const int32_t other = Main().ListView().Model().RowOfContact("CON00001") == 0 ? 1 : 0;
    Main().ListView().SelectRow(other);
    ASSERT_TRUE(platform::pumpUntil([&] { return SideBar->ContactRef() != "CON00001"; }, kStepWaitMs));
    EXPECT_EQ(captions(), (QStringList{strFIRST_NAME_TEXT, strEXT_NO_TEXT}));
    EXPECT_NE(SideBar->ValueOf(strFIRST_NAME_TEXT), "Bram");
}

TEST_F(ContactEditingWindow, AContactDroppedOnAddContactGivesAllButItsNamesAndExtension) {
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    QTabWidget& pages = SideBar->PageControl();
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isTabVisible(1); }, kStepWaitMs));
    TNewContactTab& tab = SideBar->NewContact();
    QWidget* viewport = tab.DetailsList().viewport();
    const auto carry = [&](QMimeData& object) {
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(QPoint(5, 5), actions, &object, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(5, 5), actions, &object, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    };
    // A call is not a contact: refused, nothing changes.
    TCustomDragControlObjectEX call(dsCurrentCalls, QRect(), QRect(), false, false);
    EXPECT_FALSE(carry(call));
    EXPECT_FALSE(tab.SaveButton().isEnabled());
    EXPECT_EQ(pages.currentIndex(), 0);

    TContactDragObject contact(QRect(), QRect(), false, false, "ALL", "CON00001", {}, {});
    EXPECT_TRUE(carry(contact));
    EXPECT_EQ(pages.currentIndex(), 1) << "the tab comes to the front";
    EXPECT_EQ(tab.Row(strCONTACT_TYPE_TEXT)->text(1), strINTERNAL_CONTACT);
    EXPECT_EQ(tab.Row(strDEPARTMENT_TEXT)->text(1), "Facilities");
    EXPECT_EQ(StoredValue(tab, strDEPARTMENT_TEXT), "Facilities");
    for (const QString* caption : {&strFIRST_NAME_TEXT, &strLAST_NAME_TEXT})
        EXPECT_EQ(tab.Row(*caption)->text(1), "") << caption->toStdString();
    EXPECT_EQ(tab.Row(strEXT_NO_TEXT)->text(1), "Required") << "the extension is never copied";
    EXPECT_EQ(tab.Row(strREGION_TEXT)->text(1), strNONE_TEXT);
    EXPECT_TRUE(tab.SaveButton().isEnabled());
    Picture(*SideBar, "09-add-contact-dropped");
}

// The server refuses one kind of the new contact's requests: each refusal is reported with its own text and
// the server's reason; only a refused contact ends the addition before anything else is sent.
TEST_F(ContactEditingWindow, AddContactReportsEachRefusalOfTheServer) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    QTabWidget& pages = SideBar->PageControl();
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isTabVisible(1); }, kStepWaitMs));
    TNewContactTab& tab = SideBar->NewContact();
    QStringList errors;
    tab.ShowError = [&](const QString& text) { errors << text; };
    // The server's reason follows the message's own text, each on lines of their own.
    const QString reason = QStringLiteral("\r\rThe following error was returned:\rDatabase update error.");
    const struct {
        const char* Refused;
        QString Message;
        bool Ends;
    } cases[] = {
        {"contactDetails", "Unable to add contact details." + reason, true},
        {"contactItem", "Unable to amend contact details." + reason, false},
        {"contactNumber", "Unable to amend contact number." + reason, false},
        {"contactInfo", "Unable to amend contact information." + reason, false},
        {"dirGroupNumber", "Unable to add contact to directory group." + reason, false},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Refused);
        ASSERT_EQ(Ctl({"refuse", c.Refused}), "ok");
        errors.clear();
        pages.setCurrentIndex(1);
        ASSERT_NO_FATAL_FAILURE(
            TypeIntoNewContactRow(tab, strLAST_NAME_TEXT, QStringLiteral("Refused%1").arg(++made)));
        ASSERT_NO_FATAL_FAILURE(TypeIntoNewContactRow(tab, strEXT_NO_TEXT, QStringLiteral("23%1").arg(made)));
        tab.InformationMemo().setPlainText("Noted");
        const size_t mark = Mark();
        tab.SaveButton().click();
        ASSERT_TRUE(platform::pumpUntil([&] { return tab.AddHelper() == nullptr; }, kStepWaitMs));
        EXPECT_EQ(errors, QStringList{c.Message});
        // A refused contact leaves what was typed, for another try; otherwise the tab starts again.
        EXPECT_EQ(tab.SaveButton().isEnabled(), c.Ends);
        EXPECT_EQ(tab.Row(strLAST_NAME_TEXT)->text(1),
                  c.Ends ? QStringLiteral("Refused%1").arg(made) : QString());
        // Nothing but the contact request goes out when the contact is refused.
        EXPECT_EQ(ContactRequests(mark).size() == 1, c.Ends) << ContactRequests(mark).join("|").toStdString();
        if (c.Ends) tab.ResetNewContactDetails();
    }
    EXPECT_EQ(Ctl({"refuse", "none"}), "ok");
    EXPECT_EQ(Ctl({"refuse", "calls"}).left(6), "error ");
}

// Every contact action of the window, run on the selected contact: each reaches what its caption says (the
// details form on its page, a new contact, the question before a deletion, the mail client with the
// contact's address, the SMS form for its number). The call menu's Contact Details works on the selected
// call's caller instead (WindowAlternateNumbersTest.cpp).
TEST_F(ContactEditingWindow, EachContactActionReachesWhatItSays) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    // The contact is given an address first, as the operator would.
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        form.Field("EMailEdit")->setText("bram.holm@example.com");
        form.OKButton().click();
    });
    ASSERT_TRUE(platform::pumpUntil(
        [&] { return Select("CON00001") && SideBar->ValueOf(strEMAIL_TEXT) == "bram.holm@example.com"; },
        kStepWaitMs));

    // The mail client as the desktop would start it: the address it is handed is recorded.
    QTextBrowser mailClient;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mailClient, "setSource");
    const struct TMailClientGone {
        ~TMailClientGone() { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }
    } mailClientGone;
    QString outcome;
    Actions->OnFormShown = [&](TUpdateContactForm& form) {
        outcome = QStringLiteral("form page=%1 new=%2 last=%3")
                      .arg(form.ActivePage())
                      .arg(form.IsNewContact() ? "yes" : "no")
                      .arg(form.Field("LastNameEdit")->text());
        QTimer::singleShot(0, &form, [&form] { form.reject(); });
    };
    const struct {
        const char* Action;
        QString Reached;
    } cases[] = {
        {"DirectoryContactsPropertiesAction", "form page=1 new=no last=Holm"},
        {"DirectoryContactsNotesAction", "form page=0 new=no last=Holm"},
        {"ContactsNotesAction", "form page=0 new=no last=Holm"},
        {"ContactsAddContactAction", "form page=1 new=yes last="},
        {"ContactsDeleteContactAction",
         "asked If you delete this contact it will no longer exist in the system.\n\n"
         "Are you sure you want to delete this contact?\n\n"},
        {"DirectorySendEMailAction", "mail mailto:bram.holm@example.com"},
        {"ContactsSendEMailAction", "mail mailto:bram.holm@example.com"},
        {"DirectorySendSMSAction", "sms to 2101"},
        {"SendSMSAction", "sms to 2101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        outcome.clear();
        const QUrl nothing(QStringLiteral("about:blank"));
        mailClient.setSource(nothing);
        ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
        QAction* action = Window().Actions().Action(c.Action);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        const size_t mark = Mark();
        {
            windowtest::TBoxAnswerer no(QMessageBox::No);
            const windowtest::TDriver sms([&] {
                auto* form = dynamic_cast<TSMSForm*>(QApplication::activeModalWidget());
                if (!form || !form->isVisible() || !outcome.isEmpty()) return;
                outcome = "sms to " + form->RecipEdit()->text();
                form->CancelButton()->click();
            });
            action->trigger();
            platform::pumpUntil([&] { return !outcome.isEmpty() || mailClient.source() != nothing; },
                                c.Reached.startsWith("sms") ? kStepWaitMs : 200);
            if (!no.Texts.isEmpty()) outcome = "asked " + no.Texts.join("|");
        }
        if (mailClient.source() != nothing) outcome = "mail " + mailClient.source().toString();
        EXPECT_EQ(outcome, c.Reached);
        // None of them changes the directory on its own: a deletion answered No sends nothing.
        EXPECT_TRUE(ContactRequests(mark).isEmpty()) << ContactRequests(mark).join("|").toStdString();
    }
    Actions->OnFormShown = nullptr;

    // An e-mail field that holds no address the mail client can take (a bare user name, as the demo gives
    // Alice) offers no mail to send.
    const QString alice = QString::fromLatin1(windowtest::kDemoAliceRef);
    ASSERT_TRUE(platform::pumpUntil([&] { return Select(alice); }, kStepWaitMs));
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        form.Field("EMailEdit")->setText("alice.anderson");
        form.OKButton().click();
    });
    const TDirectoryListModel& rows = Main().ListView().Model();
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return Select(alice) &&
                   rows.ContactAt(rows.RowOfContact(alice))->Field(cfEmail1) == "alice.anderson";
        },
        kStepWaitMs));
    // Neither with her row chosen nor in the directory's pop-up menu over it.
    auto* menu = Window().findChild<QMenu*>(QStringLiteral("BLFPopupActionBar"));
    ASSERT_NE(menu, nullptr);
    for (const bool menuUp : {false, true}) {
        if (menuUp) menu->popup(Main().ListView().mapToGlobal(QPoint(20, 20)));
        for (const char* name : {"DirectorySendEMailAction", "ContactsSendEMailAction"}) {
            QAction* action = Window().Actions().Action(name);
            ASSERT_NE(action, nullptr);
            EXPECT_FALSE(action->isEnabled()) << name << (menuUp ? " in the menu" : "");
        }
    }
    menu->close();
}

// Turning to Add Contact while a caller is on the line and no directory contact is selected: the new
// contact starts from the call, external for a caller from outside, with the caller's number as its main
// number. With a contact selected in the directory it starts empty.
TEST_F(ContactEditingWindow, TurningToAddContactDuringACallStartsFromTheCaller) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    QTabWidget& pages = SideBar->PageControl();
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isTabVisible(1); }, kStepWaitMs));
    TNewContactTab& tab = SideBar->NewContact();
    const QString called = Ctl({"call", "Sales", "01632960850", "Ada Lovelace"});
    ASSERT_EQ(called.left(3), "ok ");
    QAbstractItemView* queued = View("CallList");
    QAbstractItemView* current = View("CurrentCallList");
    ASSERT_TRUE(queued && current);
    ASSERT_TRUE(platform::pumpUntil([&] { return queued->model()->rowCount() == 1; }, kStepWaitMs));
    const auto click = [](QAbstractItemView* view, bool twice) {
        const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    {
        windowtest::TBoxAnswerer ok(QMessageBox::Ok);
        click(queued, true);
        platform::pumpUntil([&] { return current->model()->rowCount() == 1; }, kStepWaitMs);
        EXPECT_TRUE(ok.Texts.isEmpty()) << ok.Texts.join("|").toStdString();
    }
    ASSERT_EQ(current->model()->rowCount(), 1);
    click(current, false);
    Main().ListView().selectionModel()->clearSelection();
    Main().ListView().selectionModel()->clearCurrentIndex();

    pages.setCurrentIndex(0);
    pages.setCurrentIndex(1);
    EXPECT_EQ(tab.Row(strCONTACT_TYPE_TEXT)->text(1), strEXTERNAL_CONTACT);
    EXPECT_EQ(tab.Row(strEXT_NO_TEXT), nullptr) << "an external contact has no extension row";
    ASSERT_NE(tab.Row(strBUSINESS1_TEXT), nullptr);
    EXPECT_EQ(ReturnNumericOnlyString(tab.Row(strBUSINESS1_TEXT)->text(1)), "01632960850");
    Picture(*SideBar, "10-add-contact-from-call");

    // Typed into (or prefilled and kept), the tab is not prefilled again; emptied, a selected directory
    // contact keeps it empty.
    tab.ResetNewContactDetails();
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    pages.setCurrentIndex(1);
    EXPECT_EQ(tab.Row(strCONTACT_TYPE_TEXT)->text(1), strINTERNAL_CONTACT);
    ASSERT_NE(tab.Row(strBUSINESS1_TEXT), nullptr);
    EXPECT_EQ(tab.Row(strBUSINESS1_TEXT)->text(1), "");

    // The caller leaves before the operator logs out.
    EXPECT_EQ(Ctl({"hangup", called.mid(3)}), "ok");
    EXPECT_TRUE(platform::pumpUntil([&] { return current->model()->rowCount() == 0; }, kStepWaitMs));
}

// The operator talks to a caller and double-clicks the side bar's number row: with his preference to
// transfer blind on a drop turned on, the caller is transferred there blind, through the operator's service
// queue.
TEST_F(ContactEditingWindow, ADoubleClickOnTheSideBarsNumberTransfersTheCallerBlind) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    ASSERT_TRUE(G_DBUserPreferences);
    G_DBUserPreferences->PerformBlindXFerOnDragDrop = true;
    const struct TPreferenceBack {
        ~TPreferenceBack() {
            if (G_DBUserPreferences) G_DBUserPreferences->PerformBlindXFerOnDragDrop = false;
        }
    } preferenceBack;
    const QString called = Ctl({"call", "Sales", "01632960850", "Ada Lovelace"});
    ASSERT_EQ(called.left(3), "ok ");
    QAbstractItemView* queued = View("CallList");
    ASSERT_TRUE(queued);
    ASSERT_TRUE(platform::pumpUntil([&] { return queued->model()->rowCount() == 1; }, kStepWaitMs));
    {
        windowtest::TBoxAnswerer ok(QMessageBox::Ok);
        const QPoint at = queued->visualRect(queued->model()->index(0, 0)).center();
        QTest::mouseClick(queued->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(queued->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return Lists() == "queued 0, current [talking], in progress 0"; }, kStepWaitMs))
            << Lists().toStdString();
    }
    // Dev Varga (CON00003), extension 2103.
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00003"); }, kStepWaitMs));
    QTreeWidget& list = SideBar->DetailsList();
    const QList<QTreeWidgetItem*> rows = list.findItems(strEXT_NO_TEXT, Qt::MatchExactly, 0);
    ASSERT_EQ(rows.size(), 1);
    list.setFocus(Qt::OtherFocusReason);
    list.setCurrentItem(rows.first());
    const size_t mark = Mark();
    // What the list reports of a double click on the row.
    emit list.itemDoubleClicked(rows.first(), 1);
    EXPECT_TRUE(
        platform::pumpUntil([&] { return Lists() == "queued 0, current [], in progress 0"; }, kStepWaitMs))
        << Lists().toStdString();
    std::vector<QByteArray> sent;
    const auto& received = Server->LastSession()->Received();
    for (size_t i = mark; i < received.size(); ++i)
        switch (qFromLittleEndian<uint16_t>(received[i].constData())) {
        case requestlines::kCallRequest:
        case requestlines::kMoveCall:
        case requestlines::kDeleteData:
        case requestlines::kDeviceBatch:
            sent.push_back(received[i]);
            break;
        default:
            break;
        }
    QStringList expected = windowtest::ExpectedLines("sidebar_blind_transfer.requests");
    expected.replaceInStrings(QStringLiteral("<call>"), called.mid(3));
    EXPECT_EQ(requestlines::DescribeRequests(sent), expected);
}

// The operator's predefined fields offer the values saved before, in the contact details form and in the
// Add Contact list, whether or not a directory database is connected; a field not chosen offers none.
TEST_F(ContactEditingWindow, PredefinedFieldsOfferTheValuesSavedBefore) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    ASSERT_TRUE(G_DBUserPreferences && G_FieldColumns);
    TDisplayColumn* company = G_FieldColumns->FindColumn(strCOMPANY_TEXT);
    ASSERT_NE(company, nullptr);
    G_DBUserPreferences->PreDefinedContentFields->Clear();
    G_DBUserPreferences->PreDefinedContentFields->Add(company);
    const auto offered = [](QLineEdit* edit, const QString& typed) {
        QStringList values;
        QCompleter* completer = edit ? edit->completer() : nullptr;
        if (!completer) return QStringList{"<none>"};
        completer->setCompletionPrefix(typed);
        for (bool more = completer->setCurrentRow(0); more;
             more = completer->setCurrentRow(completer->currentRow() + 1))
            values << completer->currentCompletion();
        return values;
    };

    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        EXPECT_EQ(offered(form.Field("CompanyNameEdit"), ""), QStringList());
        EXPECT_EQ(offered(form.Field("LastNameEdit"), ""), QStringList{"<none>"}) << "not a predefined field";
        form.Field("CompanyNameEdit")->setText("Acme Ltd");
        form.OKButton().click();
    });
    ASSERT_NO_FATAL_FAILURE(Activate());

    // The Add Contact list offers it while a company is typed, and the saved contact's company joins it.
    QTabWidget& pages = SideBar->PageControl();
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isTabVisible(1); }, kStepWaitMs));
    pages.setCurrentIndex(1);
    TNewContactTab& tab = SideBar->NewContact();
    QTreeWidgetItem* row = tab.Row(strCOMPANY_TEXT);
    ASSERT_NE(row, nullptr);
    tab.DetailsList().scrollToItem(row);
    QTest::mouseClick(tab.DetailsList().viewport(), Qt::LeftButton, {},
                      tab.DetailsList().visualItemRect(row).center());
    ASSERT_TRUE(platform::pumpUntil([&] { return tab.Helper().EditedRow() == row; }, kStepWaitMs));
    EXPECT_EQ(offered(&tab.Helper().EditBox(), "ac"), QStringList{"Acme Ltd"}) << "any letter case";
    QTest::keyClicks(&tab.Helper().EditBox(), "Globex");
    Picture(*SideBar, "14-add-contact-predefined");
    QTest::keyClick(&tab.Helper().EditBox(), Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(TypeIntoNewContactRow(tab, strLAST_NAME_TEXT, "Pike"));
    ASSERT_NO_FATAL_FAILURE(TypeIntoNewContactRow(tab, strEXT_NO_TEXT, "2177"));
    tab.SaveButton().click();
    ASSERT_TRUE(platform::pumpUntil([&] { return tab.AddHelper() == nullptr; }, kStepWaitMs));

    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00002"); }, kStepWaitMs));
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        EXPECT_EQ(offered(form.Field("CompanyNameEdit"), ""), (QStringList{"Acme Ltd", "Globex"}));
        EXPECT_EQ(offered(form.Field("CompanyNameEdit"), "GL"), QStringList{"Globex"});
        form.reject();
    });
    G_DBUserPreferences->PreDefinedContentFields->Clear();
}

// Typing into a predefined field of the contact details form: Esc while its drop list is open gives the
// field back the value it had; Enter without a chosen value, and leaving the field, put the typed text into
// the field's letter case (the operator's defaults: job title, department and room name with every word
// capitalised, the company as typed). Neither key reaches the form's OK or Cancel.
TEST_F(ContactEditingWindow, PredefinedFieldsTakeBackTheirValueOrTheirLetterCase) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    ASSERT_TRUE(G_DBUserPreferences && G_FieldColumns);
    TNotifyChangeList& predefined = *G_DBUserPreferences->PreDefinedContentFields;
    predefined.Clear();
    for (const QString* caption :
         {&strJOB_TITLE_TEXT, &strCOMPANY_TEXT, &strDEPARTMENT_TEXT, &strROOM_NAME_TEXT}) {
        TDisplayColumn* column = G_FieldColumns->FindColumn(*caption);
        ASSERT_NE(column, nullptr);
        predefined.Add(column);
    }
    IReusableValues& values = GP_Service<IReusableValues>();
    values.AddValue(QStringLiteral("FULL_JOB_TITLE"), QStringLiteral("Head Of Sales"));
    values.AddValue(QStringLiteral("COMPANY_NAME"), QStringLiteral("acme Ltd"));
    values.AddValue(QStringLiteral("DEPARTMENT"), QStringLiteral("Finance"));
    enum TStep { tsEnter, tsEscape, tsLeave };
    const struct {
        const char* Field;
        const char* Typed;
        TStep Step;
        const char* Shown;
    } cases[] = {
        {"JobTitleEdit", "head of s", tsEnter, "Head Of S"},
        {"CompanyNameEdit", "acme l", tsEnter, "acme l"},
        {"DepartmentEdit", "fin", tsEscape, "Facilities"}, // Bram Holm's department
        {"RoomNameEdit", "north WING", tsLeave, "North Wing"},
        {"JobTitleEdit", "sales MANAGER", tsLeave, "Sales Manager"},
    };
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        form.SetActivePage(cdpCompany);
        form.activateWindow();
        int step = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Field) + " " + c.Typed);
            QLineEdit* edit = form.Field(QLatin1String(c.Field));
            ASSERT_TRUE(edit && edit->completer());
            QAbstractItemView* list = edit->completer()->popup();
            edit->setFocus();
            ASSERT_TRUE(platform::pumpUntil([&] { return edit->hasFocus(); }, kStepWaitMs));
            edit->clear();
            QTest::keyClicks(edit, QLatin1String(c.Typed));
            if (c.Step != tsLeave) {
                // The list drops down with the values that start so, in any letter case.
                ASSERT_TRUE(platform::pumpUntil([&] { return list->isVisible(); }, kStepWaitMs));
                if (step++ == 0) Picture(form, "15-predefined-list");
                QTest::keyClick(list, c.Step == tsEnter ? Qt::Key_Return : Qt::Key_Escape);
            } else {
                EXPECT_FALSE(list->isVisible()) << "no value starts so";
                form.Field(QStringLiteral("CostCenterEdit"))->setFocus();
                ASSERT_TRUE(platform::pumpUntil([&] { return !edit->hasFocus(); }, kStepWaitMs));
            }
            EXPECT_EQ(edit->text(), QLatin1String(c.Shown));
            EXPECT_FALSE(list->isVisible());
            EXPECT_TRUE(form.isVisible()) << "the key reached the form";
        }
        form.reject();
    });
    predefined.Clear();
}

// An in-place edit of the Add Contact list ends with the typed text in the field's letter case when the
// field is a predefined one (the operator's defaults: room name and job title with every word capitalised,
// the company as typed); any other field keeps what was typed.
TEST_F(ContactEditingWindow, AnInPlaceEditOfAPredefinedFieldEndsInItsLetterCase) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    ASSERT_TRUE(G_DBUserPreferences && G_FieldColumns);
    TNotifyChangeList& predefined = *G_DBUserPreferences->PreDefinedContentFields;
    predefined.Clear();
    for (const QString* caption : {&strJOB_TITLE_TEXT, &strCOMPANY_TEXT, &strROOM_NAME_TEXT}) {
        TDisplayColumn* column = G_FieldColumns->FindColumn(*caption);
        ASSERT_NE(column, nullptr);
        predefined.Add(column);
    }
    QTabWidget& pages = SideBar->PageControl();
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isTabVisible(1); }, kStepWaitMs));
    pages.setCurrentIndex(1);
    TNewContactTab& tab = SideBar->NewContact();
    const struct {
        const QString* Row;
        const char* Typed;
        const char* Written;
    } cases[] = {
        {&strROOM_NAME_TEXT, "north WING", "North Wing"},
        {&strJOB_TITLE_TEXT, "head of sales", "Head Of Sales"},
        {&strCOMPANY_TEXT, "acme LTD", "acme LTD"},
        {&strDEPARTMENT_TEXT, "north WING", "north WING"}, // not a predefined field here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Row->toStdString());
        QTreeWidgetItem* row = tab.Row(*c.Row);
        ASSERT_NE(row, nullptr);
        tab.DetailsList().scrollToItem(row);
        QTest::mouseClick(tab.DetailsList().viewport(), Qt::LeftButton, {},
                          tab.DetailsList().visualItemRect(row).center());
        ASSERT_TRUE(platform::pumpUntil([&] { return tab.Helper().EditedRow() == row; }, kStepWaitMs));
        tab.Helper().EditBox().selectAll();
        QTest::keyClicks(&tab.Helper().EditBox(), QLatin1String(c.Typed));
        QTest::keyClick(&tab.Helper().EditBox(), Qt::Key_Return);
        EXPECT_EQ(row->text(1), QLatin1String(c.Written));
        EXPECT_EQ(row->data(0, TListViewHelper::kStoredRole).toString(), QLatin1String(c.Written));
    }
    Picture(*SideBar, "16-add-contact-letter-case");
    tab.CancelButton().click();
    predefined.Clear();
}

// The contact details form captions its rows and sections with the column headers as the site or the
// operator renamed them; each "Send Email" button is on while its field holds an address and hands that
// address to the mail client.
TEST_F(ContactEditingWindow, TheFormTakesTheRenamedCaptionsAndMailsFromEachAddress) {
    ASSERT_TRUE(G_FieldColumns && G_NumberColumns);
    const struct {
        TDisplayColumnList* List;
        const QString* Caption;
        const char* Renamed;
    } renamed[] = {{G_FieldColumns, &strDEPARTMENT_TEXT, "Team"},
                   {G_FieldColumns, &strTITLE_TEXT, "Honorific"},
                   {G_NumberColumns, &strMOBILE_TEXT, "Cell"},
                   {G_NumberColumns, &strEXT_NO_TEXT, "Desk Phone"},
                   {G_NumberColumns, &strASSISTANT_TEXT, "Personal Assistant"}};
    std::vector<std::pair<TDisplayColumn*, QString>> before;
    for (const auto& r : renamed) {
        TDisplayColumn* column = r.List->FindColumn(*r.Caption);
        ASSERT_NE(column, nullptr) << r.Caption->toStdString();
        before.emplace_back(column, column->DisplayCaption);
        column->DisplayCaption = QLatin1String(r.Renamed);
    }
    QTextBrowser mailClient;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mailClient, "setSource");
    const struct TMailClientGone {
        ~TMailClientGone() { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }
    } mailClientGone;
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        const auto caption = [&](const char* field) {
            QLabel* label = form.LabelOf(QLatin1String(field));
            return label ? label->text() : QStringLiteral("<none>");
        };
        EXPECT_EQ(caption("DepartmentEdit"), "Team:");
        EXPECT_EQ(caption("TitleEdit"), "Honorific:");
        EXPECT_EQ(caption("MobileFilterAlignEdit"), "Cell:");
        EXPECT_EQ(caption("ExtensionFilterAlignEdit"), "Desk Phone:");
        EXPECT_EQ(caption("LastNameEdit"), "Last Name:") << "not renamed";
        EXPECT_EQ(form.AssistantSection().title(), " Personal Assistant ");
        Picture(form, "18-form-renamed-captions");

        const struct {
            const char* Field;
            const char* Button;
            const char* Address;
        } mails[] = {{"EMailEdit", "SendEMailPngBitBtn", "bram.holm@example.com"},
                     {"Email2Edit", "SendEMail2PngBitBtn", " facilities@example.com "},
                     {"Email3Edit", "SendEMail3PngBitBtn", "  "}};
        for (const auto& m : mails) {
            SCOPED_TRACE(m.Button);
            auto* button = form.findChild<QPushButton*>(QLatin1String(m.Button));
            ASSERT_NE(button, nullptr);
            EXPECT_FALSE(button->isEnabled()) << "Bram has no address yet";
            form.Field(QLatin1String(m.Field))->setText(QLatin1String(m.Address));
            const QString address = QString::fromLatin1(m.Address).trimmed();
            EXPECT_EQ(button->isEnabled(), !address.isEmpty());
            if (address.isEmpty()) continue;
            mailClient.setSource(QUrl(QStringLiteral("about:blank")));
            button->click();
            EXPECT_EQ(mailClient.source().toString(), "mailto:" + address);
            EXPECT_TRUE(form.isVisible()) << "the form stays open";
        }
        form.reject();
    });
    for (const auto& [column, caption] : before)
        column->DisplayCaption = caption;
}

// The contact details form fits the screen's work area at every font size: larger than the screen at the
// largest, it takes the screen's size and its pages scroll, so the last field of a page can still be
// reached.
TEST_F(ContactEditingWindow, TheFormFitsTheScreenAtEveryFontSize) {
    ASSERT_TRUE(QelStartupCfg);
    const TFontSizeStyle was = QelStartupCfg->FontSize;
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    for (TFontSizeStyle size : {fssNormal, fssExtraLarge}) {
        SCOPED_TRACE(int(size));
        QelStartupCfg->SetFontSize(size);
        WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
            const QRect work = form.screen()->availableGeometry();
            EXPECT_TRUE(work.contains(form.frameGeometry()))
                << form.frameGeometry().width() << "x" << form.frameGeometry().height() << " on "
                << work.width() << "x" << work.height();
            for (const char* last : {"UserProfileEdit", "CostCenterEdit"}) {
                QLineEdit* field = form.Field(QLatin1String(last));
                form.SetActivePage(QLatin1String(last) == QLatin1String("UserProfileEdit") ? cdpDetails
                                                                                           : cdpCompany);
                form.ScrollArea().ensureWidgetVisible(field);
                QWidget* viewport = form.ScrollArea().viewport();
                const QRect shown(field->mapTo(viewport, QPoint()), field->size());
                EXPECT_TRUE(viewport->rect().contains(shown)) << last;
            }
            if (size == fssExtraLarge) Picture(form, "20-form-fitted-extra-large");
            form.reject();
        });
    }
    QelStartupCfg->SetFontSize(was);
}

// F2 on the Add Contact list opens the selected field's editor; Tab writes it and opens the next field's,
// Shift+Tab the previous one's, as the window's keys hand them to the side bar.
TEST_F(ContactEditingWindow, F2AndTabWalkTheNewContactsFields) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    QTabWidget& pages = SideBar->PageControl();
    ASSERT_TRUE(platform::pumpUntil([&] { return pages.isTabVisible(1); }, kStepWaitMs));
    pages.setCurrentIndex(1);
    TNewContactTab& tab = SideBar->NewContact();
    QTreeWidget& list = tab.DetailsList();
    QTreeWidgetItem* first = tab.Row(strFIRST_NAME_TEXT);
    ASSERT_NE(first, nullptr);
    const int index = list.indexOfTopLevelItem(first);
    QTreeWidgetItem* next = list.topLevelItem(index + 1);
    list.setFocus();
    list.setCurrentItem(first);
    ASSERT_TRUE(platform::pumpUntil([&] { return list.hasFocus(); }, kStepWaitMs));
    QTest::keyClick(&list, Qt::Key_F2);
    ASSERT_TRUE(platform::pumpUntil([&] { return tab.Helper().EditedRow() == first; }, kStepWaitMs));
    QTest::keyClicks(&tab.Helper().EditBox(), "Ida");
    QTest::keyClick(&tab.Helper().EditBox(), Qt::Key_Tab);
    EXPECT_EQ(first->text(1), "Ida");
    ASSERT_TRUE(platform::pumpUntil([&] { return tab.Helper().EditedRow() == next; }, kStepWaitMs))
        << "the next field did not open";
    QTest::keyClick(&tab.Helper().EditBox(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(platform::pumpUntil([&] { return tab.Helper().EditedRow() == first; }, kStepWaitMs))
        << "the previous field did not open";
    QTest::keyClick(&tab.Helper().EditBox(), Qt::Key_Escape);
    tab.CancelButton().click();
}

// With numbers kept numeric (the site's setting), a number field of the contact details form takes only a
// number's characters as they are typed; the device name and the other fields take any.
TEST_F(ContactEditingWindow, TheFormsNumberFieldsTakeOnlyANumbersCharacters) {
    ASSERT_TRUE(Qelcfg && Qelcfg->ContactNumberType == QLatin1String("Numeric"));
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        form.SetActivePage(cdpNumbers);
        form.findChild<QCheckBox*>("UseDeviceNameCheckBox")->click();
        const struct {
            const char* Field;
            const char* Typed;
            const char* Kept;
        } typed[] = {
            {"ExtensionFilterAlignEdit", "2x1a88", "2188"},
            {"MobileFilterAlignEdit", "+44 (7700) 900-123#*.", "+44 (7700) 900-123#*."},
            {"FaxFilterAlignEdit", "01632 96O85O", "01632 9685"},
            {"DeviceNameFilterAlignEdit", "SEP00A1-x", "SEP00A1-x"},
            {"LastNameEdit", "Holm 2", "Holm 2"},
        };
        for (const auto& t : typed) {
            SCOPED_TRACE(t.Field);
            QLineEdit* edit = form.Field(QLatin1String(t.Field));
            ASSERT_NE(edit, nullptr);
            edit->clear();
            QTest::keyClicks(edit, QLatin1String(t.Typed));
            EXPECT_EQ(edit->text(), QLatin1String(t.Kept));
        }
        form.reject();
    });
}

// Delete Contact needs the right to delete the contact's kind and every directory group the contact is in
// amendable; Remove From Group is offered only on a group's own tab, never on the full directory. One
// session per set of rights, each contact checked on the full directory.
struct TDeleteRulesCase {
    const char* Name;
    TDirectoryRights Rights;
    // Contact reference, then whether Delete Contact is enabled for it.
    std::vector<std::pair<const char*, bool>> Deletable;
};

class ContactDeleteRulesWindow : public ContactEditingWindow,
                                 public ::testing::WithParamInterface<TDeleteRulesCase> {
protected:
    QJsonObject Scenario() override { return EditingScenario(GetParam().Rights); }
};

TEST_P(ContactDeleteRulesWindow, DeleteAndRemoveFollowTheRights) {
    QAction* remove = Window().Actions().Action("ContactsDeleteContactAction");
    QAction* removeFromGroup = Window().Actions().Action("RemoveContactDirGroupAction");
    ASSERT_TRUE(remove);
    for (const auto& [contactRef, deletable] : GetParam().Deletable) {
        SCOPED_TRACE(contactRef);
        ASSERT_TRUE(platform::pumpUntil(
            [&, contactRef = contactRef] { return Select(QLatin1String(contactRef)); }, kStepWaitMs));
        // The states follow the selection once the window has looked at it.
        EXPECT_TRUE(platform::pumpUntil(
            [&, deletable = deletable] { return remove->isEnabled() == deletable; }, kStepWaitMs))
            << "Delete Contact stays " << (remove->isEnabled() ? "on" : "off");
        EXPECT_TRUE(remove->isVisible());
        if (removeFromGroup) {
            EXPECT_FALSE(removeFromGroup->isEnabled()) << "not on a group's tab";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rights, ContactDeleteRulesWindow,
    ::testing::Values(
        TDeleteRulesCase{"Both", {}, {{"CON00001", true}, {"CON00201", true}}},
        TDeleteRulesCase{"InternalOnly", {true, false, true}, {{"CON00001", true}, {"CON00201", false}}},
        TDeleteRulesCase{
            "NoGroupAmendable", {true, true, false}, {{"CON00001", false}, {"CON00201", false}}}),
    [](const ::testing::TestParamInfo<TDeleteRulesCase>& info) { return std::string(info.param.Name); });

// Bram Holm (CON00001) with Chloe Okafor as his assistant and Dev Varga and Elin Dubois as his alternates,
// in that order; the properties that name them.
class ContactAlternatesWindow : public ContactEditingWindow {
protected:
    QJsonObject Scenario() override {
        QJsonObject scenario = EditingScenario();
        QJsonObject configuration = scenario["configuration"].toObject();
        QJsonArray properties = configuration["contactProperty"].toArray();
        properties.append(QJsonObject{{"propertyRef", "PRP000031"}, {"fieldName", "ASSISTANT_CONTACT_REF"}});
        properties.append(QJsonObject{{"propertyRef", "PRP000032"}, {"fieldName", "ALTERNATE_CONTACT_REF"}});
        configuration["contactProperty"] = properties;
        QJsonArray items = configuration["contactItem"].toArray();
        const struct {
            const char* Item;
            const char* Property;
            const char* Value;
            int Sequence;
        } named[] = {{"ITM90001", "PRP000031", "CON00002", 1},
                     {"ITM90002", "PRP000032", "CON00003", 1},
                     {"ITM90003", "PRP000032", "CON00004", 2}};
        for (const auto& item : named)
            items.append(QJsonObject{{"itemRef", item.Item},
                                     {"contactRef", "CON00001"},
                                     {"propertyRef", item.Property},
                                     {"value", item.Value},
                                     {"sequence", item.Sequence}});
        configuration["contactItem"] = items;
        scenario["configuration"] = configuration;
        return scenario;
    }
    void SetUp() override {
        ContactEditingWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
        ASSERT_TRUE(platform::pumpUntil(
            [&] { return AlternateRefs(Bram()).size() == 2 && Bram().Assistant(); }, kStepWaitMs))
            << "the assistant and alternates did not arrive";
    }
    void TearDown() override {
        G_OnAlternatePickerShown = nullptr;
        ContactEditingWindow::TearDown();
    }
    TCustomContactRepository& Bram() {
        return *Main().ListView().Model().ContactAt(Main().ListView().Model().RowOfContact("CON00001"));
    }
    static QStringList AlternateRefs(TCustomContactRepository& contact) {
        QStringList refs;
        for (int32_t i = 0; i < contact.Alternates.Count(); ++i)
            refs << (contact.Alternates.GetItem(i)->Target ? contact.Alternates.GetItem(i)->Target->ContactRef
                                                           : QString());
        return refs;
    }
    // The last names the list shows, in row order.
    static QStringList Names(const QTreeWidget& list) {
        QStringList names;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            names << list.topLevelItem(i)->text(0);
        return names;
    }
    static void SelectRow(QTreeWidget& list, int row) {
        list.setCurrentItem(list.topLevelItem(row));
        list.topLevelItem(row)->setSelected(true);
    }
    // The next picker opened picks that contact (and confirms a replacement).
    void PickNext(const QString& contactRef) {
        G_OnAlternatePickerShown = [this, contactRef](TAlternatePickerForm& picker) {
            picker.AskYesNo = [](const QString&, const QString&) { return true; };
            QTimer::singleShot(0, &picker, [this, &picker, contactRef] {
                PickerTitles << picker.windowTitle();
                EXPECT_TRUE(picker.SelectContact(contactRef)) << contactRef.toStdString();
                if (PickerTitles.size() == 1) Picture(picker, "12-alternate-picker");
                picker.AddButton->click();
                if (picker.isVisible()) picker.reject();
            });
        };
    }
    // Which of the page's buttons can be pressed, by name.
    static QString EnabledButtons(TUpdateContactForm& form) {
        QStringList on;
        for (const char* name : {"AssistantAddButton", "AssistantReplaceButton", "AssistantDeleteButton",
                                 "AlternateAddButton", "AlternateReplaceButton", "AlternateDeleteButton",
                                 "AlternateMoveUpButton", "AlternateMoveDownButton"})
            if (QPushButton* button = form.AlternateButton(QLatin1String(name));
                button && button->isEnabled())
                on << QString(QLatin1String(name)).remove("Button");
        return on.join(' ');
    }
    // Drags the alternates list's row onto the point of its viewport with the mime data the drag carries;
    // true when the list took it.
    static bool DropOnAlternates(QTreeWidget& from, int row, QTreeWidget& onto, QPoint at) {
        std::unique_ptr<QMimeData> data(from.model()->mimeData({from.model()->index(row, 0)}));
        if (!data) return false;
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent enter(at, actions, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(onto.viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), actions, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(onto.viewport(), &drop);
        return drop.isAccepted();
    }
    QStringList PickerTitles;
};

// The operator moves, adds, replaces, drags and deletes assistant and alternate rows; OK sends a deletion
// for the removed assistant and each alternate whose contact or position changed, its position as its
// sequence; the server's changed items come back into the contact.
TEST_F(ContactAlternatesWindow, AlternateContactsEditedAndSentWithTheirPositions) {
    const size_t mark = Mark();
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        form.AskYesNo = [](const QString&, const QString&) { return true; };
        form.SetActivePage(cdpAlternates);
        QTreeWidget& assistant = form.AssistantList();
        QTreeWidget& alternates = form.AlternatesList();
        EXPECT_EQ(Names(assistant), QStringList{"Okafor"});
        EXPECT_EQ(Names(alternates), (QStringList{"Varga", "Dubois"}));
        // An assistant is there: none can be added; nothing is selected.
        EXPECT_EQ(EnabledButtons(form), "AlternateAdd");
        SelectRow(alternates, 1);
        EXPECT_EQ(EnabledButtons(form), "AlternateAdd AlternateReplace AlternateDelete AlternateMoveUp");
        Picture(form, "11-form-alternates");
        form.AlternateButton("AlternateMoveUpButton")->click();
        EXPECT_EQ(Names(alternates), (QStringList{"Dubois", "Varga"}));
        EXPECT_EQ(EnabledButtons(form), "AlternateAdd AlternateReplace AlternateDelete AlternateMoveDown");

        PickNext("CON00005");
        form.AlternateButton("AlternateAddButton")->click();
        EXPECT_EQ(Names(alternates), (QStringList{"Dubois", "Varga", "Kowalski"}));
        SelectRow(alternates, 1);
        PickNext("CON00006");
        form.AlternateButton("AlternateReplaceButton")->click();
        EXPECT_EQ(Names(alternates), (QStringList{"Dubois", "Rossi", "Kowalski"}));
        EXPECT_EQ(PickerTitles, (QStringList{"Select Alternate", "Select Alternate"}));

        // A row dragged from the assistant list is refused; Dubois dropped below the rows goes to the end.
        SelectRow(alternates, 0);
        const QPoint below(5, alternates.viewport()->height() - 3);
        ASSERT_LT(alternates.visualItemRect(alternates.topLevelItem(2)).bottom(), below.y());
        EXPECT_FALSE(DropOnAlternates(assistant, 0, alternates, below));
        EXPECT_EQ(Names(alternates), (QStringList{"Dubois", "Rossi", "Kowalski"}));
        EXPECT_TRUE(DropOnAlternates(alternates, 0, alternates, below));
        EXPECT_EQ(Names(alternates), (QStringList{"Rossi", "Kowalski", "Dubois"}));
        EXPECT_EQ(alternates.currentItem(), alternates.topLevelItem(2)) << "the moved row stays selected";
        // Dropped on a row: just before it.
        EXPECT_TRUE(DropOnAlternates(alternates, 2, alternates,
                                     alternates.visualItemRect(alternates.topLevelItem(1)).center()));
        EXPECT_EQ(Names(alternates), (QStringList{"Rossi", "Dubois", "Kowalski"}));
        SelectRow(alternates, 1);
        form.AlternateButton("AlternateMoveDownButton")->click();
        EXPECT_EQ(Names(alternates), (QStringList{"Rossi", "Kowalski", "Dubois"}));

        // The assistant goes: Add is offered again.
        SelectRow(assistant, 0);
        form.AlternateButton("AssistantDeleteButton")->click();
        EXPECT_EQ(assistant.topLevelItemCount(), 0);
        EXPECT_TRUE(form.AlternateButton("AssistantAddButton")->isEnabled());
        Picture(form, "13-form-alternates-edited");
        form.OKButton().click();
    });
    const QStringList expected = windowtest::ExpectedLines("contact_alternates.requests");
    EXPECT_EQ(ArrivedRequests(mark, expected), expected);
    EXPECT_TRUE(platform::pumpUntil(
        [&] {
            return !Bram().Assistant() &&
                   AlternateRefs(Bram()) == QStringList({"CON00006", "CON00005", "CON00004"});
        },
        kStepWaitMs))
        << AlternateRefs(Bram()).join(',').toStdString();
}

// While the form is open, contacts it shows as assistant and alternate are deleted elsewhere: their rows
// leave the lists and a removal waiting for OK is dropped with them; the Delete key asks for the assistant.
// The assistant and alternates lists show the operator's alternate-number columns, in their order, without
// the number type and the pictures.
TEST_F(ContactAlternatesWindow, TheAssistantAndAlternatesListsTakeTheOperatorsAlternateNumberColumns) {
    ASSERT_TRUE(G_DBUserPreferences && G_FieldColumns);
    TCustomDisplayColumnList& line = G_DBUserPreferences->AlternateNumbersColumns->FirstLine();
    std::vector<TObject*> kept;
    for (int i = 0; i < line.Count(); ++i)
        kept.push_back(line.Items(i));
    line.Clear();
    for (const QString* caption : {&strICON_INFORMATION_TEXT, &strDEPARTMENT_TEXT, &strPHONE_TYPE_TEXT,
                                   &strNUMBER_TEXT, &strLAST_NAME_TEXT}) {
        TDisplayColumn* column = G_FieldColumns->FindColumn(*caption);
        ASSERT_NE(column, nullptr) << caption->toStdString();
        line.Add(column);
    }
    // As the settings dialog applies them: the columns his role offers are worked out again.
    const auto offered = [] {
        GP_Service<IPreferenceColumns>().CopyAvailableDisplayColumns(
            *G_DBUserPreferences->AvailableAlternateColumns, *G_DBUserPreferences->AlternateNumbersColumns);
    };
    offered();
    const auto headers = [](QTreeWidget& list) {
        QStringList texts;
        for (int i = 0; i < list.columnCount(); ++i)
            texts << list.headerItem()->text(i);
        return texts;
    };
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        form.SetActivePage(cdpAlternates);
        for (QTreeWidget* list : {&form.AssistantList(), &form.AlternatesList()}) {
            SCOPED_TRACE(list->objectName().toStdString());
            EXPECT_EQ(headers(*list), (QStringList{"Department", "Number", "Last Name"}));
            ASSERT_GT(list->topLevelItemCount(), 0);
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                const QTreeWidgetItem& item = *list->topLevelItem(row);
                EXPECT_FALSE(ReturnNumericOnlyString(item.text(1)).isEmpty()) << item.text(1).toStdString();
                // Each cell is shown whole.
                for (int column = 0; column < list->columnCount(); ++column)
                    EXPECT_GE(list->columnWidth(column),
                              list->fontMetrics().horizontalAdvance(item.text(column)));
            }
        }
        EXPECT_EQ(form.AssistantList().topLevelItem(0)->text(2), "Okafor");
        EXPECT_EQ(form.AlternatesList().topLevelItem(0)->text(2), "Varga");
        Picture(form, "19-form-alternate-columns");
        form.reject();
    });
    line.Clear();
    for (TObject* column : kept)
        line.Add(column);
    offered();
}

TEST_F(ContactAlternatesWindow, ContactsDeletedElsewhereLeaveTheOpenForm) {
    const size_t mark = Mark();
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        QStringList asked;
        form.AskYesNo = [&](const QString& text, const QString& caption) {
            asked << caption + ": " + text;
            return caption != "Delete Assistant";
        };
        form.SetActivePage(cdpAlternates);
        SelectRow(form.AssistantList(), 0);
        form.AssistantList().setFocus();
        QTest::keyClick(&form.AssistantList(), Qt::Key_Delete);
        EXPECT_EQ(asked, QStringList{"Delete Assistant: Are you sure you wish to delete this Assistant?"});
        EXPECT_EQ(form.AssistantList().topLevelItemCount(), 1) << "answered No";
        // Varga's row is removed (its deletion waits for OK), then Varga and Okafor are deleted.
        SelectRow(form.AlternatesList(), 0);
        form.AlternateButton("AlternateDeleteButton")->click();
        EXPECT_EQ(Names(form.AlternatesList()), QStringList{"Dubois"});
        // As another console would: the deletion goes straight to the server.
        for (const char* gone : {"CON00003", "CON00002"}) {
            int32_t invokeId = 0;
            EXPECT_EQ(FSession->Core()->Agent()->ICDDeleteContactDetails(invokeId, QLatin1String(gone)), 0)
                << gone;
        }
        EXPECT_TRUE(
            platform::pumpUntil([&] { return form.AssistantList().topLevelItemCount() == 0; }, kStepWaitMs));
        EXPECT_EQ(Names(form.AlternatesList()), QStringList{"Dubois"});
        EXPECT_TRUE(form.AlternateButton("AssistantAddButton")->isEnabled());
        form.OKButton().click();
    });
    const QStringList expected = windowtest::ExpectedLines("contact_alternates_deleted.requests");
    EXPECT_EQ(ArrivedRequests(mark, expected), expected);
}

// The side bar pictures what the directory row pictures of the selected contact, each with its hint: his
// phone's lamp, which follows the phone, and that an assistant and alternates stand in for him.
TEST_F(ContactAlternatesWindow, TheSideBarPicturesThePhoneAndTheAlternatesAsTheRowDoes) {
    const QString phone = strPHONE_STATUS_TEXT + QStringLiteral(": ");
    const QString alternates = QStringLiteral("Assistant available");
    const auto shown = [&](const char* state) {
        return SideBar->IconTexts() == QStringList{alternates, phone + QLatin1String(state)};
    };
    EXPECT_TRUE(platform::pumpUntil([&] { return shown("On hook"); }, kStepWaitMs))
        << SideBar->IconTexts().join('|').toStdString();
    ASSERT_EQ(Ctl({"lamp", "2101", "ringing"}), "ok");
    EXPECT_TRUE(platform::pumpUntil([&] { return shown("Ringing"); }, kStepWaitMs))
        << SideBar->IconTexts().join('|').toStdString();
    // Each state shown in the icons' order, the state its hint: the lamp's picture, and the state's words
    // where the pictures have none for it.
    QStringList hints;
    for (const QLabel* icon : SideBar->IconPictures())
        if (!icon->toolTip().isEmpty()) {
            hints << icon->toolTip();
            if (icon->toolTip().startsWith(phone))
                EXPECT_FALSE(icon->pixmap().isNull());
            else
                EXPECT_TRUE(!icon->pixmap().isNull() || icon->text() == "Assistant available");
        }
    EXPECT_EQ(hints, SideBar->IconTexts());
    Picture(*SideBar, "16-side-bar-icons");
    ASSERT_EQ(Ctl({"lamp", "2101", "idle"}), "ok");
    EXPECT_TRUE(platform::pumpUntil([&] { return shown("On hook"); }, kStepWaitMs));
    // No contact: no icons.
    Main().ListView().selectionModel()->clearSelection();
    EXPECT_TRUE(platform::pumpUntil([&] { return SideBar->IconTexts().isEmpty(); }, kStepWaitMs));
    for (const QLabel* icon : SideBar->IconPictures())
        EXPECT_TRUE(icon->pixmap().isNull() && icon->toolTip().isEmpty());
}

// The icons stand in the order the side-bar preferences list them; an icon left out shows nothing of its
// state, one listed for which the contact has no state keeps its place empty.
TEST_F(ContactAlternatesWindow, TheSideBarIconsFollowTheChosenIconsAndTheirOrder) {
    const QString phone = strPHONE_STATUS_TEXT + QStringLiteral(": On hook");
    const QString alternates = QStringLiteral("Assistant available");
    ASSERT_TRUE(platform::pumpUntil(
        [&] {
            return SideBar->IconTexts() == QStringList{alternates, phone};
        },
        kStepWaitMs))
        << SideBar->IconTexts().join('|').toStdString();
    const auto placed = [&] {
        QStringList names;
        for (const QLabel* icon : SideBar->IconPictures())
            names << icon->accessibleName();
        return names;
    };
    // The pictures' hints from left to right.
    const auto hintsByPlace = [&] {
        QList<const QLabel*> icons(SideBar->IconPictures().begin(), SideBar->IconPictures().end());
        std::sort(icons.begin(), icons.end(),
                  [](const QLabel* a, const QLabel* b) { return a->x() < b->x(); });
        QStringList hints;
        for (const QLabel* icon : icons)
            if (!icon->toolTip().isEmpty()) hints << icon->toolTip();
        return hints;
    };
    const QStringList every{strICON_CALENDAR_TEXT,     strICON_ALTERNATES_TEXT,
                            strICON_PHONE_STATUS_TEXT, strICON_DEFAULT_PRESENCE_TEXT,
                            strQUORVEL_PRESENCE_TEXT,  strICON_WHISPER_PAGE_TEXT,
                            strICON_INFORMATION_TEXT};
    const struct {
        const char* Name;
        std::initializer_list<const QString*> Icons;
        QStringList Placed;
        QStringList Shown;
    } cases[] = {
        {"reordered",
         {&strICON_PHONE_STATUS_TEXT, &strICON_ALTERNATES_TEXT},
         {strICON_PHONE_STATUS_TEXT, strICON_ALTERNATES_TEXT},
         {phone, alternates}},
        {"one", {&strICON_ALTERNATES_TEXT}, {strICON_ALTERNATES_TEXT}, {alternates}},
        {"without-state",
         {&strICON_INFORMATION_TEXT, &strICON_PHONE_STATUS_TEXT},
         {strICON_INFORMATION_TEXT, strICON_PHONE_STATUS_TEXT},
         {phone}},
        {"none", {}, every, {alternates, phone}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(ChooseSideBarIcons(c.Icons));
        EXPECT_EQ(placed(), c.Placed);
        EXPECT_EQ(SideBar->IconTexts(), c.Shown);
        ASSERT_TRUE(platform::pumpUntil([&] { return hintsByPlace() == c.Shown; }, kStepWaitMs))
            << hintsByPlace().join('|').toStdString();
        for (const QLabel* icon : SideBar->IconPictures())
            if (icon->accessibleName() == strICON_PHONE_STATUS_TEXT) EXPECT_FALSE(icon->pixmap().isNull());
        Picture(*SideBar, QStringLiteral("side-bar-icons-") + QString::fromLatin1(c.Name));
    }
    // The chosen icons follow the phone as before.
    ASSERT_NO_FATAL_FAILURE(ChooseSideBarIcons({&strICON_PHONE_STATUS_TEXT}));
    ASSERT_EQ(Ctl({"lamp", "2101", "ringing"}), "ok");
    EXPECT_TRUE(platform::pumpUntil(
        [&] { return SideBar->IconTexts() == QStringList{strPHONE_STATUS_TEXT + ": Ringing"}; }, kStepWaitMs))
        << SideBar->IconTexts().join('|').toStdString();
}

// Bram Holm (CON00001) with his e-mail name, from which his group makes his address at the presence
// server, and the state that server first reports for him; the server may report a contact offline too.
// The presence service is up and the directory's contacts are watched there.
class ContactPresenceSideBarWindow : public ContactEditingWindow {
protected:
    QJsonObject Scenario() override {
        QJsonObject scenario = EditingScenario();
        QJsonObject exchange = scenario["exchange"].toObject();
        QJsonObject states = exchange["presenceStates"].toObject();
        states["offline"] = 0;
        exchange["presenceStates"] = states;
        scenario["exchange"] = exchange;
        QJsonObject configuration = scenario["configuration"].toObject();
        QJsonArray items = configuration["contactItem"].toArray();
        items.append(QJsonObject{{"itemRef", "ITM90001"},
                                 {"contactRef", "CON00001"},
                                 {"propertyRef", "PRP000023"},
                                 {"value", "bram.holm"}});
        configuration["contactItem"] = items;
        scenario["configuration"] = configuration;
        QJsonObject presence = scenario["presence"].toObject();
        QJsonArray known = presence["states"].toArray();
        known.append(QJsonObject{{"address", "bram.holm@example.com"},
                                 {"driver", "XMPP1"},
                                 {"statecode", 1},
                                 {"state", "Available"}});
        presence["states"] = known;
        scenario["presence"] = presence;
        return scenario;
    }
    void SetUp() override {
        ContactEditingWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The CT server's presence service comes up: the console reads the status definitions.
        Server->LastSession()->SendKinds(
            QJsonArray{QJsonObject{{"kind", "serviceStatus"}, {"service", "PRESENCE"}, {"status", 1}}}, 0);
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return FSession->Core()->DownloadWiring().DownloadedLists().PresenceStatuses.GetCount() > 0;
            },
            kStepWaitMs));
        // The login started the watch of the directory's presence: the contacts are shown for theirs.
        ASSERT_TRUE(platform::pumpUntil([&] { return FSession->Session().PresenceRows().RowCount() > 0; },
                                        kStepWaitMs));
    }
    const QLabel* PresenceIcon() const {
        for (const QLabel* icon : SideBar->IconPictures())
            if (icon->accessibleName() == strICON_DEFAULT_PRESENCE_TEXT) return icon;
        return nullptr;
    }
    // The state the directory row of the contact shows under the presence column.
    QString RowPresence(const QString& contactRef) {
        const TDirectoryListModel& model = Main().ListView().Model();
        const int row = model.RowOfContact(contactRef);
        const auto& columns = model.Columns();
        for (size_t index = 0; index < columns.size(); ++index)
            if (columns[index].Line1 && columns[index].Line1->Caption == strICON_DEFAULT_PRESENCE_TEXT)
                return model.data(model.index(row, int(index)), Qt::ToolTipRole).toString();
        return QStringLiteral("no column");
    }
};

// The side bar's presence icon of the selected contact shows the state the presence server reports for
// him, as his directory row does, its hint naming the state; each report (ctsimctl) changes picture and
// hint. Another contact, whom the presence server does not know, shows no presence.
TEST_F(ContactPresenceSideBarWindow, ThePresenceIconFollowsThePresenceServersReports) {
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    const QLabel* icon = PresenceIcon();
    ASSERT_NE(icon, nullptr);
    const QString prefix = strPRESENCE_TEXT + QStringLiteral(": ");
    const auto described = [&] {
        return QStringLiteral("icon hint '%1', icons %2, row '%3'")
            .arg(icon->toolTip(), SideBar->IconTexts().join('|'), RowPresence("CON00001"))
            .toStdString();
    };
    const struct {
        const char* State; // as ctsimctl names it
        const char* Shown; // as the row and the side bar show it
    } reports[] = {
        {"", "Online"}, {"away", "Away"}, {"busy", "Busy"}, {"offline", "Offline"}, {"available", "Online"}};
    std::map<QString, std::pair<QImage, QImage>> looks;
    for (const auto& report : reports) {
        SCOPED_TRACE(report.State);
        if (*report.State) {
            const QString answer = Ctl({"presence", "bram.holm@example.com", report.State});
            ASSERT_EQ(answer, "ok") << answer.toStdString();
        }
        const QString hint = prefix + QLatin1String(report.Shown);
        ASSERT_TRUE(platform::pumpUntil(
            [&] {
                return RowPresence("CON00001") == report.Shown && icon->toolTip() == hint &&
                       SideBar->IconTexts().contains(hint);
            },
            kStepWaitMs))
            << described();
        // The state's picture, in the side bar and in the directory row alike.
        const QImage picture = icon->pixmap().toImage();
        EXPECT_FALSE(picture.isNull()) << described();
        EXPECT_TRUE(icon->text().isEmpty()) << described();
        const QImage row = RowPicture("CON00001", strICON_DEFAULT_PRESENCE_TEXT);
        EXPECT_FALSE(row.isNull()) << described();
        // The same state shows the same each time; the states differ from one another.
        const std::pair<QImage, QImage> look{picture, row};
        const auto [seen, first] = looks.try_emplace(QString::fromLatin1(report.Shown), look);
        if (!first) EXPECT_TRUE(seen->second == look) << report.Shown;
        Picture(*SideBar,
                QStringLiteral("side-bar-presence-%1").arg(QString::fromLatin1(report.Shown).toLower()));
    }
    ASSERT_EQ(looks.size(), 4u);
    for (auto a = looks.begin(); a != looks.end(); ++a)
        for (auto b = std::next(a); b != looks.end(); ++b)
            EXPECT_FALSE(a->second == b->second)
                << a->first.toStdString() << " and " << b->first.toStdString();

    // Chloe Okafor has no address at the presence server: her side bar and her row show no presence.
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00002"); }, kStepWaitMs));
    EXPECT_TRUE(RowPicture("CON00002", strICON_DEFAULT_PRESENCE_TEXT).isNull());
    EXPECT_TRUE(icon->toolTip().isEmpty()) << described();
    EXPECT_TRUE(icon->pixmap().isNull() && icon->text().isEmpty());
    for (const QString& text : SideBar->IconTexts())
        EXPECT_FALSE(text.startsWith(prefix)) << text.toStdString();
}

// Bram Holm (CON00001) with the stored keywords Boilers and Heating, Chloe Okafor (CON00002) with Gutters and
// Roofing; the property a contact's resource repository group is stored under.
class ContactFormButtonsWindow : public ContactEditingWindow {
protected:
    QJsonObject Scenario() override {
        QJsonObject scenario = EditingScenario();
        QJsonObject configuration = scenario["configuration"].toObject();
        QJsonArray properties = configuration["contactProperty"].toArray();
        properties.append(QJsonObject{{"propertyRef", "PRP000025"}, {"fieldName", "RRG_PKID"}});
        configuration["contactProperty"] = properties;
        QJsonArray items = configuration["contactItem"].toArray();
        const struct {
            const char* Item;
            const char* Contact;
            const char* Value;
            int Sequence;
        } keywords[] = {{"ITM90011", "CON00001", "Boilers", 1},
                        {"ITM90012", "CON00001", "Heating", 2},
                        {"ITM90021", "CON00002", "Gutters", 1},
                        {"ITM90022", "CON00002", "Roofing", 2}};
        for (const auto& keyword : keywords)
            items.append(QJsonObject{{"itemRef", keyword.Item},
                                     {"contactRef", keyword.Contact},
                                     {"propertyRef", "PRP000022"},
                                     {"value", keyword.Value},
                                     {"sequence", keyword.Sequence}});
        // Chloe Okafor's region; Dev Varga's group is one the session does not know.
        items.append(QJsonObject{{"itemRef", "ITM90023"},
                                 {"contactRef", "CON00002"},
                                 {"propertyRef", "PRP000024"},
                                 {"value", "LOC000001"},
                                 {"sequence", 1}});
        items.append(QJsonObject{{"itemRef", "ITM90031"},
                                 {"contactRef", "CON00003"},
                                 {"propertyRef", "PRP000025"},
                                 {"value", "RRG000099"},
                                 {"sequence", 1}});
        configuration["contactItem"] = items;
        scenario["configuration"] = configuration;
        return scenario;
    }
    // The lines of a file that belong to one case: those that begin with its name and a colon.
    static QStringList CaseLines(const QStringList& lines, const QString& name) {
        QStringList found;
        const QString prefix = name + QStringLiteral(": ");
        for (const QString& line : lines)
            if (line.startsWith(prefix)) found << line.mid(prefix.size());
        return found;
    }
    static void ChooseEntry(TUpdateContactForm& form, const char* box, const QString& text) {
        auto* combo = form.findChild<QComboBox*>(QLatin1String(box));
        ASSERT_NE(combo, nullptr) << box;
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
    }
    static void SelectKeyword(TUpdateContactForm& form, const QString& text) {
        const QList<QListWidgetItem*> found = form.KeywordsList().findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        form.KeywordsList().setCurrentItem(found.first());
    }
    // Runs the contact details form of the contact: edit, then the button; what the form did then.
    enum TButton { tbOK, tbCancel, tbDelete };
    QString RunForm(const char* contactRef, const std::function<void(TUpdateContactForm&)>& edit,
                    TButton button) {
        if (!platform::pumpUntil([&] { return Select(QLatin1String(contactRef)); }, kStepWaitMs))
            return QStringLiteral("not selected");
        QString outcome;
        WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
            form.AskYesNo = [](const QString&, const QString&) { return true; };
            if (edit) edit(form);
            switch (button) {
            case tbOK:
                form.OKButton().click();
                break;
            case tbCancel:
                form.findChild<QPushButton*>("CancelButton")->click();
                break;
            case tbDelete:
                form.DeleteButton().click();
                break;
            }
            outcome = form.isVisible()                     ? QStringLiteral("open")
                      : form.result() == QDialog::Accepted ? QStringLiteral("closed OK")
                                                           : QStringLiteral("closed Cancel");
            if (form.isVisible()) form.reject();
        });
        return outcome;
    }
};

const QString kDeleteQuestion =
    QStringLiteral("If you delete this contact it will no longer exist in the system.\n\n"
                   "Are you sure you want to delete this contact?\n\n");

// What each button of the contact details form sends: OK only what was edited (one request per changed
// item, number or notes record; a keyword's position is its sequence), nothing when nothing changed or the
// form was cancelled; Delete asks first and sends the deletion only on Yes.
TEST_F(ContactFormButtonsWindow, EachButtonSendsWhatChangedAndNothingElse) {
    using TEdit = std::function<void(TUpdateContactForm&)>;
    const struct {
        const char* Name;
        const char* ContactRef;
        TEdit Edit;
        TButton Pressed;
        QMessageBox::StandardButton Answer;
        const char* Outcome;
        QStringList Asked;
    } cases[] = {
        {"unchanged", "CON00001", nullptr, tbOK, QMessageBox::Yes, "closed OK", {}},
        {"cancelled",
         "CON00001",
         [](TUpdateContactForm& form) {
             form.Field("TitleEdit")->setText("Dr");
             form.Field("PagerFilterAlignEdit")->setText("07700900461");
             form.InformationMemo().setPlainText("Gone");
         },
         tbCancel,
         QMessageBox::Yes,
         "closed Cancel",
         {}},
        {"pager",
         "CON00001",
         [](TUpdateContactForm& form) { form.Field("PagerFilterAlignEdit")->setText("07700900461"); },
         tbOK,
         QMessageBox::Yes,
         "closed OK",
         {}},
        {"group",
         "CON00001",
         [](TUpdateContactForm& form) { ChooseEntry(form, "RRGComboBox", "RRG000001"); },
         tbOK,
         QMessageBox::Yes,
         "closed OK",
         {}},
        {"region",
         "CON00001",
         [](TUpdateContactForm& form) { ChooseEntry(form, "RegionComboBox", "Main building"); },
         tbOK,
         QMessageBox::Yes,
         "closed OK",
         {}},
        {"keyword replaced",
         "CON00001",
         [](TUpdateContactForm& form) {
             SelectKeyword(form, "Heating");
             form.KeywordEdit().setText("Aerials");
             form.KeywordReplaceButton().click();
         },
         tbOK,
         QMessageBox::Yes,
         "closed OK",
         {}},
        {"keyword deleted",
         "CON00002",
         [](TUpdateContactForm& form) {
             SelectKeyword(form, "Gutters");
             form.KeywordDeleteButton().click();
         },
         tbOK,
         QMessageBox::Yes,
         "closed OK",
         {}},
        {"region removed",
         "CON00002",
         [](TUpdateContactForm& form) {
             auto* region = form.findChild<QComboBox*>("RegionComboBox");
             EXPECT_EQ(region->currentText(), "Main building");
             ChooseEntry(form, "RegionComboBox", strNONE_TEXT);
         },
         tbOK,
         QMessageBox::Yes,
         "closed OK",
         {}},
        {"unknown group",
         "CON00003",
         [](TUpdateContactForm& form) {
             auto* group = form.findChild<QComboBox*>("RRGComboBox");
             EXPECT_EQ(group->currentText(), strUNAVAILABLE_TEXT);
             EXPECT_FALSE(group->isEnabled());
             form.Field("TitleEdit")->setText("Mr");
         },
         tbOK,
         QMessageBox::Yes,
         "closed OK",
         {}},
        {"keyword added and deleted",
         "CON00003",
         [](TUpdateContactForm& form) {
             form.KeywordEdit().setText("Temporary");
             form.KeywordAddButton().click();
             SelectKeyword(form, "Temporary");
             form.KeywordDeleteButton().click();
         },
         tbOK,
         QMessageBox::Yes,
         "closed OK",
         {}},
        {"number cleared",
         "CON00004",
         [](TUpdateContactForm& form) { form.Field("MobileFilterAlignEdit")->clear(); },
         tbOK,
         QMessageBox::Yes,
         "closed OK",
         {}},
        {"delete answered no", "CON00005", nullptr, tbDelete, QMessageBox::No, "open", {kDeleteQuestion}},
        {"delete answered yes",
         "CON00005",
         nullptr,
         tbDelete,
         QMessageBox::Yes,
         "closed Cancel",
         {kDeleteQuestion}},
    };
    const QStringList file = windowtest::ExpectedLines("contact_form_buttons.requests");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList expected = CaseLines(file, QLatin1String(c.Name));
        const size_t mark = Mark();
        windowtest::TBoxAnswerer answer(c.Answer);
        EXPECT_EQ(RunForm(c.ContactRef, c.Edit, c.Pressed), QLatin1String(c.Outcome));
        EXPECT_EQ(answer.Texts, c.Asked);
        EXPECT_EQ(ArrivedRequests(mark, expected), expected);
    }
}

// The server refuses what the form sent: each refusal is shown with its own text and the server's reason.
TEST_F(ContactFormButtonsWindow, EachRefusalOfTheServerIsShownWithItsReason) {
    using TEdit = std::function<void(TUpdateContactForm&)>;
    const QString reason = QStringLiteral("\r\rThe following error was returned:\rDatabase update error.");
    const struct {
        const char* Refused;
        const char* ContactRef;
        TEdit Edit;
        TButton Pressed;
        QStringList Shown;
    } cases[] = {
        {"contactItem",
         "CON00001",
         [](TUpdateContactForm& form) { form.Field("TitleEdit")->setText("Dr"); },
         tbOK,
         {"Unable to amend contact details." + reason}},
        {"contactNumber",
         "CON00001",
         [](TUpdateContactForm& form) { form.Field("PagerFilterAlignEdit")->setText("07700900461"); },
         tbOK,
         {"Unable to amend contact number." + reason}},
        {"contactNumber",
         "CON00001",
         [](TUpdateContactForm& form) { form.Field("ExtensionFilterAlignEdit")->setText("2102"); },
         tbOK,
         {"Unable to amend contact numbers." + reason}},
        {"contactNumber",
         "CON00004",
         [](TUpdateContactForm& form) { form.Field("MobileFilterAlignEdit")->clear(); },
         tbOK,
         {"Unable to delete contact number." + reason}},
        {"contactInfo",
         "CON00001",
         [](TUpdateContactForm& form) { form.InformationMemo().setPlainText("Away"); },
         tbOK,
         {"Unable to amend contact information." + reason}},
        {"contactDetails",
         "CON00005",
         nullptr,
         tbDelete,
         {kDeleteQuestion, "Unable to delete contact details." + reason}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Refused + std::string(" ") + c.ContactRef);
        ASSERT_EQ(Ctl({"refuse", c.Refused}), "ok");
        windowtest::TBoxAnswerer answer(QMessageBox::Yes);
        const size_t mark = Mark();
        // The form closes once its requests are sent; the refusal comes afterwards.
        EXPECT_NE(RunForm(c.ContactRef, c.Edit, c.Pressed), "open");
        EXPECT_TRUE(platform::pumpUntil([&] { return answer.Texts.size() >= c.Shown.size(); }, kStepWaitMs));
        EXPECT_EQ(answer.Texts, c.Shown) << ContactRequests(mark).join("|").toStdString();
        ASSERT_EQ(Ctl({"refuse", "none"}), "ok");
    }
}

// The resource repository group named Head office by the download; Elin Dubois (CON00004) in the Main
// building region and that group, beside Chloe Okafor's region and Dev Varga's unknown group.
class ContactGroupNamesWindow : public ContactFormButtonsWindow {
protected:
    QJsonObject Scenario() override {
        QJsonObject scenario = ContactFormButtonsWindow::Scenario();
        QJsonObject configuration = scenario["configuration"].toObject();
        QJsonArray groups = configuration["rrgDetails"].toArray();
        QJsonObject group = groups.at(0).toObject();
        EXPECT_EQ(group["pkid"].toString(), "RRG000001");
        group["name"] = "Head office";
        groups[0] = group;
        configuration["rrgDetails"] = groups;
        QJsonArray items = configuration["contactItem"].toArray();
        items.append(QJsonObject{{"itemRef", "ITM90041"},
                                 {"contactRef", "CON00004"},
                                 {"propertyRef", "PRP000024"},
                                 {"value", "LOC000001"},
                                 {"sequence", 1}});
        items.append(QJsonObject{{"itemRef", "ITM90042"},
                                 {"contactRef", "CON00004"},
                                 {"propertyRef", "PRP000025"},
                                 {"value", "RRG000001"},
                                 {"sequence", 1}});
        configuration["contactItem"] = items;
        scenario["configuration"] = configuration;
        return scenario;
    }
};

// The selected contact's region and group show by the names the download gave them; a contact without
// one, or bound to a group the session does not know, shows none. The contact details form offers the
// group by its name too.
TEST_F(ContactGroupNamesWindow, TheSelectedContactShowsItsRegionAndGroupByName) {
    ASSERT_NO_FATAL_FAILURE(ChooseSideBarFields({&strLAST_NAME_TEXT, &strREGION_TEXT, &strRRG_TEXT}));
    const struct {
        const char* Contact;
        const char* Region;
        const char* Group;
    } cases[] = {
        {"CON00004", "Main building", "Head office"},
        {"CON00002", "Main building", ""},
        {"CON00003", "", ""},
        {"CON00001", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Contact);
        ASSERT_TRUE(platform::pumpUntil([&] { return Select(QLatin1String(c.Contact)); }, kStepWaitMs));
        EXPECT_EQ(SideBar->ValueOf(strREGION_TEXT), QLatin1String(c.Region));
        EXPECT_EQ(SideBar->ValueOf(strRRG_TEXT), QLatin1String(c.Group));
        Picture(*SideBar, QStringLiteral("region-group-") + QLatin1String(c.Contact));
    }

    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00004"); }, kStepWaitMs));
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        auto* group = form.findChild<QComboBox*>("RRGComboBox");
        auto* region = form.findChild<QComboBox*>("RegionComboBox");
        ASSERT_TRUE(group && region);
        EXPECT_EQ(group->currentText(), "Head office");
        EXPECT_EQ(group->currentData().toString(), "RRG000001");
        EXPECT_EQ(region->currentText(), "Main building");
        Picture(form, "region-group-form");
        form.reject();
    });
}

} // namespace

namespace {

// An operator who may look at contacts but not amend them.
class ContactReadOnlyWindow : public ContactEditingWindow {
protected:
    QJsonObject Scenario() override { return EditingScenario({.Write = false}); }
};

// Where the operator may not amend the contact, the contact details form shows it read-only: every field
// on the button face and unchangeable, the captions greyed, the boxes and check boxes off. Typing changes
// nothing and OK closes the form without a request.
TEST_F(ContactReadOnlyWindow, TheFormShowsAContactTheOperatorMayNotAmendReadOnly) {
    ASSERT_NO_FATAL_FAILURE(Activate());
    ASSERT_TRUE(platform::pumpUntil([&] { return Select("CON00001"); }, kStepWaitMs));
    const size_t mark = Mark();
    bool closed = false;
    WithForm("DirectoryContactsPropertiesAction", [&](TUpdateContactForm& form) {
        const QColor face = QApplication::palette().color(QPalette::Button);
        QStringList writable;
        for (QLineEdit* edit : form.findChildren<QLineEdit*>()) {
            if (!edit->isVisibleTo(&form) || edit->parentWidget()->inherits("QComboBox")) continue;
            if (!edit->isReadOnly() || edit->palette().color(QPalette::Base) != face)
                writable << edit->objectName();
        }
        for (QPlainTextEdit* memo : form.findChildren<QPlainTextEdit*>())
            if (!memo->isReadOnly() || memo->palette().color(QPalette::Base) != face)
                writable << memo->objectName();
        for (const char* name : {"DisableBLFCheckBox", "UseDeviceNameCheckBox", "IconColourComboBox",
                                 "RegionComboBox", "RRGComboBox", "ContactTypeComboBox", "KeywordsListBox"})
            if (form.findChild<QWidget*>(QLatin1String(name))->isEnabled()) writable << name;
        for (QLabel* label : form.Pages().findChildren<QLabel*>())
            if (label->isEnabled() && !label->text().isEmpty()) writable << label->text();
        EXPECT_EQ(writable, QStringList());
        EXPECT_TRUE(form.PageList().isEnabled());
        EXPECT_FALSE(form.DeleteButton().isEnabled()) << "deleting needs the right to amend";
        QLineEdit* title = form.Field("TitleEdit");
        title->setFocus();
        QTest::keyClicks(title, "Dr");
        EXPECT_EQ(title->text(), "");
        form.SetActivePage(cdpNumbers);
        Picture(form, "17-form-read-only");
        form.OKButton().click();
        closed = !form.isVisible();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(ContactRequests(mark), QStringList());
}

} // namespace
