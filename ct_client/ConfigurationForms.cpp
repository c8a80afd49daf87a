/*
 * Turns the form and size word of a counted record into a checked byte count, and lends a secret
 * out as plain text for the length of a write. ConfigurationRecordSize finds the word through
 * FormWords and raises ERecordBounds before an entry is read; ConfigurationRecordHasEntries then
 * decides whether reading goes on past the size check. The secret helpers pair Retrieve with
 * Release.
 */
#include "ct_client/ConfigurationForms.h"

#include <QtEndian>

TConfigurationFormWords FormWords(TConfigurationForm form) {
    switch (form) {
    case cfListA:
        return {8, 8, 12, 0};
    case cfListB:
        return {12, 8, 8, 0};
    // The size word already counts the whole record here, so nothing is added.
    case cfListB2:
    case cfListC:
        return {12, 0, 8, 0};
    case cfListD:
        return {8, 0, 12, 0};
    case cfSingleE:
        return {12, 16, -1, 8};
    case cfSingleF:
        return {8, 16, -1, 12};
    case cfFixed:
        break;
    }
    // A fixed record has no size word: offset 0 lies in its header, so these values must not be
    // used to size one.
    return {0, 0, -1, 0};
}

const char* FormName(TConfigurationForm form) {
    switch (form) {
    case cfFixed:
        return "fixed";
    case cfListA:
        return "list A";
    case cfListB:
        return "list B";
    case cfListB2:
        return "list B'";
    case cfListC:
        return "list C";
    case cfListD:
        return "list D";
    case cfSingleE:
        return "single E";
    case cfSingleF:
        return "single F";
    }
    return "?";
}

uint64_t ConfigurationRecordSize(TConfigurationForm form, const uint8_t* data, uint64_t available) {
    const QString name = QString::fromLatin1(FormName(form));
    const TConfigurationFormWords words = FormWords(form);
    // A list A record needs only its length word when that word is 0.
    const uint64_t needed = form == cfListA ? 12 : ICD_CONFIG_LIST_HEAD;
    // Covers the four-byte read below: a word at offset 8 ends at 12, one at offset 12 ends at 16.
    if (available < needed)
        throw ERecordBounds(QStringLiteral("%1 record: %2 bytes left, its words need %3")
                                .arg(name)
                                .arg(available)
                                .arg(needed));
    const int32_t word = qFromLittleEndian<int32_t>(data + words.SizeOffset);
    // Added in 64 bits, so a word near the int32 maximum cannot wrap.
    const int64_t size = int64_t(word) + words.SizeAddend;
    int64_t least = ICD_CONFIG_LIST_HEAD;
    // With word 3 both lists give 11 bytes: list B passes, list A is refused.
    if ((form == cfListA && word == 0) || form == cfListB) least = ICD_HEADER_SIZE;
    if (size < least)
        throw ERecordBounds(
            QStringLiteral("%1 record: size word %2 gives %3 bytes, below the %4 it announces")
                .arg(name)
                .arg(word)
                .arg(size)
                .arg(least));
    if (uint64_t(size) > available)
        throw ERecordBounds(
            QStringLiteral("%1 record: size word %2 gives %3 bytes, beyond the %4 left in the message")
                .arg(name)
                .arg(word)
                .arg(size)
                .arg(available));
    return uint64_t(size);
}

bool ConfigurationRecordHasEntries(TConfigurationForm form, uint64_t size) {
    return form == cfFixed || size >= ICD_CONFIG_LIST_HEAD;
}

namespace ct_detail {

TSecretForWrite::TSecretForWrite(const ISecureStringPtr& secret) : FSecret(secret) {
    // Without a secret the text stays empty and is written as such.
    if (!FSecret) return;
    FPlain = FSecret->Retrieve();
    FText = FPlain->ToString();
}

// Also runs when the write throws, so the plain text does not outlive it.
TSecretForWrite::~TSecretForWrite() {
    WipeString(FText);
    if (FSecret) FSecret->Release(FPlain);
}

} // namespace ct_detail

QString SecretText(const ISecureStringPtr& secret) {
    if (!secret) return {};
    IPlainStringPtr plain = secret->Retrieve();
    QString text = plain->ToString();
    // Gives the result its own buffer before the plain string is released.
    text.detach();
    secret->Release(plain);
    return text;
}

ISecureStringPtr MakeSecret(QString text) {
    return CreateSecureString(text);
}
