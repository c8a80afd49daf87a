#pragma once
// The contact details form: the modal dialog in which the operator adds a directory contact, looks at or
// amends one, or deletes it. Six pages (Details, Contact Numbers, Alternate Contacts, Company, Keywords,
// Notes) are reached through the page list on the left. Every field is bound to the contact item that
// stores it on the CT server; OK sends only what changed, one request per item, number, notes record or
// group number. A new contact's parts can be sent only once the server has given it its reference: the
// form sends the contact request, takes the reference from the confirmation and sends the rest when the
// server reports the contact added.
//
// Main thread.

#include "dialogs/AlternatePicking.h"
#include "dialogs/AlternatesForm.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QKeyEvent;
class QShowEvent;
class QComboBox;
class QGroupBox;
class QScrollArea;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class TCustomContactRepository;
class TCustomContactDetails;
class TContactItemDetails;
class TContactProperty;

// The help contexts of the form (its Details page too) and of its Notes page.
constexpr int32_t kContactFormHelpContext = 109;
constexpr int32_t kContactNotesHelpContext = 62;

// The pages by the index SetEnvironment takes.
enum TContactDetailsPage : uint8_t {
    cdpNotes,
    cdpDetails,
    cdpNumbers,
    cdpAlternates,
    cdpCompany,
    cdpKeywords
};

// An entry of the region and resource repository group lists: the name shown and the reference stored.
struct TContactFormChoice {
    QString Name;
    QString Reference;
};

class TUpdateContactForm : public QDialog {
public:
    explicit TUpdateContactForm(QWidget* parent = nullptr);
    ~TUpdateContactForm() override;

    // Fills the form: contact nullptr adds a contact of the type (1 internal, 2 external), the number then
    // pre-filling the Main Extension (internal) or Business 1 (external). isGroupTab/groupRef: the active
    // directory tab is that personal group's.
    void SetEnvironment(TCustomContactRepository* contact, int32_t contactType, uint8_t page,
                        const QString& number, bool isGroupTab = false, const QString& groupRef = {});

    // The number the operator picked with "&Use Number"; read after the form closed.
    const QString& ChosenNumber() const { return FChosenNumber; }
    const QString& NewContactRef() const { return FNewContactRef; }
    bool IsNewContact() const { return FIsNewContact; }
    // True while a new contact's request waits for the server.
    bool CreationPending() const { return FCreationPending; }

    // The server's confirmation of the contact request (the new contact's reference).
    void TakeNewContactRef(const QString& reference);
    // The server reported a contact added: for the contact being created, its parts are sent.
    void ContactAdded(const QString& contactRef);

    // The handlers of the three buttons.
    void OKButtonClick();
    void DeleteButtonClick();
    bool ValidateChanges();

    // Parts of the form, for the window and tests.
    QLineEdit* Field(const QString& name) const;
    QListWidget& PageList() const { return *FPageList; }
    QStackedWidget& Pages() const { return *FPages; }
    QListWidget& KeywordsList() const { return *FKeywords; }
    QLineEdit& KeywordEdit() const { return *FKeywordEdit; }
    QPushButton& KeywordAddButton() const { return *FKeywordAdd; }
    QPushButton& KeywordReplaceButton() const { return *FKeywordReplace; }
    QPushButton& KeywordDeleteButton() const { return *FKeywordDelete; }
    QPlainTextEdit& InformationMemo() const { return *FInfoMemo; }
    QPlainTextEdit& AbsentMemo() const { return *FAbsentMemo; }
    QComboBox& ContactTypeBox() const { return *FContactTypeBox; }
    QComboBox& IconColourBox() const { return *FIconColour; }
    QPushButton& OKButton() const { return *FOKButton; }
    QPushButton& DeleteButton() const { return *FDeleteButton; }
    QTreeWidget& AssistantList() const { return *FAssistantList; }
    QTreeWidget& AlternatesList() const { return *FAlternatesList; }
    // The buttons of the Alternate Contacts page by their names ("AssistantAddButton", "AlternateAddButton",
    // "AlternateReplaceButton", "AlternateDeleteButton", "AlternateMoveUpButton", ...).
    QPushButton* AlternateButton(const QString& name) const;
    // The regions ("REGION_REF") and resource repository groups ("RRG_PKID") the session downloaded;
    // assigned before SetEnvironment. Unassigned, the lists offer only "None".
    std::function<std::vector<TContactFormChoice>(const QString& fieldName)> Choices;
    // Runs the alternate picker for a pick: true when it added or replaced a row. The window assigns it;
    // unassigned, Add and Replace do nothing.
    std::function<bool(const TAlternatePick& pick)> PickAlternate;
    // The assistant and alternates lists' column texts for a contact.
    static QStringList AlternateRowTexts(const TCustomContactRepository& contact);
    // A contact shown as the assistant or an alternate went away: its rows leave both lists and a pending
    // deletion of its item is dropped (the server removed the item with the contact).
    void RemoveAlternateFromScreen(const QString& contactRef);
    // The alternate names of one property in the order they are sent.
    QStringList AlternateNames(const QString& propertyName) const;
    // Runs the alternates form before it is shown modally (tests drive it); unassigned: nothing.
    std::function<void(TAlternatesForm& form)> OnAlternatesShown;
    void SetActivePage(int32_t page);
    int32_t ActivePage() const;

    // A "Send Email" button hands its address to the mail client; unassigned: nothing.
    std::function<void(const QString& address)> SendEMail;
    // The caption of a field or number edit (by its name); nullptr when it has none.
    QLabel* LabelOf(const QString& fieldName) const;
    QGroupBox& AssistantSection() const { return *FAssistantBox; }
    QGroupBox& AlternatesSection() const { return *FAlternatesBox; }
    QGroupBox& RRGSection() const { return *FRRGSection; }
    // The form's pages and page list, scrolled when the form is fitted to a smaller screen.
    QScrollArea& ScrollArea() const { return *FScroll; }

    // A predefined field's typed text in the field's letter case; unassigned: the text as typed.
    std::function<QString(const QString& fieldName, const QString& text)> FormatPredefinedText;

    // The messages shown to the operator go through here (tests record them).
    std::function<void(const QString& text)> ShowMessage;
    // A question with Yes and No; true for Yes.
    std::function<bool(const QString& text, const QString& caption)> AskYesNo;

protected:
    bool event(QEvent* event) override;
    // Shown, the form is fitted again: the layout has taken the operator's font by then.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TFieldBinding;
    using TKeywordEntry = TWorkingKeyword;

    void BuildControls();
    void SetHelpJumps();
    // The captions of the rows and sections from the display columns (the operator may have renamed
    // them); the assistant and alternates lists take the operator's alternate-number columns.
    void SetupLabelNames();
    // The form fits the work area of its screen: larger, it takes the screen's size and scrolls.
    void FitToWorkArea();
    // The form takes the operator's font size.
    void SetupFont();
    QWidget* BuildDetailsPage();
    QWidget* BuildNumbersPage();
    QWidget* BuildAlternatesPage();
    QWidget* BuildCompanyPage();
    QWidget* BuildKeywordsPage();
    QWidget* BuildNotesPage();
    // alternates: the property of the field's alternate names, edited through a "..." button beside it.
    QLineEdit* AddField(class QFormLayout* layout, const QString& caption, const char* name,
                        const char* itemField, int32_t maxLength, int32_t page,
                        const char* alternates = nullptr);
    void AlternatesButtonClick(const QString& propertyName, QLineEdit* field, const QString& caption);
    // The Alternate Contacts page's buttons follow the lists' selections and the rights.
    void AlternatesListViewClick();
    void AlternateAddReplaceButtonClick(QTreeWidget* target, bool add);
    void AlternateDeleteButtonClick(QTreeWidget* list);
    void AltMoveBitBtnClick(bool up);
    // The alternates list's selected row moves to just before the row at the drop point (the end for none).
    void AlternatesListViewDragDrop(const QPoint& at);
    void MoveAlternateRow(int32_t from, int32_t to);
    // The stored item's reference of a row, its contact, and the property it is stored under.
    void AddAlternateRow(QTreeWidget* list, const QStringList& texts, const QString& itemRef,
                         const QString& contactRef, const QString& propertyName, int32_t sequence);
    // Sends one list of keyword-like items: the removed ones of the property as deletions (from the last),
    // then the entries numbered from 1 in their order.
    bool SendKeywordItems(const QString& contactRef, const QString& propertyName, TWorkingKeywords& removed,
                          const std::vector<TKeywordEntry*>& entries);
    QLineEdit* AddNumber(QFormLayout* layout, const QString& caption, const char* name, int32_t numberType);
    void ContactTypeChanged();
    void PositionNumberControls();
    void KeywordButtons();
    void KeywordAdd();
    void KeywordReplace();
    void KeywordDelete();
    // Blank, markup or a text another entry holds (except is the entry being replaced): told and true.
    bool KeywordTextRefused(const QString& text, const TKeywordEntry* except);
    void Changed(bool& flag);
    // A predefined field's drop list: Esc gives the field back its stored value, Enter without a chosen
    // value and leaving the field after typing put the typed text into the field's letter case.
    void WatchPredefinedField(QLineEdit& edit);
    TFieldBinding* PredefinedFieldOf(QObject* watched);
    bool PredefinedFieldKey(TFieldBinding& field, QKeyEvent& key);
    void FormatPredefinedField(TFieldBinding& field);

    bool ApplyChanges();
    // After a successful OK: the predefined fields' texts join their saved values.
    void StorePredefinedValues();
    bool UpdateContactItems(const QString& contactRef);
    // The resource repository group's item, when another group was chosen.
    bool UpdateRRG(const QString& contactRef);
    // Fills a region or group list from Choices: sorted by name, "None" first.
    void FillChoices(QComboBox* box, const QString& fieldName);
    bool UpdateKeywords(const QString& contactRef);
    bool UpdateAlternates(const QString& contactRef);
    bool UpdateNumbers(const QString& contactRef, bool isNew, bool forceExtension);
    bool UpdateInfo(const QString& contactRef, bool isNew);
    void CreateNewContact();
    void AddNewContactToDirectoryGroup(const QString& contactRef);
    QString GetBLFValue() const;
    bool FocusMarkup(QWidget* field, int32_t page, const QString& text, bool focus);
    void ShowDangerousInputMessage(const QString& offending);
    TContactProperty* FindProperty(const QString& fieldName) const;

    QScrollArea* FScroll = nullptr;
    QWidget* FBody = nullptr;
    QGroupBox* FAssistantBox = nullptr;
    QGroupBox* FAlternatesBox = nullptr;
    QGroupBox* FRRGSection = nullptr;
    // The number edits' captions, by number type.
    std::vector<std::pair<QLabel*, int32_t>> FNumberLabels;
    // The three "Send Email" buttons and their address fields.
    std::vector<std::pair<QPushButton*, QLineEdit*>> FSendEMail;
    QListWidget* FPageList = nullptr;
    QLabel* FSelectedDetailsLabel = nullptr;
    QStackedWidget* FPages = nullptr;
    QLabel* FSharedPDGNoteLabel = nullptr;
    QComboBox* FContactTypeBox = nullptr;
    QComboBox* FRegionBox = nullptr;
    QComboBox* FRRGBox = nullptr;
    QWidget* FExtensionBlock = nullptr;
    QLineEdit* FExtensionEdit = nullptr;
    QLineEdit* FDeviceNameEdit = nullptr;
    QCheckBox* FDisableBLF = nullptr;
    QCheckBox* FUseDeviceName = nullptr;
    QPushButton* FUseNumber = nullptr;
    // The characters of a number, for the number fields while the site keeps numbers numeric.
    class QValidator* FNumberValidator = nullptr;
    QTreeWidget* FAssistantList = nullptr;
    QTreeWidget* FAlternatesList = nullptr;
    QPushButton* FAssistantAdd = nullptr;
    QPushButton* FAssistantReplace = nullptr;
    QPushButton* FAssistantDelete = nullptr;
    QPushButton* FAlternateAdd = nullptr;
    QPushButton* FAlternateReplace = nullptr;
    QPushButton* FAlternateDelete = nullptr;
    QPushButton* FMoveUp = nullptr;
    QPushButton* FMoveDown = nullptr;
    QListWidget* FKeywords = nullptr;
    QLineEdit* FKeywordEdit = nullptr;
    QPushButton* FKeywordAdd = nullptr;
    QPushButton* FKeywordReplace = nullptr;
    QPushButton* FKeywordDelete = nullptr;
    QComboBox* FIconColour = nullptr;
    QPlainTextEdit* FInfoMemo = nullptr;
    QPlainTextEdit* FAbsentMemo = nullptr;
    QPushButton* FOKButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    QPushButton* FDeleteButton = nullptr;

    std::vector<TFieldBinding> FFields;
    std::vector<std::pair<QLineEdit*, int32_t>> FNumbers;
    QLineEdit* FLastNumberEdit = nullptr;
    TWorkingKeywords FKeywordEntries;
    TWorkingKeywords FRemovedKeywords;
    // The alternate first names, last names and departments (each entry names its property), and the
    // stored ones the operator removed.
    TWorkingKeywords FAlternateNames;
    TWorkingKeywords FRemovedAlternateNames;
    // Stored assistant and alternate rows the operator removed, to be deleted on OK.
    struct TRemovedAlternate {
        QString ItemRef;
        QString StoredRef; // the contact the server holds for the item
        int32_t StoredSequence = 0;
        QString PropertyName;
    };
    std::vector<TRemovedAlternate> FRemovedAlternates;

    TCustomContactRepository* FContact = nullptr; // not owned
    QString FContactRef;
    // The stored region and group items: reference and value (empty when the contact has none).
    QString FRegionItemRef, FRegionStored;
    bool FRegionReadOnly = false;
    QString FRRGItemRef, FRRGStored;
    QString FInformationRef;
    QString FStoredColourName;
    int32_t FContactType = 1;
    bool FIsNewContact = true;
    bool FAmendAllowed = false, FDeleteAllowed = false, FAddAllowed = false;
    bool FItemsChanged = false, FNumbersChanged = false, FRRGChanged = false, FNotesChanged = false;
    bool FModified = false;
    bool FSaving = false;
    bool FSettingUp = false;
    bool FCreationPending = false;
    // The predefined field typed into since it took the focus (nullptr: none).
    QLineEdit* FPredefinedTyped = nullptr;
    bool FIsGroupTab = false;
    QString FGroupRef;
    QString FChosenNumber;
    QString FNewContactRef;
};

// The form while it exists: the server's replies reach it here (nullptr when none).
extern TUpdateContactForm* G_UpdateContactForm;
