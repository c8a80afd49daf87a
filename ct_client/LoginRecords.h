#pragma once
// Records of login, logout and password change: the login request with its password part, the 1768-byte
// login and logout replies, the password change both ways and the password expiry notice.

#include "ct_client/RecordIO.h"

#include <QString>

#include <cstdint>

// Login request (3), sent: a fixed part and the password part of the byte count at offset 4744.
struct TLoginRequestRecord {
    TRecordHeader Header;
    uint16_t ClientType = 4; // ICDCLT_CONSOLE
    QString LoginName;
    QString MACAddress;
    QString Token; // single sign-on token; empty for a password login
    uint8_t LoginOption = 2;
    QString Extension;
    int32_t PhoneType = 1;
    int32_t LineIndex = -1;
    uint16_t PasswordBytes = 0;
    QString Password; // the password's hash, or the password; empty for a token login
};

template <class TIO> void Layout(TIO& io, TLoginRequestRecord& r) {
    io.FixedPart(4748);
    io.Header(r.Header);
    io.U16(8, r.ClientType);
    io.Chars(10, 255, r.LoginName);
    io.Chars(522, 15, r.MACAddress);
    io.Chars(554, 2048, r.Token);
    io.U8(4652, r.LoginOption);
    io.Chars(4654, 40, r.Extension);
    io.I32(4736, r.PhoneType);
    io.I32(4740, r.LineIndex);
    io.U16(4744, r.PasswordBytes);
    io.SeqWide(r.PasswordBytes, r.Password);
}

// The agent options of the login reply's word at offset 1644, by bit.
inline constexpr const char* ICDAgentOptionNames[] = {"ICDInd",
                                                      "HotDeskingInd",
                                                      "WEBInd",
                                                      "SupervisorInd",
                                                      "WallboardInd",
                                                      "WallboardDisableInd",
                                                      "QueueStatusInd",
                                                      "SetNotReadyInd",
                                                      "ForwardingChangeInd",
                                                      "ClearHeldCallsInd",
                                                      "ConsoleInd",
                                                      "CampaignInd",
                                                      "MailInd",
                                                      "VoiceInd",
                                                      "ScriptInd",
                                                      "DisableCallControl",
                                                      "BespokeAppInd"};
constexpr int ICDAgentOptionCount = int(sizeof(ICDAgentOptionNames) / sizeof(ICDAgentOptionNames[0]));

// Login reply (3) and logout reply (4), received with status 2.
struct TLoginReplyRecord {
    TRecordHeader Header;
    uint16_t ResultDetail = 0;
    QString ClientReference;
    QString Extension;
    QString DDID;
    QString MACAddress;
    QString DeviceDesc;
    QString PartitionIdentifier;
    QString PartitionDesc;
    QString CSSIdentifier;
    QString CSSDesc;
    int32_t LineIndex = 0;
    QString FullName;
    QString DDI;
    QString VirtualDDI;
    uint16_t Security = 0;
    QString RemoteAccessNo;
    uint16_t DeviceConfiguration = 0;
    uint16_t CallDeliveryMode = 0;
    bool RemoteProcessing = false;
    uint16_t DefaultForwardNoAnswerDelay = 0;
    QString WebDirDefaultBranch;
    QString WebDirDefaultDept;
    QString WebDirWindowsLogin;
    QString WebDirExtension;
    QString RRG_Pkid;
    QString Role_Pkid;
    QString Contact_Unique_Ref;
    uint32_t Options = 0; // ICDAgentOptionNames by bit
    bool Reset = false;
    int32_t ReasonType = 0;
    int32_t WarningMessageCount = 0;
    int64_t TimeLeft = 0;
    int32_t IdleTimeOut = 0; // minutes, 0 for none
    QString CredentialPolicy_Pkid;
    bool AccountDisable = false;
};

template <class TIO> void Layout(TIO& io, TLoginReplyRecord& r) {
    io.Fixed(1768);
    io.Header(r.Header);
    io.U16(8, r.ResultDetail);
    io.Chars(10, 9, r.ClientReference);
    io.Chars(30, 40, r.Extension);
    io.Chars(112, 40, r.DDID);
    io.Chars(194, 15, r.MACAddress);
    io.Chars(226, 128, r.DeviceDesc);
    io.Chars(484, 40, r.PartitionIdentifier);
    io.Chars(566, 50, r.PartitionDesc);
    io.Chars(668, 40, r.CSSIdentifier);
    io.Chars(750, 50, r.CSSDesc);
    io.I32(852, r.LineIndex);
    io.Chars(856, 50, r.FullName);
    io.Chars(958, 40, r.DDI);
    io.Chars(1040, 40, r.VirtualDDI);
    io.U16(1122, r.Security);
    io.Chars(1124, 40, r.RemoteAccessNo);
    io.U16(1206, r.DeviceConfiguration);
    io.U16(1208, r.CallDeliveryMode);
    io.Bool8(1210, r.RemoteProcessing);
    io.U16(1212, r.DefaultForwardNoAnswerDelay);
    io.Chars(1214, 9, r.WebDirDefaultBranch);
    io.Chars(1234, 9, r.WebDirDefaultDept);
    io.Chars(1254, 30, r.WebDirWindowsLogin);
    io.Chars(1316, 50, r.WebDirExtension);
    io.Chars(1418, 36, r.RRG_Pkid);
    io.Chars(1492, 38, r.Role_Pkid);
    io.Chars(1570, 36, r.Contact_Unique_Ref);
    io.U32(1644, r.Options);
    io.Bool8(1671, r.Reset);
    io.I32(1672, r.ReasonType);
    io.I32(1676, r.WarningMessageCount);
    io.I64(1680, r.TimeLeft);
    io.I32(1688, r.IdleTimeOut);
    io.Chars(1692, 36, r.CredentialPolicy_Pkid);
    io.Bool8(1766, r.AccountDisable);
}

// Password change request (5), sent: four counted texts after a byte count of everything behind offset 12.
struct TPasswordChangeRecord {
    TRecordHeader Header;
    QString CurrentHash;
    QString NewHash;
    QString CipherText; // the new password under the session key, Base64
    QString IV;         // 32 hexadecimal characters
};

template <class TIO> void Layout(TIO& io, TPasswordChangeRecord& r) {
    io.FixedPart(12);
    io.template SizeField<uint16_t>(8, 12);
    io.Header(r.Header);
    io.Counted32(r.CurrentHash);
    io.Counted32(r.NewHash);
    io.Counted32(r.CipherText);
    io.Counted32(r.IV);
}

// Password change reply (5), received with status 2: 12 bytes and L more, L at offset 8; the result is the
// i32 after the header when L is not 0.
struct TPasswordChangeReplyRecord {
    TRecordHeader Header;
    bool HasResult = false;
    int32_t Result = 0;
};

template <class TIO> void Layout(TIO& io, TPasswordChangeReplyRecord& r) {
    io.FixedPart(12);
    io.template SizeField<uint16_t>(8, 12);
    io.Header(r.Header);
    if constexpr (TIO::Direction == ldRead) r.HasResult = io.Remaining() > 0;
    if (r.HasResult) io.SeqI32(r.Result);
}

// Password expiry (697), received with status 2.
struct TPasswordExpiryRecord {
    TRecordHeader Header;
    int32_t ReasonType = 0;
    int32_t WarningMessageCount = 0;
    int64_t TimeLeft = 0;
};

template <class TIO> void Layout(TIO& io, TPasswordExpiryRecord& r) {
    io.Fixed(24);
    io.Header(r.Header);
    io.I32(8, r.ReasonType);
    io.I32(12, r.WarningMessageCount);
    io.I64(16, r.TimeLeft);
}
