#pragma once
// The Directory page's working copy of one directory tab: its two column lines and its search fields,
// edited in the dialog and written to the tab (and so to the tab's stored record) only by Apply. The
// window gives each tab to the dialog through IDirectorySettingsFrame, so that the copies are driven and
// tested without the window.

#include "directory/SearchColumns.h"
#include "session/model/DisplayColumn.h"

#include <QList>
#include <QString>

#include <cstdint>

// One directory tab as the settings dialog sees it.
class IDirectorySettingsFrame {
public:
    virtual ~IDirectorySettingsFrame() = default;
    virtual QString Caption() const = 0;
    // The reference its tab position is stored under ("ALL" for the full directory).
    virtual QString GroupRef() const = 0;
    virtual int32_t TabIndex() const = 0;
    virtual TMultiLineDisplayColumnList& DisplayColumns() = 0;
    virtual TSearchColumns& SearchColumns() = 0;
    // Holds (true) or releases (false) the saves of the tab's record; the last release saves it.
    virtual void SetXMLBulkUpdate(bool hold) = 0;
    // The list view takes the column lines again, and the record stores them.
    virtual void SetupColumns() = 0;
    // The search panel takes the search fields again, and the record stores them.
    virtual void SetupAvailableSearchFields() = 0;
    // Renamed headers: the list's column texts and the search labels take the columns' captions.
    virtual void RefreshCaptions(bool columns, bool searchLabels) = 0;
    // The tab moves to the position; the directory preferences store it.
    virtual void SetTabPosition(int32_t position) = 0;
};

class TTempDirectorySetting {
public:
    // Copies the frame's two lines and its search fields; every flag clear.
    explicit TTempDirectorySetting(IDirectorySettingsFrame* frame);

    // Takes another copy's settings; sameAsOthers: made equal through "All directory groups use the same
    // settings".
    void CopyFrom(const TTempDirectorySetting& other, bool sameAsOthers);
    // Writes a modified copy into its frame; refreshCaptions: headers were renamed. Returns whether the
    // frame rebuilt its columns.
    bool ApplyChanges(bool refreshCaptions);

    bool Modified = false;
    bool SameAsOthers = false;
    bool Edited = false;
    TMultiLineDisplayColumnList Columns;
    TSearchColumns SearchColumns{nullptr};
    IDirectorySettingsFrame* const Frame;
};

// Brings a stored line in step with the columns chosen (UpdateDisplayColumns): position by position when
// the counts agree, else cleared and refilled. Returns whether it changed.
bool GP_UpdateDisplayColumnLine(TNotifyChangeList& stored, const QList<TDisplayColumn*>& chosen);
