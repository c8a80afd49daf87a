#pragma once
// The message table: the user-visible texts that code builds (messages, questions, captions set at run
// time, column names, error reasons), one global text per key, filled in the active language.
// The keys and English texts are data: core/data/StringConstants.sib; the globals are generated from it.

#include "core/StringConstantsKeys.h" // generated: extern QString strABOUT; ... one per key
#include "platform/Translation.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <span>

// Never translated; they hold these values from program start.
extern const QString strHOLD_MY_ACTIVE_CALL;
extern const QString strPARK_MY_ACTIVE_CALL;
extern const QString strCALL_THIS_NUMBER_QUESTION;
extern const QString strNUMBER_ACTION_QUESTION;
extern const QString strADD_NUMBER_TO_CONFERENCE_QUESTION;
extern const QString strADD_TO_CONFERENCE;
extern const QString strWHAT_TO_DO_QUESTION;

// A key of the table and the global it fills.
struct TStringConstantBinding {
    const char* Key;
    QString* Text;
};

// The hidden form that carries the message table. It fills every global when it is created and again
// whenever the active language changes; the globals keep their values after it is freed.
class TStringConstantsForm {
public:
    // FormCreate: the translation component joins the dispatcher (none: language 1) and fills the globals.
    explicit TStringConstantsForm(platform::TLanguageDispatcher* dispatcher);
    ~TStringConstantsForm();
    TStringConstantsForm(const TStringConstantsForm&) = delete;
    TStringConstantsForm& operator=(const TStringConstantsForm&) = delete;

    platform::TTranslator& siLang1() { return FsiLang1; }

    // Sets every global to its key's text in the active language, then pads strDUE_TO_REASON.
    void UpdateStrings();

    // The 21 languages of every translation component of the console, index 1 first.
    static const QStringList& LanguageNames();
    // Every key with its global, in table order.
    static std::span<const TStringConstantBinding> Bindings();
    // The built-in table (English only; other languages fall back to it).
    static const platform::TTranslationData& BuiltInTable();

private:
    void siLang1ChangeLanguage(platform::TTranslator* sender);
    void PadReasonText();

    platform::TTranslator FsiLang1;
};

// The console's one instance, created and freed by the main window; nullptr while none exists.
extern TStringConstantsForm* StringConstantsForm;

// The translations file beside the program: <program folder>/Translations/<program name>.sib.
QString GetTranslationsFileName(const QString& programFilePath);

// Looks the configured language up in the dispatcher's names ignoring case, else "English", and makes the
// one found active. Returns its index (1-based), or 0 when neither is listed and the language stays.
int SelectConfiguredLanguage(platform::TLanguageDispatcher& dispatcher, const QString& defaultLanguage);

// The message table's share of the main window's creation: loads the translations file when it exists,
// creates the form (filling the globals in the dispatcher's language) and sets it as StringConstantsForm,
// then selects the configured language. Nothing is reported when the file or the language is missing.
std::unique_ptr<TStringConstantsForm> CreateMessageTable(platform::TLanguageDispatcher& dispatcher,
                                                         const QString& translationsFile,
                                                         const QString& defaultLanguage);
