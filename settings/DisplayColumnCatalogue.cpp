/*
 * Builds the display columns for numbers, icons and directory fields, and offers them to the rest
 * of the program through global list pointers and the catalogue interface. One container owns the
 * columns, while the number, field and sort lists only refer to them, so a column can stand in two
 * lists. The constructor fills the lists before it publishes them. The destructor withdraws what
 * it published and first clears startup settings that still point at its columns. The query
 * methods hand out captions instead of column pointers.
 */
#include "settings/DisplayColumnCatalogue.h"

#include "core/ExceptionHandling.h"
#include "core/StringConstants.h"
#include "settings/PreferenceServices.h"
#include "settings/QelStartupConfigU.h"

#include <algorithm>

// Each icon column is given the address of its entry, so a number stored here later is seen by the
// column without rebuilding it. All entries are spelled out because missing ones would start at 0,
// not -1: a larger icIconColumnCount needs more of them.
std::array<int32_t, icIconColumnCount> G_IconColumnImages{-1, -1, -1, -1, -1, -1, -1};

namespace {

// Keeps the list's order and pairs each column's Caption with its DisplayCaption. An empty list
// gives an empty result.
QList<IDisplayColumnCatalogues::TColumnCaption> CaptionsOf(const TDisplayColumnList& list) {
    QList<IDisplayColumnCatalogues::TColumnCaption> captions;
    for (int i = 0; i < list.Count(); ++i)
        captions.append({list.Columns(i)->Caption, list.Columns(i)->DisplayCaption});
    return captions;
}

} // namespace

// A failure while creating columns is logged and the construction goes on, so the published lists
// may then be incomplete. Each global is taken only when it is still empty, so a second catalogue
// does not displace the first.
TDisplayColumnCatalogue::TDisplayColumnCatalogue() {
    GP_CatchLogContinue("TConsoleForm.CreateAllDisplayColumns", [&] { CreateAllDisplayColumns(); });
    if (!G_NumberColumns) G_NumberColumns = &FNumberColumns;
    if (!G_FieldColumns) G_FieldColumns = &FFieldColumns;
    if (!G_SecondarySortList) G_SecondarySortList = &FSortColumns;
    if (!GP_GetDisplayColumnCatalogues()) GP_SetDisplayColumnCatalogues(this);
}

// The members are destroyed only after this body has run, so the columns can still be compared
// here.
TDisplayColumnCatalogue::~TDisplayColumnCatalogue() {
    // The startup settings outlive a session, and their alternate-number columns may point into this
    // catalogue: those go with it, and the next session lays its defaults again.
    if (QelStartupCfg) {
        TMultiLineDisplayColumnList& columns = QelStartupCfg->AlternateNumbersColumns;
        // Ownership is decided by address, not by caption: a column of another catalogue with the
        // same caption does not count.
        const auto ownsAny = [&](const TCustomDisplayColumnList& line) {
            for (int i = 0; i < line.Count(); ++i)
                if (std::any_of(FColumns.begin(), FColumns.end(),
                                [&](const auto& owned) { return owned.get() == line.Columns(i); }))
                    return true;
            return false;
        };
        // One owned column in either line is enough to clear both, so the setting is never left
        // with half of its layout.
        if (ownsAny(columns.FirstLine()) || ownsAny(columns.SecondLine())) {
            columns.BeginUpdate();
            columns.FirstLine().Clear();
            columns.SecondLine().Clear();
            columns.EndUpdate();
        }
    }
    // Each global is reset only if it still points at this object. Destroying a second catalogue
    // therefore leaves the first one's registrations in place.
    if (GP_GetDisplayColumnCatalogues() == this) GP_SetDisplayColumnCatalogues(nullptr);
    if (G_SecondarySortList == &FSortColumns) G_SecondarySortList = nullptr;
    if (G_FieldColumns == &FFieldColumns) G_FieldColumns = nullptr;
    if (G_NumberColumns == &FNumberColumns) G_NumberColumns = nullptr;
}

// Takes ownership and returns a plain pointer for the lists. The container stores owners, so its
// growth moves those and not the columns, and pointers returned earlier stay valid.
TDisplayColumn* TDisplayColumnCatalogue::Keep(std::unique_ptr<TDisplayColumn> column) {
    FColumns.push_back(std::move(column));
    return FColumns.back().get();
}

// The rows of the tables fix the order in the lists. Everything is appended, so this is meant to
// run once per catalogue.
void TDisplayColumnCatalogue::CreateAllDisplayColumns() {
    struct TNumberColumn {
        const char* Key;
        const QString* Caption;
    };
    const TNumberColumn numbers[] = {
        {"INTNL", &strEXT_NO_TEXT},
        {"ASSISTANT_CONTACT_REF", &strASSISTANT_TEXT},
        {"ALTERNATE_CONTACT_REF", &strALTERNATE_TEXT},
        {"BUSN1", &strBUSINESS1_TEXT},
        {"BUSN2", &strBUSINESS2_TEXT},
        {"HOME", &strHOME_TEXT},
        {"MOBLE", &strMOBILE_TEXT},
        {"PAGER", &strPAGER_TEXT},
        {"FAX", &strFAX_TEXT},
    };
    // The arguments are type, sortable, partner caption, field and caption, as in the loop over
    // the fields below. Number columns may be sorted but name no partner.
    for (const TNumberColumn& n : numbers)
        FNumberColumns.Add(Keep(
            std::make_unique<TDisplayColumn>(6, true, QString(), QString::fromLatin1(n.Key), *n.Caption)));

    // The icon columns show no field; their headers show the picture the picture lists bind them to.
    const QString* icons[icIconColumnCount] = {};
    // Filled by index constant, so the order of the constants decides the order of the columns.
    // Each index needs a caption, because the loop below dereferences all of them.
    icons[icUserPresence] = &strICON_USER_PRESENCE_TEXT;
    icons[icDefaultPresence] = &strICON_DEFAULT_PRESENCE_TEXT;
    icons[icPhoneStatus] = &strICON_PHONE_STATUS_TEXT;
    icons[icWhisperPage] = &strICON_WHISPER_PAGE_TEXT;
    icons[icCalendar] = &strICON_CALENDAR_TEXT;
    icons[icNotes] = &strICON_INFORMATION_TEXT;
    icons[icAlternates] = &strICON_ALTERNATES_TEXT;
    for (size_t i = 0; i < icIconColumnCount; ++i)
        FFieldColumns.Add(Keep(std::make_unique<TBmpDisplayColumn>(*icons[i], &G_IconColumnImages[i])));

    // Field, column type, caption, the caption of the column it sorts with by default (none: nullptr),
    // whether it may be sorted, and whether it is a sort column with a secondary sort.
    struct TFieldColumn {
        const char* Field;
        uint8_t Type;
        const QString* Caption;
        const QString* Partner;
        bool Sortable;
        bool SortColumn;
    };
    // The two flags are independent. The strNUMBER_TEXT row cannot be sorted itself yet is a sort
    // column with a partner, while the quick search row may be sorted but is left out of the sort
    // list. An empty field name marks a column with no field of its own.
    const TFieldColumn fields[] = {
        {"TITLE", 6, &strTITLE_TEXT, &strLAST_NAME_TEXT, true, true},
        {"INITIALS", 2, &strINITIALS_TEXT, &strLAST_NAME_TEXT, true, true},
        {"FIRST_NAME", 0, &strFIRST_NAME_TEXT, &strLAST_NAME_TEXT, true, true},
        {"MIDDLE_NAME", 8, &strMIDDLE_NAME_TEXT, &strLAST_NAME_TEXT, true, true},
        {"LAST_NAME", 1, &strLAST_NAME_TEXT, &strFIRST_NAME_TEXT, true, true},
        {"EMAIL", 9, &strEMAIL_TEXT, &strLAST_NAME_TEXT, true, true},
        {"EMAIL_2", 10, &strEMAIL_2_TEXT, &strLAST_NAME_TEXT, true, true},
        {"EMAIL_3", 11, &strEMAIL_3_TEXT, &strLAST_NAME_TEXT, true, true},
        {"HOME_ADDRESS_LINE_1", 17, &strHOME_ADDRESS_LINE_1_TEXT, &strLAST_NAME_TEXT, true, true},
        {"HOME_ADDRESS_LINE_2", 18, &strHOME_ADDRESS_LINE_2_TEXT, &strLAST_NAME_TEXT, true, true},
        {"HOME_ADDRESS_LINE_3", 19, &strHOME_ADDRESS_LINE_3_TEXT, &strLAST_NAME_TEXT, true, true},
        {"HOME_ADDRESS_LINE_4", 21, &strHOME_ADDRESS_LINE_4_TEXT, &strLAST_NAME_TEXT, true, true},
        {"HOME_POSTCODE", 22, &strHOME_POSTCODE_TEXT, &strLAST_NAME_TEXT, true, true},
        {"USER_FIELD_1", 24, &strUSERFIELD1_TEXT, &strLAST_NAME_TEXT, true, true},
        {"USER_FIELD_2", 25, &strUSERFIELD2_TEXT, &strLAST_NAME_TEXT, true, true},
        {"USER_FIELD_3", 26, &strUSERFIELD3_TEXT, &strLAST_NAME_TEXT, true, true},
        {"USER_PROFILE", 6, &strUSER_PROFILE_TEXT, &strLAST_NAME_TEXT, true, true},
        {"COMPANY_NAME", 3, &strCOMPANY_TEXT, &strLAST_NAME_TEXT, true, true},
        {"ROOM_NAME", 14, &strROOM_NAME_TEXT, &strCOMPANY_TEXT, true, true},
        {"FULL_JOB_TITLE", 12, &strJOB_TITLE_TEXT, &strLAST_NAME_TEXT, true, true},
        {"COMPANY_SECTION", 13, &strSECTION_TEXT, &strLAST_NAME_TEXT, true, true},
        {"LOCATION", 15, &strLOCATION_TEXT, &strLAST_NAME_TEXT, true, true},
        {"COST_CENTER", 16, &strCOST_CENTER_TEXT, &strLAST_NAME_TEXT, true, true},
        {"DEPARTMENT", 4, &strDEPARTMENT_TEXT, &strLAST_NAME_TEXT, true, true},
        {"KEYWORD", 7, &strKEYWORD_TEXT, nullptr, false, false},
        {"", 20, &strQUICK_SEARCH_TEXT, nullptr, true, false},
        {"REGION_REF", 23, &strREGION_TEXT, &strLAST_NAME_TEXT, true, true},
        {"RRG_PKID", 6, &strRRG_TEXT, nullptr, false, false},
        {"", 5, &strNUMBER_TEXT, &strLAST_NAME_TEXT, false, true},
        {"", 6, &strPHONE_TYPE_TEXT, nullptr, false, false},
        {"", 6, &strCONTACT_TYPE_TEXT, nullptr, false, false},
    };
    for (const TFieldColumn& f : fields) {
        // The partner is passed as a caption because its column may not exist yet: TITLE names the
        // last name, which is made four rows later. No partner becomes an empty text.
        TDisplayColumn* column =
            Keep(std::make_unique<TDisplayColumn>(f.Type, f.Sortable, f.Partner ? *f.Partner : QString(),
                                                  QString::fromLatin1(f.Field), *f.Caption));
        FFieldColumns.Add(column);
        // The same object goes into both lists, so a secondary sort set through one is seen
        // through the other.
        if (f.SortColumn) FSortColumns.Add(column);
    }
    // Runs after the loop, when all the columns that can be named as partners are in the list.
    FSortColumns.SetupDefaultSecondarySorts();
}

// The icon columns come first, because they were added before the directory fields.
QList<IDisplayColumnCatalogues::TColumnCaption> TDisplayColumnCatalogue::FieldColumns() const {
    return CaptionsOf(FFieldColumns);
}

QList<IDisplayColumnCatalogues::TColumnCaption> TDisplayColumnCatalogue::NumberColumns() const {
    return CaptionsOf(FNumberColumns);
}

// Pairs each sort column with the caption of its present partner, or with an empty text when it
// has none. The result is a snapshot: later changes to the sorts do not reach it.
QList<IDisplayColumnCatalogues::TSecondarySort> TDisplayColumnCatalogue::SecondarySortColumns() const {
    QList<TSecondarySort> sorts;
    for (int i = 0; i < FSortColumns.Count(); ++i) {
        const TDisplayColumn* column = FSortColumns.Columns(i);
        sorts.append({column->Caption,
                      column->SecondarySortColumn ? column->SecondarySortColumn->Caption : QString()});
    }
    return sorts;
}
