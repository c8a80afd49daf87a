/*
 * Reads and writes delimiter-separated translation text and serves its texts to forms in the
 * active language. Parse sorts the lines into one table per form, and ToText writes the same
 * layout back. A TLanguageDispatcher and its TTranslators point at each other without owning: the
 * dispatcher pushes a loaded file and language changes to the linked translators, while one linked
 * later pulls that state in SetLangDispatcher. Either side may be destroyed first, as each
 * destructor removes the other's pointer to it.
 */
#include "platform/Translation.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace platform {

namespace {

const QChar kDelimiter(u'\x01');
const QString kLanguagesRow = QStringLiteral("Languages");

// A row's name and texts. The row ends in a delimiter, so the piece after the last one is dropped.
bool SplitRow(const QString& line, QString& name, QStringList& texts) {
    // Position 0 means an empty name and -1 no delimiter; neither is a row. Writing the delimiter
    // as "|", "Ok|Yes|Oui|" gives the name Ok and the pieces Yes, Oui and an empty one, which is
    // dropped below.
    const qsizetype first = line.indexOf(kDelimiter);
    if (first <= 0) return false;
    name = line.left(first);
    texts = line.mid(first + 1).split(kDelimiter);
    // The size check keeps the lone empty piece of "Ok|", so a row that was split has at least one
    // text.
    if (texts.size() > 1 && texts.last().isEmpty()) texts.removeLast();
    return true;
}

QString JoinRow(const QString& name, const QStringList& texts) {
    QString line = name;
    for (const QString& t : texts)
        line += kDelimiter + t;
    return line + kDelimiter;
}

} // namespace

// Parse and ToText both go by this list. A section line missing from it would be skipped, and its
// rows would join the section opened before it.
const QStringList& TranslationSections() {
    static const QStringList sections = {
        QStringLiteral("stCaptions_Unicode"),      QStringLiteral("stHints_Unicode"),
        QStringLiteral("stDisplayLabels_Unicode"), QStringLiteral("stFonts_Unicode"),
        QStringLiteral("stMultiLines_Unicode"),    QStringLiteral("stStrings_Unicode"),
        QStringLiteral("stOtherStrings_Unicode"),  QStringLiteral("stCollections_Unicode"),
        QStringLiteral("stCharSets_Unicode")};
    return sections;
}

// ---- TTranslationData ----

bool TTranslationData::HasRow(const QString& section, const QString& name) const {
    const auto s = FSections.constFind(section);
    return s != FSections.cend() && s->contains(name);
}

QStringList TTranslationData::Row(const QString& section, const QString& name) const {
    const auto s = FSections.constFind(section);
    if (s == FSections.cend()) return {};
    return s->value(name);
}

void TTranslationData::SetRow(const QString& section, const QString& name, const QStringList& texts) {
    auto& rows = FSections[section];
    // Tested before the insert, so a replaced row keeps its first place in the order and is listed
    // once.
    if (!rows.contains(name)) FOrder[section].append(name);
    rows.insert(name, texts);
}

QStringList TTranslationData::RowNames(const QString& section) const {
    return FOrder.value(section);
}

// ---- TTranslationFile ----

TTranslationFile TTranslationFile::Parse(const QString& text) {
    TTranslationFile file;
    TTranslationData* form = nullptr;
    QString section;
    const QStringList& sections = TranslationSections();
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty()) continue;
        if (line.startsWith(u'[') && line.endsWith(u']') && !line.contains(kDelimiter)) {
            // The pointer stays good until the next form header, as nothing else inserts into
            // Forms. A repeated header adds to that form's earlier data.
            form = &file.Forms[line.mid(1, line.size() - 2).toString()];
            // Without this, rows ahead of the new form's first section would land in the section
            // left open by the previous form.
            section.clear();
            continue;
        }
        const QString l = line.toString();
        if (sections.contains(l)) {
            section = l;
            continue;
        }
        QString name;
        QStringList texts;
        if (!SplitRow(l, name, texts)) continue;
        // The name is special only ahead of the first form header; inside a form it is an ordinary
        // row.
        if (!form && name == kLanguagesRow) {
            file.LanguageNames = texts;
            continue;
        }
        // A duplicate row replaces the earlier one.
        if (form && !section.isEmpty()) form->SetRow(section, name, texts);
    }
    return file;
}

TTranslationFile TTranslationFile::FromBytes(const QByteArray& bytes) {
    const auto encoding = QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8);
    QStringDecoder decode(encoding,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decode(bytes);
    // The decoder was told to keep the byte-order mark. Left in place, it would hide a form header
    // on the first line, which would no longer start with "[".
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return Parse(text);
}

QString TTranslationFile::ToText() const {
    QString out;
    if (!LanguageNames.isEmpty()) out += JoinRow(kLanguagesRow, LanguageNames) + QStringLiteral("\r\n");
    QStringList names = Forms.keys();
    // QHash gives its keys in no fixed order; sorting makes the output repeatable.
    names.sort();
    for (const QString& formName : names) {
        const TTranslationData& data = Forms[formName];
        out += QLatin1Char('[') + formName + QStringLiteral("]\r\n");
        for (const QString& section : TranslationSections()) {
            out += section + QStringLiteral("\r\n");
            for (const QString& row : data.RowNames(section))
                out += JoinRow(row, data.Row(section, row)) + QStringLiteral("\r\n");
        }
    }
    return out;
}

// ---- TTranslator ----

TTranslator::TTranslator(QString formClassName, const QStringList& languageNames, TTranslationData builtIn)
    : FFormClassName(std::move(formClassName)), FLanguageNames(languageNames), FData(std::move(builtIn)) {}

TTranslator::~TTranslator() {
    SetLangDispatcher(nullptr);
}

void TTranslator::SetLangDispatcher(TLanguageDispatcher* dispatcher) {
    if (dispatcher == FDispatcher) return;
    if (FDispatcher) FDispatcher->Unlink(this);
    FDispatcher = dispatcher;
    if (!FDispatcher) return;
    FDispatcher->Link(this);
    // The file comes first because AdoptFile may set the language names too, and the dispatcher's
    // list must win. Linking does not raise OnChangeLanguage.
    if (FDispatcher->FFileLoaded) AdoptFile(FDispatcher->FFile);
    FLanguageNames = FDispatcher->LangNames();
    FActiveLanguage = FDispatcher->ActiveLanguage();
}

void TTranslator::AdoptFile(const TTranslationFile& file) {
    const auto form = file.Forms.constFind(FFormClassName);
    // Replaces the form's whole table without merging, so a built-in row that the file lacks is
    // gone afterwards.
    if (form != file.Forms.cend()) FData = *form;
    if (!file.LanguageNames.isEmpty()) FLanguageNames = file.LanguageNames;
}

void TTranslator::ChangeLanguage(int language) {
    FActiveLanguage = language;
    if (OnChangeLanguage) OnChangeLanguage(this);
}

QString TTranslator::GetText(const QString& key) const {
    return GetText(kStringsSection, key);
}

QString TTranslator::GetText(const QString& section, const QString& name) const {
    if (!FData.HasRow(section, name)) return QString();
    const QStringList texts = FData.Row(section, name);
    // Languages count from 1, texts from 0. With the texts Yes and Oui, language 2 gives index 1
    // and Oui; language 3 gives index 2, past the end, and falls back to Yes.
    const int index = FActiveLanguage - 1;
    if (index >= 0 && index < texts.size() && !texts[index].isEmpty()) return texts[index];
    return texts.isEmpty() ? QString() : texts.first();
}

// ---- TLanguageDispatcher ----

TLanguageDispatcher::TLanguageDispatcher(QStringList languageNames) : FLangNames(std::move(languageNames)) {}

// Clears the pointers directly, since SetLangDispatcher(nullptr) would call Unlink and erase from
// the list being walked.
TLanguageDispatcher::~TLanguageDispatcher() {
    for (TTranslator* c : FComponents)
        c->FDispatcher = nullptr;
}

void TLanguageDispatcher::Link(TTranslator* component) {
    if (std::find(FComponents.begin(), FComponents.end(), component) == FComponents.end())
        FComponents.push_back(component);
}

void TLanguageDispatcher::Unlink(TTranslator* component) {
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), component), FComponents.end());
}

void TLanguageDispatcher::SetActiveLanguage(int language) {
    if (language == FActiveLanguage || language < 1 || language > NumOfLanguages()) return;
    FActiveLanguage = language;
    // A handler may create or free forms, so walk a copy and skip components that left meanwhile.
    const std::vector<TTranslator*> components = FComponents;
    for (TTranslator* c : components) {
        if (std::find(FComponents.begin(), FComponents.end(), c) == FComponents.end()) continue;
        c->ChangeLanguage(language);
    }
}

bool TLanguageDispatcher::LoadAllFromFile() {
    QFile f(FFileName);
    if (FFileName.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
    FFile = TTranslationFile::FromBytes(f.readAll());
    FFileLoaded = true;
    for (TTranslator* c : FComponents)
        c->AdoptFile(FFile);
    if (!FComponents.empty())
        FLangNames = FComponents.front()->LanguageNames();
    else if (!FFile.LanguageNames.isEmpty())
        FLangNames = FFile.LanguageNames;
    // The new list may be shorter: with language 3 active and two names loaded, the active
    // language becomes 1. The translators are then set directly, without raising OnChangeLanguage.
    if (FActiveLanguage > NumOfLanguages()) FActiveLanguage = 1;
    for (TTranslator* c : FComponents)
        c->FActiveLanguage = FActiveLanguage;
    return true;
}

} // namespace platform
