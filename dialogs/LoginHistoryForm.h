#pragma once
// The login history window: the operator's last successful and last failed login as the CT server
// reported them, each with its date, extension and the machine it came from, and the failed attempts
// since the last login. A value the server did not give stays "N/A".

#include <QDialog>

class QLabel;
class TAgentLoginHistory;
class TICDLoginAttempt;

class TLoginHistoryForm : public QDialog {
    Q_OBJECT
public:
    TLoginHistoryForm(const TAgentLoginHistory& history, QWidget* parent = nullptr);

    // The date of an attempt in the short date and long time format, the time left out at exactly midnight;
    // "N/A" for none.
    static QString AttemptDateText(double attemptTime);

    QLabel* LastLoginDate() const { return FLastDate; }
    QLabel* LastLoginExtension() const { return FLastExtension; }
    QLabel* LastLoginFrom() const { return FLastFrom; }
    QLabel* FailedLoginDate() const { return FFailedDate; }
    QLabel* FailedLoginExtension() const { return FFailedExtension; }
    QLabel* FailedLoginFrom() const { return FFailedFrom; }
    QLabel* FailedAttempts() const { return FFailedAttempts; }

private:
    QLabel* FLastDate;
    QLabel* FLastExtension;
    QLabel* FLastFrom;
    QLabel* FFailedDate;
    QLabel* FFailedExtension;
    QLabel* FFailedFrom;
    QLabel* FFailedAttempts;
};
