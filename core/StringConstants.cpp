/*
 * Fills one global text per key from the translation component, and again on each language change.
 * The binding table leads from a key to its global, so readers simply use the global. Start-up
 * goes through CreateMessageTable in a fixed order: translations file, form, then configured
 * language. The built-in English table is parsed once and shared by later forms.
 */
#include "core/StringConstants.h"

#include <QFileInfo>

namespace stringconstants_detail {
// Defined in the generated StringConstantsKeys.cpp.
extern const TStringConstantBinding Bindings[kStringConstantCount];
extern const unsigned char BuiltInData[];
extern const int BuiltInDataSize;
} // namespace stringconstants_detail

const QString strHOLD_MY_ACTIVE_CALL = QStringLiteral("Hold my active call");
const QString strPARK_MY_ACTIVE_CALL = QStringLiteral("Park my active call");
const QString strCALL_THIS_NUMBER_QUESTION = QStringLiteral("Would you like to call this number?");
const QString strNUMBER_ACTION_QUESTION = QStringLiteral("What would you like to do with this number?");
const QString strADD_NUMBER_TO_CONFERENCE_QUESTION =
    QStringLiteral("Would you like to add this number to the conference?");
const QString strADD_TO_CONFERENCE = QStringLiteral("Add To Conference");
const QString strWHAT_TO_DO_QUESTION = QStringLiteral("What would you like to do?");

TStringConstantsForm* StringConstantsForm = nullptr;

namespace {
// Names the form to the translation component and finds its texts in the built-in data, so both
// must use the same name.
const QString kFormClassName = QStringLiteral("TStringConstantsForm");
const QString kCR = QStringLiteral("\r");
} // namespace

const QStringList& TStringConstantsForm::LanguageNames() {
    // Position decides the language index, counted from 1: English is 1, French 2, Chinese
    // Simplified 14. A name inserted in the middle would shift the indexes after it.
    static const QStringList names = {QStringLiteral("English"),
                                      QStringLiteral("French"),
                                      QStringLiteral("German"),
                                      QStringLiteral("Spanish"),
                                      QStringLiteral("Portuguese"),
                                      QStringLiteral("Italian"),
                                      QStringLiteral("Danish"),
                                      QStringLiteral("Finnish"),
                                      QStringLiteral("Dutch"),
                                      QStringLiteral("Norwegian"),
                                      QStringLiteral("Swedish"),
                                      QStringLiteral("Russian"),
                                      QStringLiteral("Arabic"),
                                      QStringLiteral("Chinese Simplified"),
                                      QStringLiteral("Chinese Traditional"),
                                      QStringLiteral("T. Chinese (HK)"),
                                      QStringLiteral("Japanese"),
                                      QStringLiteral("Korean"),
                                      QStringLiteral("Hebrew"),
                                      QStringLiteral("Turkish"),
                                      QStringLiteral("Catalan")};
    return names;
}

std::span<const TStringConstantBinding> TStringConstantsForm::Bindings() {
    return {stringconstants_detail::Bindings, static_cast<size_t>(kStringConstantCount)};
}

const platform::TTranslationData& TStringConstantsForm::BuiltInTable() {
    static const platform::TTranslationData table = [] {
        // fromRawData wraps the array without copying it, which works because the array lives as
        // long as the program.
        const QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char*>(stringconstants_detail::BuiltInData),
                                    stringconstants_detail::BuiltInDataSize);
        return platform::TTranslationFile::FromBytes(bytes).Forms.value(kFormClassName);
    }();
    return table;
}

TStringConstantsForm::TStringConstantsForm(platform::TLanguageDispatcher* dispatcher)
    : FsiLang1(kFormClassName, LanguageNames(), BuiltInTable()) {
    // Set before the dispatcher is joined, so a change reported while joining already finds its
    // handler.
    FsiLang1.OnChangeLanguage = [this](platform::TTranslator* sender) { siLang1ChangeLanguage(sender); };
    FsiLang1.SetLangDispatcher(dispatcher);
    // FormCreate
    UpdateStrings();
}

TStringConstantsForm::~TStringConstantsForm() {
    // Another instance may have taken the global since; its pointer is then left alone.
    if (StringConstantsForm == this) StringConstantsForm = nullptr;
}

void TStringConstantsForm::UpdateStrings() {
    for (const TStringConstantBinding& b : Bindings())
        *b.Text = FsiLang1.GetText(QLatin1String(b.Key));
    PadReasonText();
}

void TStringConstantsForm::siLang1ChangeLanguage(platform::TTranslator*) {
    UpdateStrings();
}

// Works in place, so it must run just once after each refill: "Reason" becomes CR CR "Reason" CR,
// and a second run would add three more.
void TStringConstantsForm::PadReasonText() {
    strDUE_TO_REASON = kCR + kCR + strDUE_TO_REASON + kCR;
}

QString GetTranslationsFileName(const QString& programFilePath) {
    const QFileInfo program(programFilePath);
    // The program's name with its extension replaced, as "Console.exe" became "Console.sib".
    QString name = program.fileName();
    // Only the last extension goes: "a.b.exe" gives "a.b". A name with no dot (-1) or with its
    // only dot in front (0) is kept whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) name.truncate(dot);
    return program.absolutePath() + QStringLiteral("/Translations/") + name + QStringLiteral(".sib");
}

int SelectConfiguredLanguage(platform::TLanguageDispatcher& dispatcher, const QString& defaultLanguage) {
    const QStringList& names = dispatcher.LangNames();
    // p is both result and stop flag: a match ends its loop, and a match on the configured name
    // keeps the English loop from starting. In LanguageNames' order, "french" gives p = 1 and the
    // result 2.
    qsizetype p = -1;
    for (qsizetype i = 0; p < 0 && i < names.size(); ++i)
        if (names[i].compare(defaultLanguage, Qt::CaseInsensitive) == 0) p = i;
    for (qsizetype i = 0; p < 0 && i < names.size(); ++i)
        if (names[i].compare(QLatin1String("English"), Qt::CaseInsensitive) == 0) p = i;
    if (p < 0) return 0;
    dispatcher.SetActiveLanguage(static_cast<int>(p) + 1);
    return static_cast<int>(p) + 1;
}

std::unique_ptr<TStringConstantsForm> CreateMessageTable(platform::TLanguageDispatcher& dispatcher,
                                                         const QString& translationsFile,
                                                         const QString& defaultLanguage) {
    // Loaded before the form exists, so the constructor's first fill can use the file's texts.
    if (!translationsFile.isEmpty() && QFileInfo::exists(translationsFile)) {
        dispatcher.SetFileName(translationsFile);
        dispatcher.LoadAllFromFile();
    }
    auto form = std::make_unique<TStringConstantsForm>(&dispatcher);
    // Set before the language is selected, so code reacting to the change finds the form. The
    // global does not own it: the caller must keep the returned pointer.
    StringConstantsForm = form.get();
    SelectConfiguredLanguage(dispatcher, defaultLanguage);
    return form;
}
