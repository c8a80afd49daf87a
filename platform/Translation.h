#pragma once
// Stand-in for the forms' translation components and their shared language dispatcher.
//
// Translation data format (built-in tables and the external translations file alike): text lines ending in
// CR LF (a bare LF is accepted), UTF-8 unless a byte-order mark says UTF-16.
//   Languages<SOH>name 1<SOH>...<SOH>name n<SOH>   language names; optional, only in a translations file
//   [FormClassName]                                   opens the data of one form
//   stStrings_Unicode                                 a section name opens a section (see
//   TranslationSections) rowName<SOH>text 1<SOH>...<SOH>text n<SOH>        a row of the section: one text per
//   language
// SOH is the character with code 1. Texts are taken exactly as they stand, blanks included; an empty text
// means the row has no translation for that language. Lines before the first section of a form, and
// lines that are neither a section nor a row, are ignored.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace platform {

// The section names, in the order they are written.
const QStringList& TranslationSections();
inline const QString kStringsSection = QStringLiteral("stStrings_Unicode");

// The translation data of one form: section -> row name -> texts by language (0-based).
class TTranslationData {
public:
    bool IsEmpty() const { return FSections.isEmpty(); }
    bool HasRow(const QString& section, const QString& name) const;
    // The row's texts; empty when there is no such row.
    QStringList Row(const QString& section, const QString& name) const;
    void SetRow(const QString& section, const QString& name, const QStringList& texts);
    QStringList RowNames(const QString& section) const;

private:
    QHash<QString, QHash<QString, QStringList>> FSections;
    QHash<QString, QStringList> FOrder; // row names per section, in file order
};

// A parsed translations file (or built-in table): language names and the data of each form.
struct TTranslationFile {
    QStringList LanguageNames; // empty when the file names none
    QHash<QString, TTranslationData> Forms;

    // Parses text in the format above.
    static TTranslationFile Parse(const QString& text);
    // Decodes bytes (UTF-8, or UTF-16 with a byte-order mark) and parses them.
    static TTranslationFile FromBytes(const QByteArray& bytes);
    QString ToText() const;
};

class TLanguageDispatcher;

// The translation component of one form. It is linked to the dispatcher when its form is created and
// follows the dispatcher's active language from then on.
class TTranslator {
public:
    // The form's class name finds its data in a translations file; builtIn is the form's own table.
    TTranslator(QString formClassName, const QStringList& languageNames, TTranslationData builtIn);
    ~TTranslator();
    TTranslator(const TTranslator&) = delete;
    TTranslator& operator=(const TTranslator&) = delete;

    const QString& FormClassName() const { return FFormClassName; }
    const QStringList& LanguageNames() const { return FLanguageNames; }
    int NumOfLanguages() const { return static_cast<int>(FLanguageNames.size()); }
    // 1-based; language 1 is the default and fallback language.
    int ActiveLanguage() const { return FActiveLanguage; }
    const TTranslationData& Data() const { return FData; }

    TLanguageDispatcher* LangDispatcher() const { return FDispatcher; }
    // Joins the dispatcher: takes its language names, its active language and, when it has loaded a
    // translations file holding this form, that data. Nullptr leaves the current dispatcher.
    void SetLangDispatcher(TLanguageDispatcher* dispatcher);

    // The text of a row of the strings section in the active language; the text of language 1 when that
    // one is empty; empty when there is no such row.
    QString GetText(const QString& key) const;
    QString GetText(const QString& section, const QString& name) const;

    // Raised after the active language changed and the form was retranslated.
    std::function<void(TTranslator* sender)> OnChangeLanguage;

private:
    friend class TLanguageDispatcher;
    void ChangeLanguage(int language);
    void AdoptFile(const TTranslationFile& file);

    QString FFormClassName;
    QStringList FLanguageNames;
    TTranslationData FData;
    int FActiveLanguage = 1;
    TLanguageDispatcher* FDispatcher = nullptr;
};

// Holds the language names and the active language shared by every linked translation component.
class TLanguageDispatcher {
public:
    explicit TLanguageDispatcher(QStringList languageNames);
    ~TLanguageDispatcher();
    TLanguageDispatcher(const TLanguageDispatcher&) = delete;
    TLanguageDispatcher& operator=(const TLanguageDispatcher&) = delete;

    const QStringList& LangNames() const { return FLangNames; }
    int NumOfLanguages() const { return static_cast<int>(FLangNames.size()); }
    int ActiveLanguage() const { return FActiveLanguage; }
    // A new index (1..NumOfLanguages) retranslates every linked component and raises its language-changed
    // event; the current index or one out of range does nothing.
    void SetActiveLanguage(int language);

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }
    // Loads the translations file named by FileName: every linked component replaces its data by the
    // file's data for its form (a form the file lacks keeps its own), components linked later take theirs
    // from the same file, and the file's language names become the dispatcher's. False when the file
    // cannot be read; nothing changes then.
    bool LoadAllFromFile();
    // The loaded translations file; empty before LoadAllFromFile.
    const TTranslationFile& LoadedFile() const { return FFile; }

    const std::vector<TTranslator*>& Components() const { return FComponents; }

private:
    friend class TTranslator;
    void Link(TTranslator* component);
    void Unlink(TTranslator* component);

    QStringList FLangNames;
    int FActiveLanguage = 1;
    QString FFileName;
    TTranslationFile FFile;
    bool FFileLoaded = false;
    std::vector<TTranslator*> FComponents;
};

} // namespace platform
