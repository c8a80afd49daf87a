/*
 * Builds and reads the ordered lists that settings pages share, and answers small questions about
 * texts and the session. FillPriorityList keeps each number type's own caption beside the header
 * it shows, and PriorityCaptions reads that caption back, so renamed headers do not alter the
 * result. MoveButtons reorders a list in place and reports moves through the page's callback.
 */
#include "dialogs/SettingsPageLists.h"

#include "core/StringConstants.h"
#include "dialogs/OperatorSettingsForm.h"
#include "session/contacts/ContactRows.h"
#include "settings/PreferenceServices.h"
#include "settings/QelXMLConfig.h"

#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace settingspages {

QBoxLayout* MoveButtons(QWidget* page, QListWidget* list, std::function<void()> moved) {
    auto* layout = new QVBoxLayout;
    auto* up = new QToolButton(page);
    up->setArrowType(Qt::UpArrow);
    up->setObjectName(list->objectName() + QStringLiteral("UpButton"));
    auto* down = new QToolButton(page);
    down->setArrowType(Qt::DownArrow);
    down->setObjectName(list->objectName() + QStringLiteral("DownButton"));
    layout->addWidget(up);
    layout->addWidget(down);
    layout->addStretch(1);
    auto follow = [list, up, down] {
        const int row = list->currentRow();
        up->setEnabled(list->isEnabled() && list->count() > 1 && row > 0);
        down->setEnabled(list->isEnabled() && list->count() > 1 && row >= 0 && row < list->count() - 1);
    };
    auto move = [list, moved, follow](int step) {
        const int row = list->currentRow();
        const int target = row + step;
        if (row < 0 || target < 0 || target >= list->count()) return;
        // Taking out the current item makes the list choose another current row, so listeners
        // briefly hear of a neighbour before setCurrentRow returns to the moved item.
        QListWidgetItem* item = list->takeItem(row);
        list->insertItem(target, item);
        list->setCurrentRow(target);
        follow();
        if (moved) moved();
    };
    QObject::connect(up, &QToolButton::clicked, list, [move] { move(-1); });
    QObject::connect(down, &QToolButton::clicked, list, [move] { move(1); });
    QObject::connect(list, &QListWidget::currentRowChanged, list, follow);
    // A drag reaches the model as a row move. The buttons take and insert instead, which does not
    // emit rowsMoved, so they call moved themselves.
    QObject::connect(list->model(), &QAbstractItemModel::rowsMoved, list, [moved, follow] {
        follow();
        if (moved) moved();
    });
    follow();
    return layout;
}

QStringList ItemTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

void FillPriorityList(QListWidget* list, const uint8_t* types, int32_t count) {
    list->clear();
    for (int32_t i = 0; i < count; ++i) {
        const QString caption = GP_GetNumberTypeCaption(types[i]);
        // Skipped types get no row, so a row number need not match an index into types.
        if (caption.isEmpty()) continue;
        // The number's column: the row shows its header as the operator named it, and a header renamed
        // on the Field Headers page reaches the row through it.
        TDisplayColumn* column = G_NumberColumns ? G_NumberColumns->FindColumn(caption) : nullptr;
        auto* item = new QListWidgetItem(
            column && !column->DisplayCaption.isEmpty() ? column->DisplayCaption : caption, list);
        // May be null when no column matches; the caption stored below still identifies the type.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(column)));
        item->setData(kPriorityCaptionRole, caption);
    }
    if (list->count() > 0) list->setCurrentRow(0);
}

QStringList PriorityCaptions(const QListWidget* list) {
    QStringList captions;
    for (int i = 0; i < list->count(); ++i)
        captions << list->item(i)->data(kPriorityCaptionRole).toString();
    return captions;
}

int32_t SMSNameMaxLength(const QString& text) {
    // One digit anywhere is enough: "Desk 2" gives 11, "Desk" gives 13.
    for (const QChar c : text)
        if (c.isDigit()) return 11;
    return 13;
}

QString SecondsText(double seconds) {
    // The 'g' format drops trailing zeros, so 1.0 prints as "1". Any other value, 0 and 0.5
    // included, takes the plural.
    return QString::number(seconds, 'g', 6) + (seconds == 1.0 ? strSECOND : strSECONDS);
}

bool OnlyCallRelatedParkDevices() {
    // Without a configuration the answer is false, so it does not hide the call park page.
    return Qelcfg && Qelcfg->GetOnlyShowCallRelatedParkDevices();
}

bool CallParkPageListed(const TSettingsSession& session) {
    return session.LoggedIn && session.CallParkFeature && !OnlyCallRelatedParkDevices();
}

void PresenceSwitchChanged(TOperatorSettingsForm& form, bool on) {
    // The name is the one TColumnLines builds from the prefix "Directory"; if either changes, this
    // quietly does nothing.
    auto* list = form.findChild<QListWidget*>(QStringLiteral("DirectoryFirstLineCheckListBox"));
    if (!list) return;
    // The item is matched by the name kept in its data, not by its visible caption, which can be
    // renamed.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole + 1).toString() == QLatin1String("Default Presence Icon"))
            list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace settingspages
