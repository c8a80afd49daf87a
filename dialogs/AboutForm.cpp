/*
 * Builds the dialog's labels and button once in the constructor, then changes only its caption and
 * colours. A released key goes from keyReleaseEvent to FormKeyUp, which flips a logging setting
 * through QelStartupCfg, calls GP_SetupInterfaceLogging and has the captions rebuilt. The logging
 * state is read from the shared G_LoggingOn and G_FullLoggingOn flags and not kept in the form, so
 * SetupCaption has to run again after a switch.
 */
#include "dialogs/AboutForm.h"

#include "call_handling/InterfaceLogging.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "core/RollingLog2U.h"
#include "core/StringConstants.h"
#include "session/ui/StatusUI.h"
#include "settings/QelStartupConfigU.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace {

const QString kProductName = QStringLiteral("Quorvel Sorvane");
const QString kPlatformName = QStringLiteral("Quorvel Ostwick");
// The build label: the product code and the version the console reports to the server.
const QString kBuildLabel = QStringLiteral("Qel.14.0.2.4732");
// Shown on one unwrapped line whose width sets the dialog's minimum width, so a longer text widens
// the box.
const QString kLegalNotice = QStringLiteral("Copyright (c) Keldry. All rights reserved.");
const QString kLegalParagraph =
    QStringLiteral("This program is protected by copyright law and international treaties. Unauthorised "
                   "reproduction or distribution of this program, or any portion of it, may result in severe "
                   "civil and criminal penalties.");

void AboutTrace(const QString& line) {
    if (G_LoggingOn) GP_WriteTraceLog(line);
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent), FVersion(new QLabel), FOK(new QPushButton(QStringLiteral("&OK"), this)),
      FLegal(new QLabel(kLegalNotice)), FPoweredBy(new QLabel(QStringLiteral("Powered by <b>Keldry</b>"))) {
    setObjectName(QStringLiteral("AboutForm"));
    auto* application = new QLabel(kProductName.trimmed());
    application->setObjectName(QStringLiteral("ApplicationLabel"));
    QFont big = application->font();
    // Relative to the default font, so the heading stays larger than the other labels: a 9-point
    // default gives 15.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    application->setFont(big);
    auto* platform = new QLabel(QStringLiteral("For ") + kPlatformName.trimmed());
    platform->setObjectName(QStringLiteral("PlatformLabel"));
    FVersion->setObjectName(QStringLiteral("VersionLabel"));
    FVersion->setText(QStringLiteral("Version: ") + kBuildLabel.trimmed());
    QLabel* legal = FLegal;
    legal->setObjectName(QStringLiteral("LegalLabel"));
    auto* paragraph = new QLabel(kLegalParagraph);
    paragraph->setWordWrap(true);
    QLabel* powered = FPoweredBy;
    powered->setObjectName(QStringLiteral("PoweredByLabel"));
    FOK->setObjectName(QStringLiteral("OKButton"));
    FOK->setDefault(true);
    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
    // Installed on the dialog, so the labels created without a parent become its children, and are
    // freed with it, once they are added.
    auto* layout = new QGridLayout(this);
    layout->addWidget(application, 0, 0, 1, 2);
    layout->addWidget(platform, 1, 0, 1, 2);
    layout->addWidget(FVersion, 2, 0, 1, 2);
    layout->addWidget(legal, 3, 0, 1, 2);
    layout->addWidget(paragraph, 4, 0, 1, 2);
    layout->addWidget(powered, 5, 0);
    layout->addWidget(FOK, 5, 1, Qt::AlignRight);
    // The legal line is never cut: the box is at least as wide as it, plus the margin.
    setMinimumWidth(legal->sizeHint().width() + layout->contentsMargins().left() + 8);
    SetupCaption();
}

// Builds the whole caption anew, so repeated calls do not pile up mode texts. With trace logging
// off no mode is added; with it on, G_FullLoggingOn picks which of the two mode texts ends the
// caption.
void TAboutForm::SetupCaption() {
    QString caption = strABOUT.trimmed() + QLatin1Char(' ') + kProductName;
    if (G_LoggingOn)
        caption += QLatin1Char(' ') + (G_FullLoggingOn ? strFULL_LOGGING_MODE : strLOGGING_MODE).trimmed();
    setWindowTitle(caption);
}

// Works on copies of the current palettes, so the colour roles not set here keep their values.
void TAboutForm::Recolour(const QColor& background, const QColor& text) {
    QPalette own = palette();
    own.setColor(QPalette::Window, background);
    own.setColor(QPalette::WindowText, text);
    setPalette(own);
    // The maker's two labels are set as well, so that no colour of their own can outlast the switch.
    for (QLabel* label : {FLegal, FPoweredBy}) {
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, text);
        label->setPalette(colours);
    }
}

void TAboutForm::keyReleaseEvent(QKeyEvent* event) {
    FormKeyUp(event->key(), event->modifiers());
    QDialog::keyReleaseEvent(event);
}

void TAboutForm::FormKeyUp(int key, Qt::KeyboardModifiers modifiers) {
    GP_CatchLogContinue("TAboutForm.FormKeyUp", [&] {
        // Other modifier bits, such as the keypad's, are masked out first, so they cannot spoil
        // the exact match with Ctrl+Alt; Shift or Meta held as well does spoil it.
        const Qt::KeyboardModifiers held =
            modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (held != (Qt::ControlModifier | Qt::AltModifier) || QApplication::mouseButtons() != Qt::NoButton ||
            !QelStartupCfg)
            return;
        if (key == Qt::Key_T) {
            // Full logging is cleared whichever way the trace switch goes, so it has to be asked
            // for again after trace logging is turned on.
            QelStartupCfg->SetFullLoggingOn(false);
            const bool on = !G_LoggingOn;
            QelStartupCfg->SetLoggingOn(on);
            if (on)
                GP_OpenRuntimeTraceLog();
            else if (const auto log = G_RuntimeTraceLog.load()) {
                G_TraceLogOpen = false;
                log->StopLogging(true);
            }
            GP_SetupInterfaceLogging();
        } else if (key == Qt::Key_F && G_LoggingOn) {
            // The value the setter returns, not the one asked for, chooses the message traced
            // below.
            const bool full = QelStartupCfg->SetFullLoggingOn(!G_FullLoggingOn);
            GP_SetupInterfaceLogging();
            AboutTrace(full ? QStringLiteral("\"Full logging enabled by the user\"")
                            : QStringLiteral("\"Full logging disabled by the user\""));
            AboutTrace(G_DBLoggingOn ? QStringLiteral("\"DB logging currently enabled\"")
                                     : QStringLiteral("\"DB logging not currently enabled\""));
        } else {
            // Any other key leaves the lambda here, so the captions are refreshed only after a
            // switch.
            return;
        }
        if (IStatusUI* status = GP_FindService<IStatusUI>()) status->SetupApplicationCaption();
        SetupCaption();
    });
}
