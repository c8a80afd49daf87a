/*
 * Supplies the default columns and answers the questions the preferences and column lists put to
 * the session. The default names are filled first; once the column catalogue exists, the catch-up
 * turns them into columns for a set whose first line is empty, working through the registered
 * column rules. The three service classes register themselves when constructed and withdraw when
 * destroyed, and draw their answers from the catalogue, the front end's hooks, the local
 * environment or the presence service. The catalogue, settings, preferences and environment are
 * shared globals that may still be null, so they are tested before use.
 */
#include "console_session/SessionPreferences.h"

#include "core/ServiceRegistry.h"
#include "core/StringConstants.h"
#include "directory/DirectoryColumns.h"
#include "session/environment/LocalEnvironment.h"
#include "session/links/PresenceLink.h"
#include "session/model/DisplayColumn.h"
#include "settings/DBUserPreferences.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelTypes.h"

#include <utility>

// The default names of the operator's alternate-numbers columns and number order, in the current language.
void GP_FillDefaultColumnNames() {
    // Each list is filled only while it is empty, so a later call keeps the names already there,
    // even if the language has changed since. The two empty entries at the end name no column, and
    // the catch-up skips them.
    if (G_DefaultAlternateFirstLine.isEmpty())
        G_DefaultAlternateFirstLine = {strICON_DEFAULT_PRESENCE_TEXT,
                                       strICON_PHONE_STATUS_TEXT,
                                       strICON_CALENDAR_TEXT,
                                       strICON_WHISPER_PAGE_TEXT,
                                       strICON_INFORMATION_TEXT,
                                       strPHONE_TYPE_TEXT,
                                       strLAST_NAME_TEXT,
                                       strFIRST_NAME_TEXT,
                                       strDEPARTMENT_TEXT,
                                       strNUMBER_TEXT,
                                       QString(),
                                       QString()};
    if (G_DefaultAlternateSecondLine.isEmpty())
        G_DefaultAlternateSecondLine = {strJOB_TITLE_TEXT, strEMAIL_TEXT};
    if (G_DefaultNumbersOrder.isEmpty())
        G_DefaultNumbersOrder = {strBUSINESS1_TEXT, strBUSINESS2_TEXT, strHOME_TEXT,
                                 strMOBILE_TEXT,    strFAX_TEXT,       strPAGER_TEXT,
                                 strASSISTANT_TEXT, strALTERNATE_TEXT, strEXT_NO_TEXT};
}

void GP_CatchUpAlternateDefaults() {
    // Names can't be resolved to columns without the catalogue; nothing is changed, so a later
    // call can still do the work.
    if (!G_FieldColumns) return;
    // Held by reference, so the column rules must be registered before this is called.
    IPreferenceColumns& rules = GP_Service<IPreferenceColumns>();
    // Only a first line with no columns at all counts as missing; a set with even one column is
    // left as it is. The default names must be filled by now, or the loop below adds nothing.
    if (QelStartupCfg && QelStartupCfg->AlternateNumbersColumns.FirstLine().Count() == 0) {
        TMultiLineDisplayColumnList& columns = QelStartupCfg->AlternateNumbersColumns;
        int32_t textColumns = 0;
        columns.BeginUpdate();
        for (const QString& name : G_DefaultAlternateFirstLine) {
            TDisplayColumn* column = name.isEmpty() ? nullptr : G_FieldColumns->FindColumn(name);
            if (!column) continue;
            columns.FirstLine().Add(column);
            // Icon columns are left out of the count, which tells the second-line defaults how
            // many text columns the first line has.
            if (!GP_IsImageColumn(column)) ++textColumns;
        }
        rules.ApplyLine2Defaults(columns, false, textColumns, 0, G_DefaultAlternateSecondLine);
        columns.EndUpdate();
    }
    if (G_DBUserPreferences && G_DBUserPreferences->AlternateNumbersColumns->FirstLine().Count() == 0) {
        // Loading the defaults may touch the flag. Putting the earlier value back adds no change
        // of its own and keeps one that was already waiting to be saved.
        const bool modified = G_DBUserPreferences->Modified;
        G_DBUserPreferences->LoadHistoricDefaultAlternateValues();
        G_DBUserPreferences->Modified = modified;
    }
}

TPreferenceColumns::TPreferenceColumns() {
    GP_RegisterServiceIfAbsent<IPreferenceColumns>(this);
}

TPreferenceColumns::~TPreferenceColumns() {
    GP_UnregisterService<IPreferenceColumns>(this);
}

void TPreferenceColumns::ApplyLine2Defaults(TMultiLineDisplayColumnList& columns, bool filter, int32_t count,
                                            int32_t, const QStringList& names) {
    // The unnamed fourth argument is not used, so callers may pass any index. Without a catalogue
    // the columns stay as they were.
    if (G_FieldColumns) GP_ApplyLine2Defaults(*G_FieldColumns, columns, filter, count, names);
}

QString TPreferenceColumns::SplitCamelCaseName(const QString& text) {
    return GP_SplitCamelCaseName(text);
}

void TPreferenceColumns::ReadXMLDisplayColumns(TXMLMultiLineColumnsType* element,
                                               TMultiLineDisplayColumnList& columns, int32_t listKind) {
    if (!G_FieldColumns) return;
    // Not a directory tab: a set without columns takes the defaults of the other lists.
    TColumnDefaults defaults;
    defaults.DirectoryFrame = false;
    defaults.TwoLine = !GP_Service<IPreferenceWindow>().IsClassicDrawingStyle();
    // A kind outside dtDirectory to dtCrossTab is read as the alternate-numbers list, so the cast
    // never yields a value beyond that range.
    const TDirType kind =
        listKind >= dtDirectory && listKind <= dtCrossTab ? TDirType(listKind) : dtAlternate;
    GP_ReadXMLDisplayColumns(*G_FieldColumns, element, columns, kind, defaults);
}

void TPreferenceColumns::CopyAvailableDisplayColumns(TMultiLineDisplayColumnList& target,
                                                     const TMultiLineDisplayColumnList& source) {
    // target and source must be different lists: target is cleared before source is read, so
    // copying a list onto itself would leave it empty.
    target.BeginUpdate();
    target.FirstLine().Clear();
    target.SecondLine().Clear();
    int32_t textColumns = 0;
    for (int i = 0; i < source.FirstLine().Count(); ++i) {
        TDisplayColumn* column = source.FirstLine().Columns(i);
        if (!column || !column->IsAvailable()) continue;
        target.FirstLine().Add(column);
        if (!GP_IsImageColumn(column)) ++textColumns;
    }
    // The second line fits under every second text column: half of them, none under a single one.
    const int32_t room = textColumns / 2;
    // Counts the available second-line columns looked at, not those added, so one already on the
    // first line still uses up a place. With five text columns the room is 2; if the second line
    // holds A, B and C and A is on the first line, A and B are visited, only B is added and C is
    // not reached.
    int32_t visited = 0;
    for (int i = 0; i < source.SecondLine().Count() && visited < room; ++i) {
        TDisplayColumn* column = source.SecondLine().Columns(i);
        if (!column || !column->IsAvailable()) continue;
        ++visited;
        bool onFirst = false;
        for (int j = 0; j < target.FirstLine().Count() && !onFirst; ++j)
            onFirst = target.FirstLine().Columns(j) == column;
        if (!onFirst) target.SecondLine().Add(column);
    }
    target.EndUpdate();
}

// The hooks are stored before the body registers the object, so a caller that finds the service
// also finds its hooks in place.
TSessionPreferenceWindow::TSessionPreferenceWindow(TPreferenceWindowHooks hooks) : FHooks(std::move(hooks)) {
    GP_RegisterServiceIfAbsent<IPreferenceWindow>(this);
}

TSessionPreferenceWindow::~TSessionPreferenceWindow() {
    GP_UnregisterService<IPreferenceWindow>(this);
}

void TSessionPreferenceWindow::ForceFontRefresh() {
    if (FHooks.ForceFontRefresh) FHooks.ForceFontRefresh();
}

int32_t TSessionPreferenceWindow::BrandingBackColour() {
    return FHooks.BrandingBackColour ? FHooks.BrandingBackColour() : DefaultBrandingBackColour;
}

TSessionDisplayColumnFeatures::TSessionDisplayColumnFeatures() {
    GP_RegisterServiceIfAbsent<IDisplayColumnFeatures>(this);
}

TSessionDisplayColumnFeatures::~TSessionDisplayColumnFeatures() {
    GP_UnregisterService<IDisplayColumnFeatures>(this);
}

bool TSessionDisplayColumnFeatures::SessionExists() {
    // The features are the login's: until its download is complete the lists are laid out with every
    // icon column, and take the login's once they are known.
    return G_LocalEnvironment && G_LocalEnvironment->IsLoginDownloadComplete();
}

bool TSessionDisplayColumnFeatures::IsDefaultPresenceAvailable() {
    // The presence engine's own test, when it is there.
    IPresenceStartup* presence = GP_FindService<IPresenceStartup>();
    // With no presence service registered the answer is false. The service is looked up on each
    // call, so the answer changes when one is registered later.
    return presence && presence->IsPresenceAvailable();
}

bool TSessionDisplayColumnFeatures::IsPagingAvailable() {
    return G_LocalEnvironment && G_LocalEnvironment->IsPagingAvailable();
}

bool TSessionDisplayColumnFeatures::IsCalendarAvailable() {
    IPresenceStartup* presence = GP_FindService<IPresenceStartup>();
    // Asks about the calendar source alone; the general availability test above is not repeated
    // here.
    return presence && presence->IsSourceAllowed(dtCalendar);
}

bool TSessionDisplayColumnFeatures::IsAlternatesAvailable() {
    return G_LocalEnvironment && G_LocalEnvironment->IsAlternatesAvailable();
}
