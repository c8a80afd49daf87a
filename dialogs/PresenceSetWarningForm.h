#pragma once
// The window that shows everything the console knows about one contact's availability before the
// operator calls or transfers to it: a summary of each presence source that applies, a page per source,
// the phone's lamp and the contact's notes; in its third mode only the alternate numbers.

#include "settings/QelTypes.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <array>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TCustomPresenceStatus;
class TPresenceStatusROFrame;

// The modes the window is opened in.
enum TPresenceWarningMode : int32_t {
    pwmAlternatesWithPresence = 1,
    pwmPresenceWarning = 2,
    pwmAlternatesOnly = 3,
};

// The pages besides the sources' own (which are their driver types).
constexpr int32_t kPresenceSummaryPage = -1;
constexpr int32_t kPresencePhonePage = -2;
constexpr int32_t kPresenceNotesPage = -3;

// The sources in the order the window lists them.
inline constexpr std::array<TDriverType, 6> kPresenceSourceOrder{dtXMPPonSite, dtHalcot,   dtUCMA,
                                                                 dtSkype,      dtCalendar, dtKeldry};

// The pages of the buttons list: "Phone" with a lamp, then each applicable source in display order,
// "Summary" first once there are two or more, "Contact Notes" always last.
QList<int32_t> GP_PresenceWarningPages(bool phone, const QList<TDriverType>& applicable);
// Where the first selection goes: "Summary" when present (the source after it in a VIOC role), else the
// first button.
int32_t GP_PresenceWarningFirstSelection(const QList<int32_t>& pages, bool viocRole);
// A source that starts applying is inserted after "Summary", "Phone" and the sources before it (with
// "Summary" put first); one that stops applying is deleted. Gives the row to select: "Summary" for a new
// source unless the operator already picked a button; the same position (or the last row) after a
// deletion; otherwise the current row.
int32_t GP_PresenceWarningSourceChanged(QList<int32_t>& pages, TDriverType source, bool applies,
                                        int32_t selected, bool userChose);
// The window's caption for a contact.
QString GP_PresenceWarningCaption(const QString& displayName, const QString& defaultStatusText,
                                  TPresenceWarningMode mode);

// What the window shows of a contact.
struct TPresenceWarningSubject {
    QString DisplayName;
    QString DefaultStatusText;                        // empty without a default presence status
    std::array<TCustomPresenceStatus*, 6> Statuses{}; // by driver type
    bool OwnSourceEnabled = false;
    bool HasPhone = false; // the extension has a lamp to show
    QString Notes;
    QString AbsentMessage;
};

class TPresenceSetWarningForm : public QDialog {
public:
    explicit TPresenceSetWarningForm(QWidget* parent = nullptr);

    void SetEnvironment(const TPresenceWarningSubject& subject, TPresenceWarningMode mode,
                        bool viocRole = false);
    // Refreshes the source of that status when it belongs to the contact shown.
    void UpdatePresenceStatus(TCustomPresenceStatus* status);
    // Adds or removes the buttons of sources that started or stopped applying.
    void EnsureCorrectPresenceVisiblity();

    // The page of each button in order.
    QList<int32_t> Pages() const { return FPages; }
    int32_t SelectedPage() const;
    // The operator picks a button.
    void ChooseButton(int32_t row);

    QLabel* WarningLabel = nullptr;
    QLabel* PresenceLabel = nullptr;
    QListWidget* ButtonsListView = nullptr;
    QStackedWidget* PresencePageControl = nullptr;
    std::array<TPresenceStatusROFrame*, 6> SourceFrames{};
    std::array<QLabel*, 6> SummaryTexts{};
    QPlainTextEdit* InformationMemo = nullptr;
    QPlainTextEdit* AbsentMessageMemo = nullptr;
    QPushButton* CloseButton = nullptr;

private:
    bool Applies(TDriverType source) const;
    void RebuildButtons(int32_t selected);
    void RefreshSource(TDriverType source);
    static QString PageCaption(int32_t page);

    TPresenceWarningSubject FSubject;
    TPresenceWarningMode FMode = pwmPresenceWarning;
    QList<int32_t> FPages;
    bool FUserChose = false;
    bool FInitialising = false;
    QWidget* FSummaryPage = nullptr;
    QWidget* FPhonePage = nullptr;
    QWidget* FNotesPage = nullptr;
};
