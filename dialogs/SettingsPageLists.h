#pragma once
// What the settings pages share: the move buttons and ordering of their lists, the number-priority lists,
// the slider labels and the few session tests more than one page makes.

#include "dialogs/OperatorSettingsHost.h"

#include <QString>
#include <QStringList>
#include <qnamespace.h>

#include <cstdint>
#include <functional>

class QBoxLayout;
class QListWidget;
class QWidget;
class TOperatorSettingsForm;

namespace settingspages {

// Up and down buttons for the list, enabled as its selection allows; moved runs after each move (also
// after a drag inside the list).
QBoxLayout* MoveButtons(QWidget* page, QListWidget* list, std::function<void()> moved);
// The list's items as texts, in order.
QStringList ItemTexts(const QListWidget* list);
// The number types of a priority table, in stored order, each shown by its column's header (as the
// operator may have renamed it); types without a caption are left out.
void FillPriorityList(QListWidget* list, const uint8_t* types, int32_t count);
// The number types' own captions of a priority list, in its order, whatever headers they show.
QStringList PriorityCaptions(const QListWidget* list);
// Where a priority list's row keeps its number type's own caption.
constexpr int kPriorityCaptionRole = Qt::UserRole + 1;
// The caption of a contact number's type (1 main extension ... 7 pager); empty for any other.
QString NumberTypeCaption(int32_t numberType);
// 11 once the SMS name holds a digit, else 13.
int32_t SMSNameMaxLength(const QString& text);
// "1 Second", "1.25 Seconds": the unit texts start with their blank.
QString SecondsText(double seconds);
// Whether the all-users settings keep the park devices to those of the call.
bool OnlyCallRelatedParkDevices();
bool CallParkPageListed(const TSettingsSession& session);
// "Enable Status" ticks or clears the presence icon of the directory's first line as well.
void PresenceSwitchChanged(TOperatorSettingsForm& form, bool on);

} // namespace settingspages
