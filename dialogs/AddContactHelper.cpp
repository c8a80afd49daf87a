/*
 * Drives the creation of one contact as a chain of requests and answers. AddDetail and
 * SetInformation collect the values, then ValidateAndStart checks them and sends the contact
 * request. HandleConfirmation stores the new reference, ProcessContactAddEvent recognises the
 * contact by it, and DoContactAddEvent sends the parts. The ids in FInvokeIDs tie each answer to
 * its request, and an id is dropped as soon as it is answered. Work that follows a server message
 * is posted through a zero timer and checks FAlive, because a callback may free the helper.
 */
#include "dialogs/AddContactHelper.h"

#include "call_handling/ContactRequests.h"
#include "core/CommonGenproc.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/MessageFormat.h"
#include "core/StringConstants.h"
#include "platform/Messages.h"
#include "session/contacts/ContactList.h"
#include "session/contacts/DirectoryGroups.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

// Cleared by the destructor of the helper it points to; the constructor does not set it.
TAddContactHelper* G_AddContactHelper = nullptr;

namespace {

// How long the parts' confirmations are waited for before the notes and the group follow.
constexpr uint64_t kPartsWaitMs = 120000;

// The number type of a number property for the contact's type; 0 for any other property.
int32_t AddContactNumberType(const QString& propertyName) {
    // The numbers matter beyond the lookup: AddDetail takes 1 as internal and anything above 1 as
    // external, and 0 tells DoContactAddEvent to send the value as a property instead of a number.
    static const std::pair<const char*, int32_t> types[] = {
        {"INTNL", 1}, {"BUSN1", 4}, {"BUSN2", 5}, {"HOME", 2}, {"MOBLE", 3}, {"PAGER", 7}, {"FAX", 6}};
    for (const auto& [name, type] : types)
        if (propertyName == QLatin1String(name)) return type;
    return 0;
}

// Joins three parts with blank lines between them: the field's caption in its message, the general
// warning, and the offending text that GP_ContainsMarkup handed back.
QString AddContactMarkupMessage(const QString& caption, const QString& offending) {
    const QString lines = QStringLiteral("\r\n\r\n");
    return GP_FormatMessage(strINVALID_DATA_COL_NAME_TEXT, {caption}) + lines +
           strPOTENTIALLY_DANGEROUS_INPUT_VALUE_DETECTED + lines + offending;
}

} // namespace

// ---- the dimming overlay ----

TBlackoutControl::TBlackoutControl(QWidget* target)
    : QWidget(target->parentWidget() ? target->parentWidget() : target), FTarget(target) {
    setObjectName(QStringLiteral("BlackoutControl"));
    // The overlay takes no input itself; the target is disabled while it shows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    // A target without a parent becomes the overlay's own parent, so its rect, starting at 0,0, is
    // used; otherwise the overlay is a sibling and needs the target's place in their common
    // parent, for example 10,40. The event filter repeats this on each move or resize.
    setGeometry(parentWidget() == target ? target->rect() : target->geometry());
    target->installEventFilter(this);
}

// The target may still be disabled if the overlay is destroyed while showing, so it is enabled
// here as well as in hideEvent.
TBlackoutControl::~TBlackoutControl() {
    if (FTarget) {
        FTarget->removeEventFilter(this);
        FTarget->setEnabled(true);
    }
}

// Only watches the target: the result comes from the base class, so the target still gets its
// events.
bool TBlackoutControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FTarget) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            setGeometry(parentWidget() == FTarget ? FTarget->rect() : FTarget->geometry());
            break;
        case QEvent::Hide:
            // The property records that the overlay went away because of the target. Without it,
            // the Show case could not tell this from an overlay that was hidden on purpose, and
            // would dim a tab with no work running.
            if (isVisible()) setProperty("hiddenWithTarget", true), QWidget::hide();
            break;
        case QEvent::Show:
            if (property("hiddenWithTarget").toBool())
                setProperty("hiddenWithTarget", false), QWidget::show();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Raised on each showing, since siblings created or raised later would otherwise lie above it.
void TBlackoutControl::showEvent(QShowEvent* event) {
    raise();
    FTarget->setEnabled(false);
    QWidget::showEvent(event);
}

// Enables the target whatever its state was before the overlay was shown.
void TBlackoutControl::hideEvent(QHideEvent* event) {
    FTarget->setEnabled(true);
    QWidget::hideEvent(event);
}

void TBlackoutControl::paintEvent(QPaintEvent*) {
    // The target shows through, darkened.
    QPainter painter(this);
    // An alpha of 150 out of 255 leaves 105/255 of the target's brightness: a white pixel of 255
    // comes out as 105.
    painter.fillRect(rect(), QColor(0, 0, 0, 150));
}

// ---- the helper ----

TAddContactHelper::TAddContactHelper(QWidget* tabSheet, TErrorEvent onError, TCompleteEvent onComplete,
                                     int32_t contactType)
    : FOnError(std::move(onError)), FBlackout(std::make_unique<TBlackoutControl>(tabSheet)),
      FContactType(contactType), FOnComplete(std::move(onComplete)) {}

// Posted steps test whether their weak pointer has expired, which happens when FAlive goes with
// the other members. The global is cleared only if it points to this helper, so that another one's
// entry survives.
TAddContactHelper::~TAddContactHelper() {
    *FAlive = false;
    if (G_AddContactHelper == this) G_AddContactHelper = nullptr;
}

// Call once per field before ValidateAndStart. The details are kept in call order, which is also
// the order in which they are checked and sent.
void TAddContactHelper::AddDetail(const QString& value, const QString& propertyName, const QString& caption) {
    try {
        FDetails.push_back({value, propertyName, caption});
        // Kept apart because it is no number or property of its own: DoContactAddEvent passes it
        // along with each number.
        if (propertyName == QLatin1String("RRG_PKID")) {
            FRRG = value.trimmed();
            return;
        }
        // A blank number leaves FFirstNumber empty, so the next one is still considered. For an
        // external contact with a blank BUSN1 and HOME "5550", it ends as "5550".
        if (!FFirstNumber.isEmpty()) return;
        const int32_t type = AddContactNumberType(propertyName);
        if ((FContactType == 1 && type == 1) || (FContactType != 1 && type > 1))
            FFirstNumber = value.trimmed();
    } catch (const std::exception& e) {
        GP_LogException(
            QStringLiteral("\"TAddContactHelper.AddDetail\",\"%1\"").arg(QString::fromUtf8(e.what())));
    }
}

void TAddContactHelper::SetInformation(const QString& notes, const QString& absentMessage,
                                       const QString& colourText) {
    FNotes = notes;
    FAbsentMessage = absentMessage;
    FNotesColour = colourText;
}

// The checks throw before the overlay is shown and before the request is sent, so a refused entry
// leaves the tab usable.
void TAddContactHelper::ValidateAndStart(const TAddContactTarget& target) {
    if (FFirstNumber.isEmpty()) {
        if (FContactType == 1) throw EInvalidExtension(strMUST_ENTER_EXTENSION_NO);
        throw EInvalidExternalPhone(strMUST_ENTER_ATLEAST_ONE_CONTACT);
    }
    QString offending;
    for (const TDetail& detail : FDetails) {
        const QString value = detail.Value.trimmed();
        if (!value.isEmpty() && GP_ContainsMarkup(value, offending))
            throw EInvalidData(AddContactMarkupMessage(detail.Caption, offending), detail.PropertyName);
    }
    if (GP_ContainsMarkup(FNotes.trimmed(), offending))
        throw EInvalidNotes(AddContactMarkupMessage(strNOTES_TEXT, offending));
    if (GP_ContainsMarkup(FAbsentMessage.trimmed(), offending))
        throw EInvalidAbsentMessage(AddContactMarkupMessage(strABSENT_MESSAGE_TEXT, offending));
    // An earlier refused attempt may have left groups behind.
    FGroups.clear();
    QString caption;
    if (target.WholeDirectory) {
        FDocumentKey = QStringLiteral("ALL");
        for (const TDirectoryGroup* group : GP_PopulateAmendableDirGroups())
            FGroups << group->Reference;
        caption = strFULL_DIRECTORY_TEXT;
    } else {
        FDocumentKey = target.GroupRef;
        FGroups << target.GroupRef;
        caption = target.GroupName;
    }
    // Only the whole-directory choice can get here with no groups, as the other branch adds its
    // one reference.
    if (FGroups.isEmpty()) throw ENoAmendableDirGroups(GP_FormatMessage(strNO_DIR_GROUPS, {caption}));
    FBlackout->show();
    // The request carries only the contact type, its texts being empty; the typed values follow
    // once the contact exists. ContactID is what HandleConfirmation and HandleFailure later
    // compare with the answer.
    if (GP_AmendContactDetails(FInvokeIDs.ContactID, QString(), FContactType, QString(), QString(), QString(),
                               QString(), QString()))
        return;
    // The id is zeroed first, so Pending() is already false, and the overlay is down, when the
    // callbacks run.
    FInvokeIDs.ContactID = 0;
    FBlackout->hide();
    if (FOnError) FOnError(*this, strMSG_FAILED_ADD_CONTACT);
    if (FOnComplete) FOnComplete(*this, false);
}

bool TAddContactHelper::HandleConfirmation(int32_t invokeId, const QString& reference) {
    // Zero marks a request that is not outstanding, so without this test an id of 0 would match a
    // cleared field.
    if (invokeId == 0) return false;
    if (invokeId == FInvokeIDs.ContactID) {
        FInvokeIDs.ContactID = 0;
        // ProcessContactAddEvent compares against this reference, so an added contact is
        // recognised only after the confirmation.
        FContactRef = reference;
        return true;
    }
    if (invokeId == FInvokeIDs.InfoID) {
        FInvokeIDs.InfoID = 0;
        return true;
    }
    if (invokeId == FInvokeIDs.GroupID) {
        FInvokeIDs.GroupID = 0;
        return true;
    }
    for (QList<int32_t>* list : {&FInvokeIDs.ItemIDs, &FInvokeIDs.AddedNumberIDs,
                                 &FInvokeIDs.AmendedNumberIDs, &FInvokeIDs.DeletedNumberIDs})
        if (list->removeOne(invokeId)) return true;
    return false;
}

// Drops the id as a confirmation does, so a refused part does not hold up the wait in
// DoContactAddEvent. Only the failure of the contact request itself ends the work; a refused part
// is reported and the rest goes on.
bool TAddContactHelper::HandleFailure(int32_t invokeId, const QString& reason) {
    if (invokeId == 0) return false;
    QString message;
    bool ends = false;
    if (invokeId == FInvokeIDs.ContactID) {
        FInvokeIDs.ContactID = 0;
        message = strMSG_FAILED_ADD_CONTACT;
        ends = true;
    } else if (invokeId == FInvokeIDs.InfoID) {
        FInvokeIDs.InfoID = 0;
        message = strMSG_FAILED_AMEND_CONTACT_INF;
    } else if (invokeId == FInvokeIDs.GroupID) {
        FInvokeIDs.GroupID = 0;
        message = strADD_CONTACT_DIRGROUP_ERROR;
    } else if (FInvokeIDs.ItemIDs.removeOne(invokeId)) {
        message = strMSG_FAILED_AMEND_CONTACT_HDR;
    } else if (FInvokeIDs.AddedNumberIDs.removeOne(invokeId)) {
        message = strMSG_FAILED_ADD_CONTACT_NUM;
    } else if (FInvokeIDs.AmendedNumberIDs.removeOne(invokeId)) {
        message = strMSG_FAILED_AMEND_CONTACT_NUM;
    } else if (FInvokeIDs.DeletedNumberIDs.removeOne(invokeId)) {
        message = strMSG_FAILED_DELETE_CONTACT_NUM;
    } else {
        return false;
    }
    if (!reason.isEmpty()) message += strDUE_TO_REASON + reason;
    // Reported once the reply's handler has returned.
    std::weak_ptr<bool> alive = FAlive;
    // The overlay is the timer's context object, so the call is also dropped if the overlay is
    // destroyed first.
    QTimer::singleShot(0, FBlackout.get(), [this, alive, message, ends] {
        if (!alive.expired()) Failed(message, ends);
    });
    return true;
}

void TAddContactHelper::Failed(const QString& message, bool ends) {
    GP_CatchLogContinue("TAddContactHelper.WndProc", [&] {
        if (FOnError && !message.isEmpty()) FOnError(*this, message);
        if (ends && FOnComplete) FOnComplete(*this, false);
    });
}

void TAddContactHelper::ProcessContactAddEvent(const QString& contactRef) {
    // Before the confirmation FContactRef is empty, and the first test keeps an empty reference
    // from matching it.
    if (contactRef.isEmpty() || contactRef != FContactRef) return;
    GP_WriteTraceLog(QStringLiteral("\"TAddContactHelper.ProcessContactAddEvent\",\"Post callback\""));
    std::weak_ptr<bool> alive = FAlive;
    QTimer::singleShot(0, FBlackout.get(), [this, alive] {
        if (!alive.expired()) DoContactAddEvent();
    });
}

// Sends numbers and properties, waits for their answers, then sends the notes and the group. The
// first send that fails stops the sends after it. The overlay is not hidden here; it lifts when it
// is hidden through Blackout() or the helper is destroyed.
void TAddContactHelper::DoContactAddEvent() {
    bool failed = false;
    std::weak_ptr<bool> alive = FAlive;
    try {
        GP_WriteTraceLog(
            QStringLiteral("\"TAddContactHelper.DoContactAddEvent\",\"ContactRef:%1\"").arg(FContactRef));
        TContactNumberInvokes invokes{FInvokeIDs.AddedNumberIDs, FInvokeIDs.AmendedNumberIDs,
                                      FInvokeIDs.DeletedNumberIDs};
        for (const TDetail& detail : FDetails) {
            if (failed) break;
            try {
                const int32_t type = AddContactNumberType(detail.PropertyName);
                if (type != 0) {
                    // An internal number without a device name says so; the others carry none.
                    const QString rid = type == 1 ? QStringLiteral("NULL") : QString();
                    failed = !GP_SendNumberToServer(invokes, false, type, FRRG, rid, detail.Value.trimmed(),
                                                    nullptr, FContactRef, nullptr);
                } else if (detail.PropertyName != QLatin1String("RRG_PKID")) {
                    const TContactProperty* property =
                        G_ContactPropertiesList ? G_ContactPropertiesList->FindByName(detail.PropertyName)
                                                : nullptr;
                    // A property the list does not know is passed over without counting as a
                    // failure.
                    if (!property) continue;
                    failed = !GP_SendPropertyToServer(FInvokeIDs.ItemIDs, FContactRef, detail.Value.trimmed(),
                                                      nullptr, 1, property->PropertyRef);
                }
            } catch (...) {
                GP_LogCaughtException(QStringLiteral("TAddContactHelper.DoContactAddEvent"));
            }
        }
        // Messages are handled while waiting, so answers can empty the two lists and the helper
        // can even be freed; that is why the alive test comes before any member is read. When the
        // two minutes run out, the work goes on regardless.
        platform::pumpUntil(
            [&] {
                return alive.expired() ||
                       (FInvokeIDs.AddedNumberIDs.isEmpty() && FInvokeIDs.ItemIDs.isEmpty());
            },
            kPartsWaitMs);
        // Nothing of the helper may be touched any more, so not even the completion callback is
        // called.
        if (alive.expired()) return;
        if (!failed)
            failed = !GP_UpdateContactInfo(FInvokeIDs.InfoID, FContactRef, QString(), nullptr, nullptr,
                                           FNotesColour, FAbsentMessage, FNotes);
        // The one group that sorts first by name.
        QList<std::pair<QString, TDirectoryGroup*>> named;
        for (const QString& reference : FGroups)
            named.append({reference, G_DirectoryGroupList ? G_DirectoryGroupList->Find(reference) : nullptr});
        QStringList single;
        if (!named.isEmpty()) {
            const TSingleDGSortedStringList reduced(named);
            single << reduced.Item(0).first;
            GP_WriteTraceLog(QStringLiteral("\"TUpdateContactForm.DoContactAddEvent\",") +
                             reduced.ToString());
        }
        if (!failed && !single.isEmpty())
            failed = !GP_BatchAmendDirGroupNumber(FInvokeIDs.GroupID, single, QString(), 60, false, true,
                                                  false, FDocumentKey, FContactRef);
        if (failed) {
            GP_WriteTraceLog(QStringLiteral("\"TUpdateContactForm.DoContactAddEvent\",\"Failed\""));
            if (FOnError) FOnError(*this, strMSG_FAILED_SEND_CONTACT_AMEND);
        }
    } catch (...) {
        GP_LogCaughtException(QStringLiteral("TAddContactHelper.DoContactAddEvent"));
    }
    // Success means that the sends went through; the answers for the notes and the group are not
    // waited for. The error callback above may have freed the helper, hence the test.
    if (!alive.expired() && FOnComplete) FOnComplete(*this, !failed);
}
