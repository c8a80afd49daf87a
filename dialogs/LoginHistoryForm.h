#pragma once
// The login history window: the operator's last successful and last failed login as the CT server
// reported them, each with its date, extension and the machine it came from, and the failed attempts
// since the last login. A value the server did not give stays "N/A". The values look like labels, yet
// can be selected and copied.

#include "core/gui/LabelStyleEdit.h"

#include <QDialog>

class TAgentLoginHistory;
class TICDLoginAttempt;

class TLoginHistoryForm : public QDialog {
    Q_OBJECT
public:
    TLoginHistoryForm(const TAgentLoginHistory& history, QWidget* parent = nullptr);

    // The date of an attempt in the short date and long time format, the time left out at exactly midnight;
    // "N/A" for none.
    static QString AttemptDateText(double attemptTime);

    TLabelStyleEdit* LastLoginDate() const { return FLastDate; }
    TLabelStyleEdit* LastLoginExtension() const { return FLastExtension; }
    TLabelStyleEdit* LastLoginFrom() const { return FLastFrom; }
    TLabelStyleEdit* FailedLoginDate() const { return FFailedDate; }
    TLabelStyleEdit* FailedLoginExtension() const { return FFailedExtension; }
    TLabelStyleEdit* FailedLoginFrom() const { return FFailedFrom; }
    TLabelStyleEdit* FailedAttempts() const { return FFailedAttempts; }

private:
    TLabelStyleEdit* FLastDate;
    TLabelStyleEdit* FLastExtension;
    TLabelStyleEdit* FLastFrom;
    TLabelStyleEdit* FFailedDate;
    TLabelStyleEdit* FFailedExtension;
    TLabelStyleEdit* FFailedFrom;
    TLabelStyleEdit* FFailedAttempts;
};
