#pragma once
// The window's side of sending an SMS: the one "Send SMS" dialog, the session's message catalogue and
// vendors behind it, the sends waiting for their results, and the dialog shown again when one fails.
// Main thread; the sender's results arrive on its worker thread and are handed over.

#include "dialogs/SMSForm.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

class TConsoleSession;
class TCustomContactRepository;
class QWidget;

// The reference of the contact's directory region; empty when it has none.
QString GP_ContactRegionRef(const TCustomContactRepository& contact);

class TWindowSMS final : public QObject, private ISMSFormPort {
public:
    TWindowSMS(QWidget& window, TConsoleSession& session);
    ~TWindowSMS() override;

    // Fills the dialog for the contact (or the number without one) and shows it.
    void ShowSMS(TCustomContactRepository* contact, const QString& number);
    // The dialog, made on first use.
    TSMSForm& Form() { return *MadeForm(); }
    // The sends waiting for their results, by invoke id.
    const std::map<int32_t, std::unique_ptr<TSMSRequest>>& Pending() const { return FPending; }
    // A send's result (main thread): the request leaves the pending list; a failure shows it again.
    void ResultArrived(int32_t invokeID, int32_t result);
    // The started session's sender logs through the window from now on.
    void AttachSender();
    // The sender's debug and error lines into the trace log (any thread).
    static void SMSLogging(const QString& text);
    static void SMSGPF(const QString& text);

private:
    // ISMSFormPort
    std::vector<TSMSMessageGroup> MessageGroups() override;
    QString VendorReference(TCustomContactRepository* contact) override;
    bool VendorName(const QString& reference, QString& name) override;
    int32_t NoOfSMS(const QString& reference, const QString& text) override;
    int32_t SendSMS(int32_t& invokeID, const QString& reference, const QString& text, const QString& from,
                    const QString& to) override;
    void AddPendingRequest(std::unique_ptr<TSMSRequest> request) override;

    // The dialog once made; nullptr after the window let it go.
    TSMSForm* MadeForm();

    QWidget& FWindow;
    TConsoleSession& FSession;
    // The window owns the dialog: it goes with the window's other children. Made when first shown, as most
    // sessions send no SMS and the form is not light to build at every start.
    QPointer<TSMSForm> FForm;
    bool FFormMade = false;
    std::map<int32_t, std::unique_ptr<TSMSRequest>> FPending;
};
