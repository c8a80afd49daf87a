#pragma once
// What the stored preferences ask of the console while they load and save, answered by the session for
// both front ends from the start of the session, before the operator's preferences are first made:
//  - the column rules of the operator's column sets (alternate numbers), served from the session's column
//    catalogue: without them an operator with no stored alternate columns would get none at all, and the
//    settings dialog could apply nothing;
//  - the drawing style the console starts with, the branding colour and the font refresh after a change of
//    the routing-tag display, which the front end gives (the window has fonts and colours of its own; the
//    headless console draws nothing, so it has no fonts to refresh and keeps the plain branding colour).
// Main thread.

#include "session/model/DisplayColumn.h"
#include "settings/PreferenceServices.h"

#include <cstdint>
#include <functional>

class TPreferenceColumns final : public IPreferenceColumns {
public:
    // Registered for its lifetime unless another (a test's) is there already.
    TPreferenceColumns();
    ~TPreferenceColumns() override;
    TPreferenceColumns(const TPreferenceColumns&) = delete;
    TPreferenceColumns& operator=(const TPreferenceColumns&) = delete;

    void ApplyLine2Defaults(TMultiLineDisplayColumnList& columns, bool filter, int32_t count,
                            int32_t lastNameIndex, const QStringList& names) override;
    QString SplitCamelCaseName(const QString& text) override;
    void ReadXMLDisplayColumns(TXMLMultiLineColumnsType* element, TMultiLineDisplayColumnList& columns,
                               int32_t listKind) override;
    void CopyAvailableDisplayColumns(TMultiLineDisplayColumnList& target,
                                     const TMultiLineDisplayColumnList& source) override;
};

// What the front end gives the preferences; each empty hook keeps the headless answer.
struct TPreferenceWindowHooks {
    // The main window's branding background colour (a TColor), which depends on the desktop's contrast.
    std::function<int32_t()> BrandingBackColour;
    // The main window's next font-size step re-applies the fonts and row heights.
    std::function<void()> ForceFontRefresh;
};

class TSessionPreferenceWindow final : public IPreferenceWindow {
public:
    // Registered for its lifetime unless another (a test's) is there already.
    explicit TSessionPreferenceWindow(TPreferenceWindowHooks hooks);
    ~TSessionPreferenceWindow() override;
    TSessionPreferenceWindow(const TSessionPreferenceWindow&) = delete;
    TSessionPreferenceWindow& operator=(const TSessionPreferenceWindow&) = delete;

    void ForceFontRefresh() override;
    // The console starts with the rounded style, not the classic one: the default of the operator's
    // Classic Style preference follows from that, and the preference chooses the style after login.
    bool IsClassicDrawingStyle() override { return false; }
    int32_t BrandingBackColour() override;

private:
    TPreferenceWindowHooks FHooks;
};

// Which icon columns the lists may show in this session: every one until the login's download is complete;
// then the default presence column while presence is available, the whisper page column while paging is,
// the calendar column while the calendar presence source is allowed and the alternates column while the
// operator may see alternates.
class TSessionDisplayColumnFeatures final : public IDisplayColumnFeatures {
public:
    // Registered for its lifetime unless another (a test's) is there already.
    TSessionDisplayColumnFeatures();
    ~TSessionDisplayColumnFeatures() override;
    TSessionDisplayColumnFeatures(const TSessionDisplayColumnFeatures&) = delete;
    TSessionDisplayColumnFeatures& operator=(const TSessionDisplayColumnFeatures&) = delete;

    bool SessionExists() override;
    bool IsDefaultPresenceAvailable() override;
    bool IsPagingAvailable() override;
    bool IsCalendarAvailable() override;
    bool IsAlternatesAvailable() override;
};

// Fills the default names of the operator's alternate-numbers columns and number order, once, in the
// language of the message table: after the table is made.
void GP_FillDefaultColumnNames();

// The settings files are read before the session has its column catalogue, so an operator without stored
// alternate-numbers columns is left with none: once the catalogue exists, the defaults take their place in
// the current user's settings and in the operator's preferences, without counting as the operator's change.
void GP_CatchUpAlternateDefaults();
