/*
 * Turns a link's text into a pending number and later lets the operator choose what to do with it.
 * Text arrives from the command line in the constructor or from another process through
 * ProcessCopyData, and both go through ProcessRawData, which sets FNumber and FHasNumber together.
 * ShowModal then runs a TClickToCallForm for that number, translates the dialog's code into a
 * result and clears the pending state. MakeCopyData and ProcessCopyData are the two ends of one
 * byte format and must change together.
 */
#include "dialogs/ClickToCall.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// CopyDataId hashes this text, so two processes with different texts would reject each other's
// records.
const QString kClickToCallMessageName = QStringLiteral("TKeldryClickToCallHandler.WM_CLICKTOCALL");
const QString kClickToCallPrefixes[] = {QStringLiteral("tel:"), QStringLiteral("callto:")};

} // namespace

QString ClickToCallTypeName(TClickToCallType type) {
    switch (type) {
    case ctctMake:
        return QStringLiteral("ctctMake");
    case ctctTransfer:
        return QStringLiteral("ctctTransfer");
    case ctctConference:
        return QStringLiteral("ctctConference");
    }
    return QStringLiteral("Unknown(%1)").arg(int(type));
}

// Takes a plain integer so that a code outside the enum can be named too. The array follows the
// enum's order from ctcmrCall: 14 gives index 2, "ctcmrBlind", while 3 gives "Unknown(3)".
QString ClickToCallResultName(int32_t result) {
    static const char* const names[] = {"ctcmrCall",          "ctcmrConsult",
                                        "ctcmrBlind",         "ctcmrStartConference",
                                        "ctcmrAddConference", "ctcmrCancel"};
    if (result >= ctcmrCall && result <= ctcmrCancel) return QLatin1String(names[result - ctcmrCall]);
    return QStringLiteral("Unknown(%1)").arg(result);
}

TClickToCallHandler::TClickToCallHandler(TNumberValidator numberValidator, TDebugLogger debugLogger,
                                         bool logging, const QStringList& parameters)
    : FValidator(std::move(numberValidator)), FLogger(std::move(debugLogger)), FLogging(logging) {
    if (!FValidator) throw std::invalid_argument("ANumberValidator cannot be nil");
    if (!FLogger) throw std::invalid_argument("AOnDebugLogging cannot be nil");
    // A valid prefix ends the search even if the validator rejected the number. With "console",
    // "tel:204", "callto:205" the first is skipped, 204 becomes pending and 205 is never read.
    // Going on would lose 204, since each ProcessRawData call starts by clearing the number.
    for (const QString& parameter : parameters)
        if (ProcessRawData(parameter)) break;
}

TClickToCallHandler::~TClickToCallHandler() {
    FValidator = nullptr;
    FLogger = nullptr;
}

uint32_t TClickToCallHandler::CopyDataId() {
    // A registered message's range; the same name gives the same value in every process.
    return 0xC000u | (qHash(kClickToCallMessageName, 0) & 0x3FFFu);
}

TClickToCallCopyData TClickToCallHandler::MakeCopyData(const QString& parameter) {
    TClickToCallCopyData record;
    record.Id = CopyDataId();
    record.Data.reserve(parameter.size() * 2);
    for (const QChar ch : parameter) {
        // Low byte first: the character 0x0141 is stored as 0x41, 0x01. Characters outside the
        // basic plane travel as their two surrogate units.
        record.Data.append(char(ch.unicode() & 0xFF));
        record.Data.append(char(ch.unicode() >> 8));
    }
    return record;
}

void TClickToCallHandler::Debug(const QString& line) const {
    if (FLogging && FLogger) FLogger(line);
}

bool TClickToCallHandler::ProcessRawData(const QString& text) {
    Debug(QStringLiteral("\"TClickToCallHandler.ProcessRawData\",\"Data:") + text + QLatin1Char('"'));
    // The earlier number is dropped before the text is looked at, so text without a known prefix
    // also leaves nothing pending.
    FNumber.clear();
    bool valid = false;
    for (const QString& prefix : kClickToCallPrefixes) {
        if (!text.startsWith(prefix, Qt::CaseInsensitive)) continue;
        // The return value speaks of the prefix only. "TEL:204" passes "204" to the validator; if
        // that throws or returns an empty string, the method still returns true while FHasNumber
        // becomes false.
        valid = true;
        try {
            FNumber = FValidator(text.mid(prefix.size()));
            Debug(QStringLiteral("\"TClickToCallHandler.ProcessRawData\",\"ValidFormat\",\"Number:") +
                  FNumber + QLatin1Char('"'));
        } catch (const std::exception& e) {
            FNumber.clear();
            Debug(QStringLiteral("\"Exception\",\"TClickToCallHandler.ProcessRawData\",\"") +
                  QString::fromUtf8(e.what()) + QLatin1Char('"'));
        }
        break;
    }
    FHasNumber = !FNumber.isEmpty();
    return valid;
}

bool TClickToCallHandler::ProcessCopyData(const TClickToCallCopyData* copyData) {
    if (!copyData) throw std::invalid_argument("ACopyData cannot be nil");
    // A foreign record is turned away before the pending number is touched; a record of our own
    // replaces it, whatever it contains.
    if (copyData->Id != CopyDataId()) return false;
    // Only whole code units within the record; no terminator is expected.
    const qsizetype units = copyData->Data.size() / 2;
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(uint16_t(uint8_t(copyData->Data[2 * i])) |
                        uint16_t(uint8_t(copyData->Data[2 * i + 1])) << 8);
    ProcessRawData(text);
    return FHasNumber;
}

TClickToCallResult TClickToCallHandler::ShowModal(const std::array<QString, 6>& captions,
                                                  const QString& caption, const QString& question,
                                                  TClickToCallType type, QWidget* parent) {
    Debug(QStringLiteral("\"TClickToCallHandler.ShowModal\",\"Type:") + ClickToCallTypeName(type) +
          QLatin1Char('"'));
    TClickToCallResult result;
    {
        TClickToCallForm form(captions, caption, question, FNumber, type, parent);
        const int chosen = form.exec();
        // Any code outside the enum's range, such as the standard 0 for a rejected dialog, counts
        // as Cancel.
        result.Result =
            chosen >= ctcmrCall && chosen <= ctcmrCancel ? TClickToCallModalResult(chosen) : ctcmrCancel;
    }
    // On Cancel the result's number stays empty, yet the pending number is used up all the same,
    // so the operator is not asked twice about one link.
    if (result.Result != ctcmrCancel) result.Number = FNumber;
    FNumber.clear();
    FHasNumber = false;
    Debug(QStringLiteral("\"TClickToCallHandler.ShowModal\",\"Result:") +
          ClickToCallResultName(result.Result) + QLatin1Char('"'));
    return result;
}

std::vector<TClickToCallModalResult> TClickToCallForm::Offered(TClickToCallType type) {
    switch (type) {
    case ctctTransfer:
        return {ctcmrConsult, ctcmrBlind, ctcmrStartConference, ctcmrCancel};
    case ctctConference:
        return {ctcmrAddConference, ctcmrCancel};
    // ctctMake comes here, as does any value without a case of its own.
    default:
        return {ctcmrCall, ctcmrCancel};
    }
}

TClickToCallForm::TClickToCallForm(const std::array<QString, 6>& captions, const QString& caption,
                                   const QString& question, const QString& number, TClickToCallType type,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ClickToCallForm"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    auto* questionLabel = new QLabel(question);
    questionLabel->setObjectName(QStringLiteral("QuestionLabel"));
    questionLabel->setWordWrap(true);
    QFont font = questionLabel->font();
    font.setPointSize(16);
    questionLabel->setFont(font);
    auto* numberLabel = new QLabel(number);
    numberLabel->setObjectName(QStringLiteral("NumberLabel"));
    numberLabel->setWordWrap(true);
    font.setPointSize(12);
    numberLabel->setFont(font);
    numberLabel->setContentsMargins(20, 10, 0, 25);

    // A result selects its caption by its distance from ctcmrCall, so the captions must be in the
    // enum's order, even though only the offered ones are shown.
    const std::vector<TClickToCallModalResult> offered = Offered(type);
    const QFontMetrics metrics(this->font());
    int width = 0;
    // All buttons get the width of the widest caption plus 16, but at least 75. Captions of 40 and
    // 90 pixels give 106 for both; if the widest is 50, the sum of 66 is raised to 75.
    for (const TClickToCallModalResult result : offered)
        width = std::max(width, metrics.horizontalAdvance(captions[size_t(result - ctcmrCall)]) + 16);
    width = std::max(width, 75);
    auto* panel = new QHBoxLayout;
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addStretch();
    for (const TClickToCallModalResult result : offered) {
        auto* button = new QPushButton(captions[size_t(result - ctcmrCall)], this);
        button->setObjectName(ClickToCallResultName(result));
        button->setFixedSize(width, 25);
        // The button's own result becomes the return value of exec, which ShowModal reads.
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        panel->addWidget(button);
        if (result != ctcmrCancel) panel->addSpacing(8);
    }
    // Wrapped within half the screen, never narrower than the buttons.
    const int buttonsWidth = int(offered.size()) * (width + 8);
    // With four buttons of 106 the row counts as 456. A screen 1920 wide allows the question 930;
    // one 800 wide would allow 370, so 456 is used instead.
    const int half = screen() ? screen()->availableGeometry().width() / 2 - 30 : 600;
    questionLabel->setMaximumWidth(std::max(half, buttonsWidth));
    layout->addWidget(questionLabel);
    layout->addWidget(numberLabel);
    layout->addLayout(panel);
    // The dialog stays at the size its contents need and cannot be resized by the operator.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
