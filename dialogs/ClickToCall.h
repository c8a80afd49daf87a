#pragma once
// Click-to-call: a "tel:" or "callto:" link from the console's command line, or handed over by a second
// console process, leaves a pending number; the main window later asks the operator what to do with it in
// a small generated dialog (call, consult, blind transfer, start or add to a conference, cancel).

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

enum TClickToCallType : uint8_t { ctctMake, ctctTransfer, ctctConference };

// The dialog's results, numbered after the standard dialog results.
enum TClickToCallModalResult : int32_t {
    ctcmrCall = 12,
    ctcmrConsult = 13,
    ctcmrBlind = 14,
    ctcmrStartConference = 15,
    ctcmrAddConference = 16,
    ctcmrCancel = 17,
};

struct TClickToCallResult {
    QString Number;
    TClickToCallModalResult Result = ctcmrCancel;
};

// The hand-over record between two console processes: an identifier that marks it as ours and the text
// as UTF-16 little-endian bytes without a terminator.
struct TClickToCallCopyData {
    uint32_t Id = 0;
    QByteArray Data;
};

QString ClickToCallTypeName(TClickToCallType type);
QString ClickToCallResultName(int32_t result);

class TClickToCallHandler {
public:
    using TNumberValidator = std::function<QString(const QString& raw)>;
    using TDebugLogger = std::function<void(const QString& line)>;

    // Throws std::invalid_argument for a missing procedure; then parses the parameters in order and stops
    // at the first one of a valid format.
    TClickToCallHandler(TNumberValidator numberValidator, TDebugLogger debugLogger, bool logging,
                        const QStringList& parameters);
    ~TClickToCallHandler();

    // The identifier both processes give the hand-over record.
    static uint32_t CopyDataId();
    // The record a second process sends for its first parameter.
    static TClickToCallCopyData MakeCopyData(const QString& parameter);

    // True when the text starts with an accepted prefix (any letter case); the rest, cleaned by the
    // validator, becomes the pending number.
    bool ProcessRawData(const QString& text);
    // Throws std::invalid_argument for nullptr; false for a record that is not ours; else parses the text
    // it carries and tells whether a number is pending.
    bool ProcessCopyData(const TClickToCallCopyData* copyData);
    // Shows the dialog for the pending number; the number is no longer pending afterwards. captions: Call,
    // Consult, Blind Transfer, Start Conference, Add To Conference, Cancel.
    TClickToCallResult ShowModal(const std::array<QString, 6>& captions, const QString& caption,
                                 const QString& question, TClickToCallType type, QWidget* parent = nullptr);

    void SetLogging(bool on) { FLogging = on; }
    bool HasNumber() const { return FHasNumber; }
    QString Number() const { return FNumber; }

private:
    void Debug(const QString& line) const;

    TNumberValidator FValidator;
    TDebugLogger FLogger;
    bool FLogging;
    QString FNumber;
    bool FHasNumber = false;
};

// The generated choice dialog.
class TClickToCallForm : public QDialog {
    Q_OBJECT
public:
    TClickToCallForm(const std::array<QString, 6>& captions, const QString& caption, const QString& question,
                     const QString& number, TClickToCallType type, QWidget* parent = nullptr);
    // The results offered for a type, in button order.
    static std::vector<TClickToCallModalResult> Offered(TClickToCallType type);
    // Closing by the window's close command is Cancel.
    void reject() override { done(ctcmrCancel); }
};
