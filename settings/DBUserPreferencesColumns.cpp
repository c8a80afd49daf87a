// The preference store's colour lists and column sets: custom colours, the alternate-number columns,
// field headers, predefined content fields and the column widths of the held-calls and speed-dial views.

#include "settings/DBUserPreferences.h"

#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "settings/DBUserPreferencesParts.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"
#include "settings/SessionEnvironment.h"

#include <algorithm>

using dbuserprefs::HasName;
using dbuserprefs::SplitCommaText;
using dbuserprefs::Trace;

using namespace userprefsdefaults;

// Colours

void TDBUserPreferences::SetCustomColours(const QString& commaText) {
    QString text = commaText;
    QStringList pairs = SplitCommaText(text);
    QString missing;
    // Checks the sixteen names ColorA to ColorP, so the list holds an entry for each of them
    // whatever the caller passed. Given only a ColorB pair, the loop adds the other fifteen.
    for (char letter = 'A'; letter <= 'P'; ++letter) {
        const QString name = QStringLiteral("Color") + QLatin1Char(letter);
        if (!HasName(pairs, name)) missing += name + QStringLiteral("=0000000,");
    }
    // Each filler pair ends in a comma, so the caller's text can follow directly. The sort then
    // puts the fillers and the given pairs into one order by name.
    CustomColours = SplitCommaText(missing + text);
    CustomColours.sort();
}

// Writes the list into the given document as one comma-separated text. It leaves Modified alone,
// unlike the Update methods below that compare the element before and after.
void TDBUserPreferences::UpdateCustomColoursSettings(TXMLUserPreferencesType* root) {
    QString text;
    for (const QString& pair : CustomColours) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        // Skips an entry with no equals sign or with nothing before it, as it names no colour.
        if (equals <= 0) continue;
        const QString value = pair.mid(equals + 1);
        if (value.isEmpty() || value == QLatin1String("0") || value == QLatin1String("000000")) continue;
        text += pair + QLatin1Char(',');
    }
    // Drops the comma after the last pair. When no pair was kept the text is empty, and chop
    // leaves it so.
    text.chop(1);
    root->CustomColours()->SetPairsText(text);
}

// Column sets

void TDBUserPreferences::LoadAlternateNumbersFromXML(TXMLUserPreferencesType* root) {
    try {
        TXMLFieldsListType* order = root->AlternateNumbers()->NumbersOrder();
        QList<TDisplayColumn*> named;
        // Names that match no number column are dropped. Without the column list nothing is found,
        // so the count check below falls back to the defaults.
        if (G_NumberColumns)
            for (int i = 0; i < order->Count(); ++i)
                if (TDisplayColumn* column = G_NumberColumns->FindColumn(order->Field(i))) named << column;
        AlternateNumbersOrder->BeginUpdate();
        AlternateNumbersOrder->Clear();
        for (TDisplayColumn* column : named)
            AlternateNumbersOrder->Add(column);
        AlternateNumbersOrder->EndUpdate();
        // The order is accepted only with exactly nine columns. If one of nine stored names is
        // unknown, eight remain and the whole order is replaced by the default one, not topped up.
        if (AlternateNumbersOrder->Count() != 9) {
            Trace(QStringLiteral("LoadAlternateNumbersFromXML"),
                  QStringLiteral("ERROR: Incorrect number of AlternateNumbers found. Using default values."));
            FillDefaultAlternateNumbersOrder();
        }
        IPreferenceColumns& services = GP_Service<IPreferenceColumns>();
        TXMLMultiLineColumnsType* columns = root->AlternateNumbers()->Columns();
        AlternateNumbersColumns->BeginUpdate();
        // The operator's own columns must be read first, because the available set is then derived
        // from them.
        services.ReadXMLDisplayColumns(columns, *AlternateNumbersColumns, 1);
        services.CopyAvailableDisplayColumns(*AvailableAlternateColumns, *AlternateNumbersColumns);
        AlternateNumbersColumns->EndUpdate();
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.LoadAlternateNumbersFromXML"));
    }
}

// Spreads the second-line columns over the entries of the first line, giving one to every second
// text column. Entries are matched to columns by position, so the element must already list the
// first line in order. In classic style the entries are left as they are.
void TDBUserPreferences::SetupLine2Columns(TMultiLineDisplayColumnList& columns,
                                           TXMLMultiLineColumnsType* element) {
    if (ViewClassicStyle) return;
    const TCustomDisplayColumnList& first = columns.FirstLine();
    const TCustomDisplayColumnList& second = columns.SecondLine();
    // Starting at 2 lets the first text column take a caption at once. With a first line of image,
    // A, B, C, D and a second line of X, Y, the image gets none, A gets X, B none, C gets Y and D
    // none.
    int counter = 2;
    int next = 0;
    for (int i = 0; i < first.Count() && i < element->Count(); ++i) {
        const bool image = dynamic_cast<const TBmpDisplayColumn*>(first.Columns(i)) != nullptr;
        TXMLMultiLineColumnType* entry = element->Items(i);
        if (next < second.Count() && counter == 2 && !(image && i == 0)) {
            entry->SetLine2Column(second.Columns(next++)->Caption);
            counter = 0;
        } else {
            entry->SetLine2Column(QString());
        }
        // Images do not count towards the gap between two captions. Second-line columns still left
        // when the first line ends are not written.
        if (!image) ++counter;
    }
}

const TMultiLineDisplayColumnList* TDBUserPreferences::ShownAlternateColumns() const {
    // An empty first line counts as not worked out yet. The store keeps ownership of whichever
    // list is returned.
    if (AvailableAlternateColumns && AvailableAlternateColumns->FirstLine().Count() > 0)
        return AvailableAlternateColumns.get();
    return AlternateNumbersColumns.get();
}

// Rebuilds the element from the columns in memory and compares its XML, so saving the same columns
// again does not mark the store modified.
void TDBUserPreferences::UpdateAlternateNumbersSettings() {
    try {
        TXMLMultiLineColumnsType* element = XMLPreferences->Root()->AlternateNumbers()->Columns();
        const QString before = element->XML();
        element->Clear();
        const TCustomDisplayColumnList& first = AlternateNumbersColumns->FirstLine();
        for (int i = 0; i < first.Count(); ++i) {
            TXMLMultiLineColumnType* entry = element->Add();
            entry->SetName(first.Columns(i)->Caption);
            entry->SetSize(first.Columns(i)->AlternateWidth);
        }
        // Must run after the entries exist and before the comparison, so that a change in the
        // second line alone is noticed too.
        SetupLine2Columns(*AlternateNumbersColumns, element);
        if (element->XML() != before) Modified = true;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.UpdateAlternateNumbersSettings"));
    }
}

// Sets the heading of every field and number column, including those without a translation, so no
// heading from an earlier load remains. A blank translation also falls back to the caption.
void TDBUserPreferences::LoadFieldHeadersFromXML(TXMLUserPreferencesType* root) {
    TXMLMappingListType* translations = root->FieldHeaders()->Translations();
    for (TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns}) {
        if (!list) continue;
        for (int i = 0; i < list->Count(); ++i) {
            TDisplayColumn* column = list->Columns(i);
            TXMLMappingType* mapping = translations->Find(column->Caption);
            const QString to = mapping ? mapping->To() : QString();
            column->DisplayCaption = to.trimmed().isEmpty() ? column->Caption : to;
        }
    }
}

void TDBUserPreferences::UpdateFieldHeadersSettings() {
    try {
        TXMLMappingListType* translations = XMLPreferences->Root()->FieldHeaders()->Translations();
        const QString before = translations->XML();
        translations->Clear();
        for (TDisplayColumnList* list : {G_FieldColumns, G_NumberColumns}) {
            if (!list) continue;
            for (int i = 0; i < list->Count(); ++i) {
                const TDisplayColumn* column = list->Columns(i);
                // Only headings that differ from the caption are stored; loading gives a column
                // without a mapping its caption back.
                if (column->DisplayCaption == column->Caption) continue;
                TXMLMappingType* mapping = translations->Add();
                mapping->SetFrom(column->Caption);
                mapping->SetTo(column->DisplayCaption);
            }
        }
        // Modified is only ever raised here, so changes still waiting from elsewhere are kept.
        if (translations->XML() != before) Modified = true;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.UpdateFieldHeadersSettings"));
    }
}

void TDBUserPreferences::LoadPreDefinedContentFieldsFromXML(TXMLUserPreferencesType* root) {
    TXMLFieldsType* fields = root->PreDefinedContentFields();
    PreDefinedContentFields->BeginUpdate();
    PreDefinedContentFields->Clear();
    for (int i = 0; i < fields->Count(); ++i) {
        const QString name = fields->Items(i)->Name();
        // Empty or unknown names are left out, and without the field columns the list ends up
        // empty. The rest keep the document's order.
        if (name.isEmpty() || !G_FieldColumns) continue;
        if (TDisplayColumn* column = G_FieldColumns->FindColumn(name)) PreDefinedContentFields->Add(column);
    }
    PreDefinedContentFields->EndUpdate();
}

void TDBUserPreferences::UpdateColumnWidths(bool speedDialView, const QList<int32_t>& widths) {
    try {
        TXMLUserPreferencesType* root = XMLPreferences->Root();
        TXMLColumnPropertiesListType* element = speedDialView ? root->SpeedDialCols() : root->HeldCallsCols();
        const QString before = element->XML();
        element->Clear();
        // Column 0 is written as well, since ApplyColumnWidths compares the number of entries with
        // the view's columns. Widths 20, 150, 80 become COL_0, COL_1 and COL_2.
        for (qsizetype i = 0; i < widths.size(); ++i) {
            TXMLColumnPropertiesType* entry = element->Add();
            entry->SetName(QStringLiteral("COL_") + QString::number(i));
            entry->SetSize(widths[i]);
        }
        if (element->XML() != before) Modified = true;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.UpdateColumnWidths"));
    }
}

bool TDBUserPreferences::ApplyColumnWidths(bool speedDialView, QList<int32_t>& widths) {
    try {
        TXMLUserPreferencesType* root = XMLPreferences->Root();
        TXMLColumnPropertiesListType* element = speedDialView ? root->SpeedDialCols() : root->HeldCallsCols();
        // Widths are matched by position, not by name, so a different count makes them unusable:
        // three stored widths for a view of four columns return false and leave the caller's list
        // untouched.
        if (element->Count() != widths.size()) return false;
        // Starts at 1, so the first column keeps the width the caller passed in.
        for (int i = 1; i < element->Count(); ++i)
            widths[i] = element->Items(i)->Size();
        return true;
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TDBUserPreferences.ApplyColumnWidths"));
        return false;
    }
}
