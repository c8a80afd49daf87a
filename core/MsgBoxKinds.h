#pragma once

// The kinds and options of the non-blocking message box (GP_DisplayMsgBox): the kind selects the box and
// what follows the operator's answer; the option is handed on to the box unchanged.

#include <cstdint>

enum TMsgBoxKind : int32_t {
    mbkPlain = 1,                 // the text in a message dialog
    mbkMaximizedPlain = 2,        // the same, once the application window has been brought up
    mbkExtensionOutOfService = 3, // only while the main window shows the out-of-service picture
    mbkReconnectPublisher = 4,    // the question whether to return to the publisher
    mbkPhoneSettingsChanged = 5,  // the phone-settings-changed notice
    mbkModalForm = 6,             // a modal form that stays open while other forms are closed
    mbkPassphraseChanged = 9,     // after it, the open passphrase change completes as successful
    mbkPassphraseExpiry = 10,     // a question with the caption given; yes opens the passphrase change
};

// The option values in use, named by what their callers ask for.
enum TMsgBoxOption : uint16_t {
    mboNone = 0,                   // the box's own default
    mboOK = 0x04,                  // the OK button alone
    mboYesNoCancelQuestion = 0x23, // Yes, No and Cancel; a question
    mboYesNoQuestion = 0x24,       // Yes and No; a question
    mboInformationOK = 0x40,       // information with OK
};
