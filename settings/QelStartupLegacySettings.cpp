// The first-use pass of the current-user settings: list-shaped preferences that older versions kept in
// the personal file, read once into the object's fields as the starting values of the server-stored user
// preferences. Nothing of it is written back.

#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"

#include <algorithm>

namespace {

// Turns the list-shaped parts of the current-user document into column lists, priority arrays,
// colours and sizes on TQelXMLStartupConfig. ReadLegacySettings drives it in two stages: it hands
// headers and secondary sorts to the global column lists and reads what "Preferences" holds, then
// fills in defaults for the lists and priorities that are missing or of the wrong length. Local
// flags and a count of text columns carry the outcome of the first stage into the second. Columns
// are looked up in G_FieldColumns and G_NumberColumns, so these must be filled before the pass
// runs.
bool StartsWithText(const QString& name, const char* prefix) {
    return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// An absent attribute and an empty one both come back as an empty string; code that must tell them
// apart asks FindAttribute or HasAttribute itself. The node must not be null.
QString AttributeText(TXMLNode* node, const QString& name) {
    return node->FindAttribute(name).value_or(QString());
}

// A null column gives false, as dynamic_cast of a null pointer gives null.
bool IsImageColumn(const TDisplayColumn* column) {
    return dynamic_cast<const TBmpDisplayColumn*>(column) != nullptr;
}

} // namespace

// All or nothing: codes go straight into target, but a caption without a code, or a number of
// captions other than expectedCount, makes the defaults overwrite the whole array, so no half-read
// order remains. With seven expected and six given, the loop body never runs and seven defaults
// are copied.
void TQelXMLStartupConfig::ParseNumbersPriority(uint8_t* target, int expectedCount,
                                                const QStringList& captions, const uint8_t* defaults) {
    bool valid = captions.size() == expectedCount;
    for (int i = 0; valid && i < expectedCount; ++i) {
        const uint8_t code = NumberTypeOfCaption(captions[i]);
        if (code == 0)
            valid = false;
        else
            target[i] = code;
    }
    if (!valid) std::copy(defaults, defaults + expectedCount, target);
}

// The 7 must not exceed the size of the array or of its default table: ParseNumbersPriority gets
// bare pointers and cannot check.
void TQelXMLStartupConfig::SetInternalNumbersPriority(const QStringList& captions) {
    ParseNumbersPriority(InternalNumbersPriority.data(), 7, captions, kDefaultInternalNumberPriority);
}

void TQelXMLStartupConfig::SetExternalNumbersPriority(const QStringList& captions) {
    ParseNumbersPriority(ExternalNumbersPriority.data(), 6, captions, kDefaultExternalNumberPriority);
}

// Passes on the trimmed attribute values, not the names. Its own catch keeps a failure here from
// ending ReadLegacySettings; headers set before the failure stay set.
void TQelXMLStartupConfig::ReadFieldHeaders() {
    try {
        if (!OperatorNode) return;
        TXMLNode* names = OperatorNode->Preferences()->FindChildNode(QStringLiteral("DisplayNames"));
        if (!names) return;
        if (G_FieldColumns)
            for (const QString& name : names->AttributeNames())
                G_FieldColumns->SetColumnHeader(AttributeText(names, name).trimmed());
        TXMLNode* noNames = names->FindChildNode(QStringLiteral("DisplayNoNames"));
        if (noNames && G_NumberColumns)
            for (const QString& name : noNames->AttributeNames())
                G_NumberColumns->SetColumnHeader(AttributeText(noNames, name).trimmed());
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TQelXMLStartupConfig.ReadFieldHeaders"));
    }
}

// The effect that counts is SetSecondarySort: ReadLegacySettings drops the returned text, which
// has a line for each non-empty answer. After a failure the lines gathered so far are still
// returned.
QString TQelXMLStartupConfig::ReadSecondarySortSettings() {
    QString result;
    try {
        if (OperatorNode && G_SecondarySortList) {
            TXMLNode* sorts = OperatorNode->Preferences()->FindChildNode(QStringLiteral("SecondarySort"));
            IPreferenceColumns& split = GP_Service<IPreferenceColumns>();
            if (sorts) {
                for (const QString& name : sorts->AttributeNames()) {
                    const QString trimmed = name.trimmed();
                    const QString column = split.SplitCamelCaseName(trimmed);
                    const QString linked =
                        G_SecondarySortList->SetSecondarySort(column, AttributeText(sorts, name).trimmed());
                    if (!linked.isEmpty()) result += linked + QStringLiteral("\r\n");
                }
            }
        }
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TQelXMLStartupConfig.ReadSecondarySortSettings"));
    }
    // Each entry brought its own line end, so the last one is taken off.
    if (result.endsWith(QStringLiteral("\r\n"))) result.chop(2);
    return result;
}

// Columns and queue colours are added without clearing the lists first, so a second call on the
// same object would append to them again.
void TQelXMLStartupConfig::ReadLegacySettings() {
    // The flags start as true so that a reading that breaks off early still gets the defaults for
    // the parts it did not reach.
    bool internalMissing = true, externalMissing = true, secondLineMissing = true;
    int32_t textColumns = 0;
    try {
        ReadFieldHeaders();
        ReadSecondarySortSettings();
        if (!OperatorNode) throw Exception(QStringLiteral("No current-user document"));
        TXMLCurrentUserPreferencesNode* prefs = OperatorNode->Preferences();

        // Queue call colours, in document order; equal names are all kept.
        if (auto* colours = dynamic_cast<TXMLCurrentUserQueueCallColoursNode*>(
                prefs->FindChildNode(QStringLiteral("QueueCallColours")))) {
            // The cast above depends on TXMLCurrentUserPreferencesNode registering this class for
            // the tag; with another class the colours would be skipped without notice.
            IPreferenceWindow& window = GP_Service<IPreferenceWindow>();
            for (int i = 0; i < colours->Count(); ++i) {
                TXMLCurrentUserQueueCallColoursNode2* item = colours->Items(i);
                auto* colour = new TQCallColour;
                // The branding colour stands unless the item gives its own, -1 meaning that it
                // gives none. SecondColour is copied last so that it gets the colour finally
                // chosen.
                colour->SetColour(window.BrandingBackColour());
                colour->QueueRef = item->Name();
                QueueCallColours.Add(colour->QueueRef, colour);
                const int32_t indicator = item->IndicatorColour();
                if (indicator != -1) colour->SetColour(indicator);
                colour->SecondColour = colour->Colour();
            }
        }

        auto priorities = [&](const QString& tag, bool& missing,
                              void (TQelXMLStartupConfig::*set)(const QStringList&)) {
            TXMLNode* node = prefs->FindChildNode(tag);
            if (!node) return;
            QStringList names = node->AttributeNames();
            if (names.isEmpty()) return;
            // Sorting by name makes the number in the name decide the priority, not the place in
            // the file: NumberPriority2 comes before NumberPriority3 however they are listed.
            // Blank values are dropped, which leaves the list short and so brings in the defaults.
            std::sort(names.begin(), names.end(),
                      [](const QString& a, const QString& b) { return GP_CompareTextIgnoreCase(a, b) < 0; });
            QStringList values;
            for (const QString& name : names) {
                if (!StartsWithText(name, "NumberPriority")) continue;
                const QString value = AttributeText(node, name).trimmed();
                if (!value.isEmpty()) values << value;
            }
            // Cleared before the values are judged, because the setter fills the whole array
            // either way, from the file or from the defaults.
            missing = false;
            (this->*set)(values);
        };
        priorities(QStringLiteral("InternalNumbersPriority"), internalMissing,
                   &TQelXMLStartupConfig::SetInternalNumbersPriority);
        priorities(QStringLiteral("ExternalNumbersPriority"), externalMissing,
                   &TQelXMLStartupConfig::SetExternalNumbersPriority);

        // The reset comes first because only entries present in the file are overwritten. Index 2
        // reads "ColorC", and an empty value there is stored as "ColorC=000000".
        ResetQueueColours();
        for (qsizetype i = 0; i < LegacyQueueColours.size(); ++i) {
            const QString name = QStringLiteral("Color") + QLatin1Char(static_cast<char>('A' + i));
            if (const auto value = prefs->FindAttribute(name))
                LegacyQueueColours[i] =
                    name + QLatin1Char('=') + (value->isEmpty() ? QStringLiteral("000000") : *value);
        }

        // The test comes first because reading an absent integer attribute would write its default
        // into the document.
        if (prefs->HasAttribute(QStringLiteral("AutoUnavailableDelaySeconds"))) {
            const int32_t delay = prefs->AutoUnavailableDelaySeconds();
            // Only these five delays, from 5 to 60 minutes, are accepted: 1200 lies between them
            // but still becomes 300.
            const bool allowed =
                delay == 300 || delay == 600 || delay == 900 || delay == 1800 || delay == 3600;
            AutoUnavailableDelaySeconds = allowed ? delay : 300;
        }

        if (prefs->HasAttribute(QStringLiteral("KeyboardLateralSearchField"))) {
            const QString field = prefs->KeyboardLateralSearchField().trimmed();
            if (!field.isEmpty())
                KBLateralSearchField = G_FieldColumns ? G_FieldColumns->FindColumn(field) : nullptr;
        }

        // Either dimension alone sets RegDimensionsFound; the one absent from the file keeps the
        // value it had.
        if (prefs->HasAttribute(QStringLiteral("StartWidth"))) {
            StartWidth = prefs->StartWidth();
            RegDimensionsFound = true;
        }
        if (prefs->HasAttribute(QStringLiteral("StartHeight"))) {
            StartHeight = prefs->StartHeight();
            RegDimensionsFound = true;
        }

        TXMLNode* display = prefs->FindChildNode(QStringLiteral("AlternateNumbersDisplay"));
        if (display && !display->AttributeNames().isEmpty()) {
            secondLineMissing = !display->HasAttribute(QStringLiteral("Line2Column1"));
            for (const QString& name : display->AttributeNames()) {
                const QString value = AttributeText(display, name).trimmed();
                if (StartsWithText(name, "DisplayColumn")) {
                    // "DisplayColumn" has 13 characters, so "DisplayColumn3" leaves "3" and its
                    // width is looked up in "ColumnSize3". A width that is absent or not a number
                    // becomes 0.
                    const QString suffix = name.mid(13, 100);
                    TDisplayColumn* column = value.isEmpty() || !G_FieldColumns
                                                 ? nullptr
                                                 : G_FieldColumns->FindColumnByHeader(value);
                    if (!column) continue;
                    bool ok = false;
                    const int32_t size = AttributeText(display, QStringLiteral("ColumnSize") + suffix)
                                             .trimmed()
                                             .toInt(&ok, 10);
                    column->AlternateWidth = ok ? size : 0;
                    AlternateNumbersColumns.FirstLine().Add(column);
                    if (!IsImageColumn(column)) ++textColumns;
                } else if (StartsWithText(name, "Line2Column") && !value.isEmpty() && G_FieldColumns) {
                    if (TDisplayColumn* column = G_FieldColumns->FindColumnByHeader(value))
                        AlternateNumbersColumns.SecondLine().Add(column);
                }
            }
            TCustomDisplayColumnList& second = AlternateNumbersColumns.SecondLine();
            // The trimming waits for the end of the loop, when the count of text columns is final.
            // Five text columns allow two on the second line and one allows none; the surplus goes
            // from the end.
            while (second.Count() > textColumns / 2)
                second.Delete(second.Count() - 1);
        }

        TXMLNode* order = display ? display->FindChildNode(QStringLiteral("AlternateNumbersOrder")) : nullptr;
        if (order && !order->AttributeNames().isEmpty() && G_NumberColumns) {
            bool extensionAdded = false;
            for (const QString& name : order->AttributeNames()) {
                if (!StartsWithText(name, "DisplayOrder")) continue;
                const QString value =
                    AttributeText(order, QStringLiteral("DisplayOrder") + name.mid(12)).trimmed();
                const int index = value.isEmpty() ? -1 : G_NumberColumns->IndexOfHeader(value);
                if (index < 0) continue;
                TDisplayColumn* column = G_NumberColumns->Columns(index);
                AlternateNumbersOrder.Add(column);
                if (column->Caption == strEXT_NO_TEXT) extensionAdded = true;
            }
            // An order without the extension column gets it at the end, before the length is
            // checked below.
            if (!extensionAdded) {
                const int index = G_NumberColumns->IndexOfColumn(strEXT_NO_TEXT);
                if (index >= 0) AlternateNumbersOrder.Add(G_NumberColumns->Columns(index));
            }
        }
    } catch (const std::exception&) {
        // The reading stops here; the defaults below are applied all the same.
    }

    try {
        // With no first line the file's second line has no basis either, so both are rebuilt and
        // the count starts again.
        if (AlternateNumbersColumns.FirstLine().Count() == 0) {
            secondLineMissing = true;
            textColumns = 0;
            for (const QString& name : G_DefaultAlternateFirstLine) {
                TDisplayColumn* column = G_FieldColumns ? G_FieldColumns->FindColumn(name) : nullptr;
                if (column) AlternateNumbersColumns.FirstLine().Add(column);
                if (!IsImageColumn(column)) ++textColumns;
            }
        }
        // This must follow the first-line step, which may change both the flag and textColumns.
        if (secondLineMissing)
            GP_Service<IPreferenceColumns>().ApplyLine2Defaults(AlternateNumbersColumns, false, textColumns,
                                                                0, G_DefaultAlternateSecondLine);
        // Only a list of exactly nine is kept: eight from the file plus the added extension column
        // pass, while seven plus that column give way to the default order.
        if (AlternateNumbersOrder.Count() != 9) {
            AlternateNumbersOrder.Clear();
            for (const QString& name : G_DefaultNumbersOrder)
                if (TDisplayColumn* column = G_NumberColumns ? G_NumberColumns->FindColumn(name) : nullptr)
                    AlternateNumbersOrder.Add(column);
        }
        // Still true when the element was absent, had no attributes or was not reached, so its
        // setter never ran.
        if (internalMissing)
            std::copy(std::begin(kDefaultInternalNumberPriority), std::end(kDefaultInternalNumberPriority),
                      InternalNumbersPriority.begin());
        if (externalMissing)
            std::copy(std::begin(kDefaultExternalNumberPriority), std::end(kDefaultExternalNumberPriority),
                      ExternalNumbersPriority.begin());
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TQelXMLStartupConfig.ReadLegacySettings"));
    }
}
