/*
 * Runs the login dialog and the dialog that picks one of several devices. ShowModal shows the text
 * before login and then the form; LoginBtnClick saves the tick boxes, disables the form and hands
 * the login to the host, by single sign-on or with a pass phrase. The form then stays disabled
 * under a wait cursor until EnableFormControls is called, by the host or when the device dialog
 * closes. That dialog finds the form through G_LoginForm, and the wait cursor's state is shared
 * through GLoginBusy.
 */
#include "dialogs/LoginForm.h"

#include "core/ExceptionHandling.h"
#include "core/HelpOpener.h"
#include "core/LoggingFrontEnd.h"
#include "core/StringConstants.h"
#include "ct_client/ServerRecords.h"
#include "dialogs/CMAMessage.h"
#include "dialogs/DialogsHost.h"
#include "platform/Registry.h"
#include "platform/UserName.h"
#include "settings/QelStartupConfigU.h"
#include "settings/QelXMLConfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int32_t kLoginHelpContext = 73;

} // namespace

// The login form created last, or nullptr; the device dialog uses it to give the form back when it
// closes.
TLoginForm* G_LoginForm = nullptr;

namespace {

void LoginTrace(const QString& line) {
    if (G_LoggingOn) GP_WriteTraceLog(line);
}

// The extension's entry filter when the all-users settings ask for numbers: digits, brackets, blank,
// hyphen, plus, point, hash and star.
const QString kNumericExtensionPattern = QStringLiteral("[0-9() \\-+.#*]*");

// The hourglass while a login is in progress; set at most once.
class TLoginCursor {
public:
    // Off takes the normal cursor away, On brings it back. Qt stacks override cursors, so the flag
    // pairs each set with one restore: a refused login calls On through EnableFormControls, and
    // the destructor's second On then does nothing.
    static void Off(bool& busy) {
        if (busy) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busy = true;
    }
    static void On(bool& busy) {
        if (!busy) return;
        QApplication::restoreOverrideCursor();
        busy = false;
    }
};
bool GLoginBusy = false;

// The browser setting single sign-on needs: the program's own name set to 1 under the script-URL
// mitigation feature key of the current user.
bool CheckSSORegistry() {
    bool ok = false;
    GP_CatchLogContinue("TLoginForm.CheckSSORegistry", [&] {
        platform::TRegistry registry;
        registry.SetRootKey(platform::HKEY_CURRENT_USER);
        if (!registry.OpenKey(
                QStringLiteral("\\Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                               "FEATURE_SCRIPTURL_MITIGATION"),
                true))
            return;
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // A missing value reads as 0. The value is written only if it isn't 1 yet, and the result
        // is true if it was there or could be written.
        ok = registry.ReadInteger(name).value_or(0) == 1 || registry.WriteInteger(name, 1);
    });
    return ok;
}

} // namespace

TLoginForm::TLoginForm(IDialogsHost& host, QWidget* parent)
    : QDialog(parent), FHost(host), FAgentDetails(new QGroupBox(QStringLiteral(" Operator Details "), this)),
      FDeviceDetails(new QGroupBox(QStringLiteral(" Device Details "), this)), FLoginName(new QLineEdit),
      FPassword(new QLineEdit), FRemember(new QCheckBox(QStringLiteral("Remember my login name"))),
      FExisting(new QCheckBox(QStringLiteral("Use existing device details"))),
      FExtensionLabel(new QLabel(QStringLiteral("Extension:"))), FExtension(new QLineEdit),
      FLoginBtn(new QPushButton(QStringLiteral("&Login"), this)),
      FCancelBtn(new QPushButton(QStringLiteral("&Cancel"), this)),
      FHelpBtn(new QPushButton(QStringLiteral("&Help"), this)) {
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("Login"));
    FAgentDetails->setObjectName(QStringLiteral("AgentDetailsGroupBox"));
    FDeviceDetails->setObjectName(QStringLiteral("DeviceDetailsGroupBox"));
    FLoginName->setObjectName(QStringLiteral("LoginName"));
    FPassword->setObjectName(QStringLiteral("LoginPassword"));
    FPassword->setEchoMode(QLineEdit::Password);
    FRemember->setObjectName(QStringLiteral("RememberMyNameCheckBox"));
    FExisting->setObjectName(QStringLiteral("ExistingDeviceDetailsCheckBox"));
    FExtension->setObjectName(QStringLiteral("ExtensionEdit"));
    FLoginBtn->setObjectName(QStringLiteral("LoginBtn"));
    FLoginBtn->setDefault(true);
    FCancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    FHelpBtn->setObjectName(QStringLiteral("HelpBtn"));

    // The fields were created without a parent; adding them to a group box's layout makes the box
    // their parent. The tab order needs them in this window, and SetControlState finds them by
    // walking the children.
    auto* agent = new QFormLayout(FAgentDetails);
    agent->addRow(QStringLiteral("Login Name:"), FLoginName);
    agent->addRow(QStringLiteral("Passphrase:"), FPassword);
    agent->addRow(QString(), FRemember);
    auto* device = new QFormLayout(FDeviceDetails);
    device->addRow(QString(), FExisting);
    device->addRow(FExtensionLabel, FExtension);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FLoginBtn);
    buttons->addWidget(FCancelBtn);
    buttons->addWidget(FHelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(FAgentDetails);
    layout->addWidget(FDeviceDetails);
    layout->addLayout(buttons);
    // Tab order as the operator reads the form.
    setTabOrder(FLoginName, FPassword);
    setTabOrder(FPassword, FRemember);
    setTabOrder(FRemember, FExisting);
    setTabOrder(FExisting, FExtension);
    setTabOrder(FExtension, FLoginBtn);
    setTabOrder(FLoginBtn, FCancelBtn);
    setTabOrder(FCancelBtn, FHelpBtn);

    // Login needs both a name and an extension, so both edits lead to the same check. textChanged
    // also fires when code sets a new text.
    connect(FLoginName, &QLineEdit::textChanged, this, &TLoginForm::LoginNameChange);
    connect(FExtension, &QLineEdit::textChanged, this, &TLoginForm::LoginNameChange);
    // clicked isn't emitted by setChecked, so code that changes this box has to call the handler
    // itself.
    connect(FExisting, &QCheckBox::clicked, this, &TLoginForm::ExistingDeviceDetailsCheckBoxClick);
    connect(FLoginBtn, &QPushButton::clicked, this, &TLoginForm::LoginBtnClick);
    connect(FHelpBtn, &QPushButton::clicked, this, [] {
        GP_CatchLogContinue("TLoginForm.HelpBtnClick", [] { GP_OpenHelpContext(kLoginHelpContext); });
    });
    connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    G_LoginForm = this;
}

TLoginForm::~TLoginForm() {
    // Cleared only if it still points here, so a form created later keeps its entry.
    if (G_LoginForm == this) G_LoginForm = nullptr;
    FPassword->clear();
    // A form destroyed during a login gives the wait cursor back.
    TLoginCursor::On(GLoginBusy);
}

// False without a startup configuration, so a true result also means that QelStartupCfg can be
// used.
bool TLoginForm::SSOUser() const {
    return QelStartupCfg && QelStartupCfg->SSO_User;
}

QString TLoginForm::LoginName() const {
    return FLoginName->text();
}

QString TLoginForm::Extension() const {
    return FExtension->text();
}

void TLoginForm::SetEnvironment() {
    GP_CatchLogContinue("TLoginForm.SetEnvironment", [&] {
        // Comes first because the lines below rely on its outcome: whether the pass phrase and the
        // existing-details box are enabled.
        EnableFormControls();
        TLoginCursor::On(GLoginBusy);
        if (!QelStartupCfg) return;
        FRemember->setChecked(QelStartupCfg->UseExistingLoginName);
        QString name;
        if (SSOUser()) {
            name = QelStartupCfg->LastUPN;
            if (name.isEmpty()) {
                // With no stored name the platform is asked for the signed-on user's principal
                // name; a failure is only traced, and the name is left for the operator to type.
                const int32_t error = platform::GetUserNameExA(platform::NameUserPrincipal, name);
                if (error != 0)
                    LoginTrace(
                        QStringLiteral("\"TLoginForm.SetEnvironment\",\"Error getting logged on username: "
                                       "error %1\"")
                            .arg(error));
            }
        } else if (FRemember->isChecked()) {
            name = QelStartupCfg->UserName;
        }
        FLoginName->setText(name);
        FPassword->clear();
        // The focus goes to what is still to be typed: the pass phrase if a name is known,
        // otherwise the name. Under single sign-on the pass phrase is disabled, so it is the name.
        if (!name.trimmed().isEmpty() && FPassword->isEnabled())
            FPassword->setFocus();
        else
            FLoginName->setFocus();
        const bool numeric = Qelcfg && Qelcfg->ContactNumberType == QLatin1String("Numeric");
        FExtension->setValidator(numeric ? new QRegularExpressionValidator(
                                               QRegularExpression(kNumericExtensionPattern), FExtension)
                                         : nullptr);
        FExtension->setText(QelStartupCfg->UserExt);
        // The stored choice counts only if the box is enabled, which needs a stored extension.
        FExisting->setChecked(FExisting->isEnabled() && QelStartupCfg->UseExistingLoginDeviceDetails);
        ExistingDeviceDetailsCheckBoxClick();
        LoginNameChange();
    });
}

// Walks the widget tree from control down and sets every widget except the form itself, which
// stays enabled. Child windows are left alone. The existing-details box has a condition of its
// own: with no stored extension it stays disabled even when everything else is enabled.
void TLoginForm::SetControlState(QWidget* control, bool enable) {
    if (control == FExisting)
        control->setEnabled(enable && QelStartupCfg && !QelStartupCfg->UserExt.isEmpty());
    else if (control != this)
        control->setEnabled(enable);
    for (QObject* child : control->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            SetControlState(widget, enable);
}

void TLoginForm::EnableFormControls() {
    GP_CatchLogContinue("TLoginForm.EnableFormControls", [&] {
        // This enables everything, including fields that should stay disabled; the following lines
        // take those back, so they must come after it.
        SetControlState(this, true);
        // A box that is disabled but ticked would keep the extension locked, with no way for the
        // operator to untick it.
        if (!FExisting->isEnabled()) FExisting->setChecked(false);
        ExistingDeviceDetailsCheckBoxClick();
        // Single sign-on uses no pass phrase.
        FPassword->setEnabled(!SSOUser());
        LoginNameChange();
        // A refused attempt leaves the pass phrase emptied: the operator types it again where it goes,
        // not on the button that was pressed.
        if (FPassword->isEnabled() && FPassword->text().isEmpty() && !FLoginName->text().trimmed().isEmpty())
            FPassword->setFocus();
        else if (FLoginName->isEnabled() && FLoginName->text().trimmed().isEmpty())
            FLoginName->setFocus();
        // Ends the wait of a login that failed or was interrupted; without one it does nothing.
        TLoginCursor::On(GLoginBusy);
    });
}

// Also disables the device group box, which LoginNameChange reads as a sign that Login must stay
// disabled.
void TLoginForm::DisableFormControls() {
    SetControlState(this, false);
}

// The extension can be typed only while the box is unticked and the device group is enabled, that
// is, not during a login.
void TLoginForm::ExistingDeviceDetailsCheckBoxClick() {
    const bool typed = !FExisting->isChecked();
    FExtensionLabel->setEnabled(typed && FDeviceDetails->isEnabled());
    FExtension->setEnabled(typed && FDeviceDetails->isEnabled());
}

// False while the existing device details are used or a login is running.
bool TLoginForm::ExtensionEnabled() const {
    return FExtension->isEnabled();
}

void TLoginForm::FocusExtension() {
    FExtension->setFocus();
}

void TLoginForm::FocusExistingDeviceDetails() {
    FExisting->setFocus();
}

// Blanks alone don't count as a name or an extension.
void TLoginForm::LoginNameChange() {
    FLoginBtn->setEnabled(FDeviceDetails->isEnabled() && !FLoginName->text().trimmed().isEmpty() &&
                          !FExtension->text().trimmed().isEmpty());
}

void TLoginForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    LoginNameChange();
    // Automatic login needs single sign-on, the remembered-name setting and an enabled Login
    // button, so a name and an extension must already be there. The zero timer lets the form
    // finish showing first, and with this as its context it doesn't fire once the form is gone.
    if (FLoginBtn->isEnabled() && QelStartupCfg && QelStartupCfg->UseExistingLoginName && SSOUser())
        QTimer::singleShot(0, this, [this] {
            LoginTrace(QStringLiteral("\"TLoginForm.FormShow\",\"Automatic SSO login initiated\""));
            LoginBtnClick();
        });
}

// Returns Accepted or Rejected like exec(). If the text shown before login isn't accepted, the
// login form never appears. That message gets this form's parent, since the form itself isn't
// visible yet.
int TLoginForm::ShowModal() {
    setResult(0);
    GP_CatchLogContinue("TLoginForm.ShowModal", [&] { FHost.ResetLoginState(); });
    if (!FHost.BeforeLoginText().trimmed().isEmpty()) {
        TCMATextForm message(FHost, parentWidget());
        if (message.exec() != QDialog::Accepted) {
            setResult(QDialog::Rejected);
            return QDialog::Rejected;
        }
    }
    return exec();
}

void TLoginForm::LoginBtnClick() {
    GP_CatchLogContinue("TLoginForm.LoginBtnClick", [&] {
        // The automatic login arrives later by timer, and Login may have been disabled by then.
        if (!FLoginBtn->isEnabled()) return;
        if (QelStartupCfg) {
            // Saved before DisableFormControls, which disables both boxes and would make these
            // tests fail. A disabled box isn't saved, so its forced state doesn't replace the
            // operator's stored choice.
            if (FExisting->isEnabled()) QelStartupCfg->SetBoolValue(0, FExisting->isChecked());
            if (FRemember->isEnabled()) QelStartupCfg->SetBoolValue(6, FRemember->isChecked());
        }
        DisableFormControls();
        TLoginCursor::Off(GLoginBusy);
        FHost.ResetSSOStage();
        if (SSOUser()) {
            // No null check is needed here: SSOUser() is true only with a configuration.
            QelStartupCfg->SetStrValue(2, FLoginName->text());
            G_LoginKind = lkSSO;
            // A failure is traced and the login goes on.
            if (!CheckSSORegistry())
                LoginTrace(
                    QStringLiteral("\"TLoginForm.LoginBtnClick\",\"ERROR: Unable to write SSO required "
                                   "value in the Registry, SSO login will probably fail\""));
            // If the request can't be made, the form is given back at once; otherwise it stays
            // disabled while the login goes on.
            if (!FHost.RequestRealmDetails(QelStartupCfg->LastUPN)) EnableFormControls();
            return;
        }
        G_LoginKind = lkRegular;
        // The box keeps its tick while disabled, so it can still be read here.
        const bool existing = FExisting->isChecked() && QelStartupCfg;
        // The pass phrase leaves the edit as a secure string; the edit keeps no copy.
        QString typed = FPassword->text();
        FPassword->clear();
        const ISecureStringPtr passphrase = CreateSecureString(typed);
        // The extension is passed in both cases. Only with existing details do the stored MAC
        // address and line number go along; otherwise an empty address and -1 are passed.
        FHost.Login(FLoginName->text(), passphrase, FExtension->text(),
                    existing ? QelStartupCfg->DeviceMACAddress : QString(),
                    existing ? QelStartupCfg->DeviceLineNumber : -1);
    });
}

// ---- duplicate device ----

TMACAddressDetailsForm::TMACAddressDetailsForm(IDialogsHost& host, QWidget* parent)
    : QDialog(parent), FHost(host), FCombo(new QComboBox), FOK(new QPushButton(QStringLiteral("OK"), this)),
      FCancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("MACAddressDetailsForm"));
    setWindowTitle(QStringLiteral("Duplicate Device"));
    FCombo->setObjectName(QStringLiteral("MacAddressComboBox"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("MAC Address:"), FCombo);
    static const char* const labels[] = {
        "Directory Number:", "Description:", "Route Partition:", "Calling Search Space:"};
    // The order of the labels must match the indexes that MacAddressComboBoxChange fills: 0
    // number, 1 description, 2 partition, 3 search space.
    for (int32_t index = 0; index < 4; ++index) {
        FDetails[index] = new QLineEdit;
        FDetails[index]->setReadOnly(true);
        form->addRow(QString::fromLatin1(labels[index]), FDetails[index]);
    }
    FOK->setObjectName(QStringLiteral("OKButton"));
    FCancel->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOK);
    buttons->addWidget(FCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(FCombo, &QComboBox::currentIndexChanged, this, &TMACAddressDetailsForm::MacAddressComboBoxChange);
    connect(FOK, &QPushButton::clicked, this, &TMACAddressDetailsForm::OKButtonClick);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the empty state: no details, OK disabled and Cancel as the default button.
    MacAddressComboBoxChange();
}

TMACAddressDetailsForm::~TMACAddressDetailsForm() = default;

// Empties the combo and FRows together, since an entry's index is also its index in FRows.
void TMACAddressDetailsForm::ClearForm() {
    FCombo->clear();
    FRows.clear();
    MacAddressComboBoxChange();
}

// Takes ownership of the row; a null one is ignored. With line numbers 1 and 3 present, another 1
// goes to index 1 and a 4 to index 3 of the resulting list.
void TMACAddressDetailsForm::AddMACAddressDetails(std::unique_ptr<TMacAddressInfo> info) {
    GP_CatchLogContinue("TMACAddressDetailsForm.AddMACAddressDetails", [&] {
        if (!info) return;
        // Before the first row with a greater line number: equal numbers keep their arrival order.
        size_t at = 0;
        while (at < FRows.size() && FRows[at]->Line_Index <= info->Line_Index)
            ++at;
        // A first entry makes the combo select it and report the change before FRows holds the
        // row. The signal is blocked, and the display is refreshed once at the end.
        const QSignalBlocker quiet(FCombo);
        // The address is read before the next line moves info away.
        FCombo->insertItem(int(at), info->MACAddress);
        FRows.insert(FRows.begin() + qsizetype(at), std::move(info));
        // Nothing stays selected while rows arrive; showEvent picks the first one.
        FCombo->setCurrentIndex(-1);
    });
    MacAddressComboBoxChange();
}

// nullptr for -1, the combo's index without a selection, and for an index past the end. The
// pointer is valid until the rows are cleared.
const TMacAddressInfo* TMACAddressDetailsForm::Row(int32_t index) const {
    return index >= 0 && size_t(index) < FRows.size() ? FRows[size_t(index)].get() : nullptr;
}

void TMACAddressDetailsForm::showEvent(QShowEvent* event) {
    // Selecting the first row fills the details and enables OK through the change signal. A
    // selection already made is kept.
    if (FCombo->currentIndex() < 0 && !FRows.empty()) FCombo->setCurrentIndex(0);
    QDialog::showEvent(event);
}

void TMACAddressDetailsForm::MacAddressComboBoxChange() {
    const TMacAddressInfo* row = Row(FCombo->currentIndex());
    const auto orNone = [](const QString& text) { return text.isEmpty() ? strNONE_TEXT : text; };
    FDetails[0]->setText(row ? row->DirectoryNumber : QString());
    FDetails[1]->setText(row ? row->DeviceDesc : QString());
    // Only a partition or search space that is empty in a chosen row gets the "none" text; without
    // a row the fields are blank.
    FDetails[2]->setText(row ? orNone(row->PartitionIdentifier) : QString());
    FDetails[3]->setText(row ? orNone(row->CSSIdentifier) : QString());
    FOK->setEnabled(row != nullptr);
    // The default button moves between OK and Cancel, so Enter cancels when there is nothing to
    // choose.
    FOK->setDefault(row != nullptr);
    FCancel->setDefault(row == nullptr);
}

void TMACAddressDetailsForm::OKButtonClick() {
    GP_CatchLogContinue("TMACAddressDetailsForm.OKButtonClick", [&] {
        const TMacAddressInfo* row = Row(FCombo->currentIndex());
        if (!row) return;
        LoginTrace(QStringLiteral("\"TMACAddressDetailsForm.OKButtonClick\",\"ContinueLogin\""));
        // The login is continued before the dialog closes; closing it then enables the login form
        // through done.
        FHost.ContinueLogin(row->MACAddress, row->Line_Index);
    });
    accept();
}

// QDialog's accept and reject both end here, so OK, Cancel and Escape all enable the login form
// again and give the wait cursor back. If the form is already gone, only a trace is written.
void TMACAddressDetailsForm::done(int result) {
    QDialog::done(result);
    if (G_LoginForm)
        G_LoginForm->EnableFormControls();
    else
        LoginTrace(
            QStringLiteral("\"G_LoginForm.EnableFormControls would have failed!!!!!!!!!!!!!!!!!!!!!\""));
}
