#pragma once
// The window's directory tabs as the settings dialog edits them: each tab's frame behind the dialog's
// frame interface, the tab order, and the side bar switches the Contact Sidebar page applies. Main thread.

#include "dialogs/DirectoryGroupSettings.h"

#include <memory>
#include <vector>

class TConsoleWindow;
class TDirectoryArea;
class TDirectoryFrame;
class TDirectoryPreferences;
class TXMLDirectoryPreferences;

// The side bar's field lists of the directory preferences from the names their document stores, while the
// lists are empty: rows from the field columns, else the number columns, icons from the field columns'
// pictures; a name unknown, or not for the side bar, is skipped. Lists left empty mean every field.
void GP_ReadSideBarFields(TXMLDirectoryPreferences& preferences);

class TWindowDirectorySettings {
public:
    explicit TWindowDirectorySettings(TConsoleWindow& window);
    ~TWindowDirectorySettings();

    // One interface per tab, in tab order; valid until the next call.
    std::vector<IDirectorySettingsFrame*> Frames();
    // The tabs take the order given; each tab's position is stored in the directory preferences.
    void ReorderTabs(const std::vector<IDirectorySettingsFrame*>& order);
    TDirectoryPreferences* Preferences() const;

    bool SideBarShown() const;
    void SetSideBarShown(bool shown);
    void RefreshSideBar();

private:
    class TFrame;
    TConsoleWindow& FWindow;
    std::vector<std::unique_ptr<TFrame>> FFrames;
};
