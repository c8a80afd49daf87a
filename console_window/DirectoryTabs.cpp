// The tab strip of the directory area: the new-group tab at its end, the tabs' stored order and their
// reordering by dragging, the last active tab kept across logins, and the steps of a tab change.

#include "console_window/ConsoleActions.h"
#include "console_window/DirectoryArea.h"
#include "console_window/DirectoryFrame.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "directory/DirectoryPreferences.h"
#include "directory/DirectoryPrefsXML.h"
#include "directory/db/DBSearchThread.h"
#include "session/environment/LocalEnvironment.h"
#include "session/model/CustomXMLPreferences.h"
#include "settings/DBUserPreferences.h"
#include "settings/PreferenceServices.h"

#include <QAction>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString kNewGroupHint = QStringLiteral("Create a new Personal Directory Group");

bool TabsOperatorLoggedIn() {
    return G_LocalEnvironment && G_LocalEnvironment->LoggedIn();
}

} // namespace

void TDirectoryArea::BuildNewGroupTab() {
    FNewGroupPage = new QWidget(FPages);
    FNewGroupPage->setObjectName(QStringLiteral("NewPDGTabSheet"));
    const int page = FPages->addTab(FNewGroupPage, QString());
    FPages->setTabToolTip(page, kNewGroupHint);
    FPages->setTabVisible(page, false);
    QAction* create = FSources.Actions ? FSources.Actions->Action("NewPersonalDirGroupAction") : nullptr;
    if (create) {
        FPages->setTabIcon(page, create->icon());
        connect(create, &QAction::changed, this, [this, create] {
            if (const int index = FPages->indexOf(FNewGroupPage); index >= 0)
                FPages->setTabIcon(index, create->icon());
        });
    }
    // Clicking the tab opens the new-group dialog once the click is through; the tab is never shown.
    connect(FPages->tabBar(), &QTabBar::tabBarClicked, this, [this, create](int index) {
        if (index < 0 || FPages->widget(index) != FNewGroupPage || !create) return;
        QTimer::singleShot(0, create, [create] {
            if (create->isEnabled()) create->trigger();
        });
    });
    connect(FPages, &QTabWidget::currentChanged, this, [this](int index) { OnPageChanged(index); });
    connect(FPages->tabBar(), &QTabBar::tabMoved, this, [this](int from, int to) { OnTabMoved(from, to); });
}

void TDirectoryArea::SetNewGroupTabVisible(bool visible) {
    if (const int index = FPages->indexOf(FNewGroupPage);
        index >= 0 && FPages->isTabVisible(index) != visible)
        FPages->setTabVisible(index, visible);
    // Only the tab shows: its page is never the current one, whatever shows or hides it as a component.
    if (FNewGroupPage && FPages->currentWidget() != FNewGroupPage && !FNewGroupPage->isHidden())
        FNewGroupPage->hide();
}

int TDirectoryArea::NewTabIndex() const {
    const int index = FPages->indexOf(FNewGroupPage);
    return index < 0 ? FPages->count() : index;
}

void TDirectoryArea::OnPageChanged(int index) {
    QWidget* page = FPages->widget(index);
    if (page == FNewGroupPage) {
        // The new-group tab makes a group; the page shown before stays.
        QWidget* back = FShownPage && FPages->indexOf(FShownPage) >= 0 ? FShownPage : MainFrame();
        if (back) FPages->setCurrentWidget(back);
        return;
    }
    if (page == FShownPage) return;
    FShownPage = page;
    auto* frame = dynamic_cast<TDirectoryFrame*>(page);
    if (!frame) return;
    GP_CatchLogContinue("TDirectoryFrame.NewTabSheetWndProc", [&] {
        if (FRememberActiveTab && TabsOperatorLoggedIn() && G_DBUserPreferences) {
            // Through the setter, which marks the preferences changed: the deferred save sends only a
            // changed record, and one that went out before this change would leave the tab unsaved.
            constexpr uint8_t kLastActivePDGIndex = 5;
            G_DBUserPreferences->SetStrValue(kLastActivePDGIndex, frame->GroupRef());
            GP_QueueDelayedUserPrefsUpdate();
        }
        SetupResetSearchAction();
        // The warnings about the tab's filter come once the tab shows.
        QTimer::singleShot(0, frame, [frame] { frame->ShowFilterWarnings(); });
    });
    GP_CatchLogContinue("TConsoleForm.DirectoryTabChange", [&] {
        if (DirectoryTabChange) DirectoryTabChange();
    });
}

void TDirectoryArea::SetupTabDragging() {
    // The strip's own drag moves the tabs; a move is kept once the mouse is let go (OnTabMoved).
    const bool allowed = G_LocalEnvironment && G_LocalEnvironment->PreferencesRight;
    FPages->tabBar()->setMovable(allowed);
}

void TDirectoryArea::OnTabMoved(int, int) {
    if (FMovingTabs) return;
    // The new-group tab stays last.
    const int newTab = FPages->indexOf(FNewGroupPage);
    if (newTab >= 0 && newTab != FPages->count() - 1) {
        FMovingTabs = true;
        FPages->tabBar()->moveTab(newTab, FPages->count() - 1);
        FMovingTabs = false;
    }
    StoreTabPositions();
}

void TDirectoryArea::StoreTabPositions() {
    GP_CatchLogContinue("TPDGPageControlDragObject.Finished", [&] {
        TDirectoryPreferences* preferences = FSources.Preferences ? FSources.Preferences() : nullptr;
        if (!preferences) return;
        TXMLDirectoryPreferences* record = preferences->XMLPreferences.get();
        // One save of the positions, when the update ends.
        if (record) record->SetXMLBulkUpdate(true);
        for (TDirectoryFrame* frame : FFrames)
            preferences->UpdateTabPosition(frame->GroupRef(), FPages->indexOf(frame));
        if (record) record->SetXMLBulkUpdate(false);
    });
}

void TDirectoryArea::ApplyStoredTabPositions() {
    GP_CatchLogContinue("TDirectoryFramesList.CreateFramesFromXML", [&] {
        TDirectoryPreferences* preferences = FSources.Preferences ? FSources.Preferences() : nullptr;
        if (!preferences || !preferences->XMLPreferences) return;
        const auto stored = [&](TDirectoryFrame* frame) {
            TXMLTabPositionType* position = preferences->GetTabPosition(frame->GroupRef());
            return position ? position->Position() : -1;
        };
        const int count = FPages->count();
        const int newTab = FPages->indexOf(FNewGroupPage);
        bool reorder = stored(MainFrame()) != FPages->indexOf(MainFrame());
        // Each tab to its stored place, lowest place first, so that the later moves keep the earlier ones.
        std::vector<std::pair<int, TDirectoryFrame*>> places;
        for (TDirectoryFrame* frame : FFrames) {
            if (frame == MainFrame()) continue;
            const int p = stored(frame);
            if (p < 0 || p >= count || p == newTab) reorder = true;
            places.emplace_back(p, frame);
        }
        FMovingTabs = true;
        if (!reorder) {
            std::sort(places.begin(), places.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [p, frame] : places)
                if (const int at = FPages->indexOf(frame); at != p) FPages->tabBar()->moveTab(at, p);
        }
        FMovingTabs = false;
        // Positions that could not be used are written again from the order the tabs now stand in.
        if (reorder || std::any_of(FFrames.begin(), FFrames.end(),
                                   [&](TDirectoryFrame* f) { return stored(f) != FPages->indexOf(f); }))
            StoreTabPositions();
    });
}

void TDirectoryArea::RestoreLastActiveTab() {
    GP_CatchLogContinue("TDirectoryFramesList.DBConnectEvent", [&] {
        FRememberActiveTab = false;
        QString remembered = G_DBUserPreferences ? G_DBUserPreferences->LastActivePDG : QString();
        if (remembered.isEmpty()) remembered = QStringLiteral("ALL");
        for (TDirectoryFrame* frame : FFrames)
            if (frame->GroupRef() == remembered) {
                if (G_LoggingOn)
                    GP_WriteTraceLog(QStringLiteral("\"TDirectoryFramesList.DBConnectEvent\",\"Setting up "
                                                    "LastActiveContactWindow = ") +
                                     remembered + QStringLiteral("(#") +
                                     QString::number(FPages->indexOf(frame)) + QStringLiteral(")\""));
                FPages->setCurrentWidget(frame);
                break;
            }
        FRememberActiveTab = true;
    });
}

void TDirectoryArea::StoreNewRecord(TCustomXMLPreferences& record) {
    // Added on the server under the reference its confirmation carries; errors are not shown.
    record.Data_Value = record.GetXMLText();
    record.PKID.clear();
    if (!GP_UpdateUserPreferences(upiUpdateXMLPreferences, record, false)) return;
    if (record.PKID.isEmpty()) record.PKID = GP_OperatorEventAgentReference();
    if (record.PKID.isEmpty() && G_LoggingOn)
        GP_WriteTraceLog(QStringLiteral("\"TDirectoryFramesList.CreateFramesFromXML\",\"ERROR: Empty "
                                        "EventAgentReference received\""));
}

TXMLDirGroupPreferences* TDirectoryArea::CreatePreferenceRecords(TDirectoryPreferences& preferences) {
    TXMLDirGroupPreferences* made = nullptr;
    if (!FPreferencesDownloaded || FMakingRecords) return made;
    // With the database, only once it is up.
    if (G_LocalEnvironment && G_LocalEnvironment->DownloadType() == cdtDirect) {
        TDBSearchThread* thread = FDatabase.Thread ? FDatabase.Thread() : nullptr;
        if (!thread || !thread->IsDBConnected()) return made;
    }
    const QString operatorRef = FDatabase.OperatorRef ? FDatabase.OperatorRef() : QString();
    if (operatorRef.isEmpty()) return made;
    FMakingRecords = true;
    GP_CatchLogContinue("TDirectoryFramesList.CreateFramesFromXML", [&] {
        if (!preferences.XMLPreferences) {
            auto record = std::make_unique<TXMLDirectoryPreferences>();
            record->User_Unique = operatorRef;
            record->User_Type = QStringLiteral("Qel");
            record->Data_Type = QStringLiteral("DP");
            record->Data_Value = QStringLiteral("<DirectoryPreferences/>");
            record->InitialiseXML();
            if (record->Root()) {
                StoreNewRecord(*record);
                preferences.AdoptXMLPreferences(std::move(record));
            }
        }
        if (!preferences.AllContactsPreferences) {
            auto record = std::make_unique<TXMLDirGroupPreferences>();
            record->User_Unique = operatorRef;
            record->User_Type = QStringLiteral("Qel");
            record->Data_Unique = QStringLiteral("ALL");
            record->Data_Type = QStringLiteral("PDGP");
            record->Data_Value = QStringLiteral("<Directory/>");
            record->InitialiseXML();
            if (record->Root()) {
                // Nothing is stored while the full directory's tab writes its set-up into it.
                record->Loading = true;
                made = record.get();
                preferences.AdoptAllContactsPreferences(std::move(record));
            }
        }
    });
    FMakingRecords = false;
    return made;
}

void TDirectoryArea::ResetFrames() {
    bool removed = false;
    GP_CatchLogContinue("TDirectoryFramesList.ResetFrames", [&] {
        FDelayTimer.stop();
        FDelayedFrame = nullptr;
        FRememberActiveTab = false;
        FPreferencesDownloaded = false;
        while (FFrames.size() > 1) {
            TDirectoryFrame* frame = FFrames.back();
            if (FShownPage == frame) FShownPage = nullptr;
            FPages->removeTab(FPages->indexOf(frame));
            FFrames.pop_back();
            delete frame;
            removed = true;
        }
        if (TDirectoryFrame* main = MainFrame()) {
            main->ForgetPreferences();
            if (FPages->currentWidget() != main) FPages->setCurrentWidget(main);
        }
        TDirectoryPreferences* preferences = FSources.Preferences ? FSources.Preferences() : nullptr;
        if (!preferences) return;
        preferences->GroupPreferences.Clear();
        preferences->AllContactsPreferences.reset();
        preferences->XMLPreferences.reset();
    });
    if (removed && PersonalTabsChanged) PersonalTabsChanged();
}
