/*
 * Exercises the protected string through its whole life: plain text goes in, is held as a
 * protected buffer, comes out through a retrieval and is wiped on release. The tests share one
 * piece of state, the injected protection error, which has to be back at zero before a later step
 * expects protection to work. Retrieval is exclusive, so each successful Retrieve is paired with a
 * Release before the text is read or replaced again. Several checks rely on QString's implicit
 * sharing, since who else holds a character block decides whether it may be zeroed.
 */
#include "core/SecureString.h"
#include "platform/ProtectedMemory.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <memory>

namespace {

// Clears any injected protection failure when a test ends, also when it fails.
struct ProtectionFailure {
    // Each argument is an errno value, protect first and unprotect second, and 0 leaves that
    // direction working. The injected number is what the tests later read back from
    // EOSError::ErrorCode.
    ProtectionFailure(int32_t protectError, int32_t unprotectError) {
        platform::SetProtectMemoryFailure(protectError, unprotectError);
    }
    // Resets both directions to 0 instead of restoring earlier values, so ending a nested guard
    // would also cancel the outer one.
    ~ProtectionFailure() { platform::SetProtectMemoryFailure(0, 0); }
};

// The detach gives the constructor a block with no other holder, so taking the text over cannot
// disturb the caller's value, which the tests compare against afterwards.
std::shared_ptr<TSecureString> MakeSecure(const QString& value) {
    QString text = value;
    text.detach();
    return std::make_shared<TSecureString>(text);
}

// Performs one complete retrieve and release cycle, so the secret must not be retrieved already,
// or Retrieve throws. Afterwards the secret can be retrieved again.
QString RetrieveText(ISecureString& secure) {
    IPlainStringPtr plain = secure.Retrieve();
    QString text = plain->ToString();
    text.detach(); // the plain object's own memory is zeroed on release
    secure.Release(plain);
    return text;
}

// Returns true for an empty string as well, so callers check the size separately to prove that
// characters were overwritten and not merely dropped.
bool AllZero(const QString& text) {
    for (QChar c : text)
        if (c.unicode() != 0) return false;
    return true;
}

} // namespace

TEST(SecureStringTest, BufferIsPaddedToSixteenBytesAndNeverHoldsThePlainBytes) {
    struct Case {
        QString text;
        size_t bufferSize;
    };
    // The expected size is two bytes per UTF-16 unit, rounded up to a multiple of 16. One unit is
    // 2 bytes and gives 16, while sixteen units are 32 bytes and stay at 32, because a full block
    // gets no extra padding.
    const Case cases[] = {
        {QStringLiteral("0123456789"), 32}, // 20 bytes
        {QStringLiteral("Pa$$w0rd"), 16},   // exactly one block
        {QStringLiteral("x"), 16},
        {QStringLiteral("abcdefghijklmnop"), 32},                // exactly two blocks
        {QString::fromUtf8("p\xC3\xA4ss \xF0\x9F\x94\x91"), 16}, // non-ASCII with a surrogate pair: 7 units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto secure = MakeSecure(c.text);
        ASSERT_EQ(secure->ProtectedBuffer().size(), c.bufferSize);
        // Length counts UTF-16 units of the text, not padded bytes: ten characters report 10
        // although the buffer holds 32 bytes.
        EXPECT_EQ(secure->Length(), c.text.size());

        const QByteArray plainBytes(reinterpret_cast<const char*>(c.text.utf16()), c.text.size() * 2);
        const QByteArray buffer(reinterpret_cast<const char*>(secure->ProtectedBuffer().data()),
                                static_cast<qsizetype>(secure->ProtectedBuffer().size()));
        EXPECT_FALSE(buffer.contains(plainBytes));
        // Also looks for just the first two characters, which catches a buffer that is only partly
        // protected. For the one-character case, left(4) yields its 2 bytes.
        EXPECT_FALSE(buffer.contains(plainBytes.left(4)));

        EXPECT_EQ(RetrieveText(*secure), c.text);
    }
}

TEST(SecureStringTest, EmptyTextKeepsNoBufferAndRetrievesWithoutTheSystem) {
    auto secure = MakeSecure(QString());
    EXPECT_TRUE(secure->ProtectedBuffer().empty());
    // An unprotection that would fail shows that retrieving never asks the system.
    ProtectionFailure failure(ENOSYS, ENOSYS);
    IPlainStringPtr plain = secure->Retrieve();
    EXPECT_TRUE(plain->ToString().isEmpty());
    secure->Release(plain);
}

TEST(SecureStringTest, RetrieveAssignReleaseStates) {
    auto secure = MakeSecure(QStringLiteral("first secret"));

    IPlainStringPtr plain = secure->Retrieve();
    EXPECT_TRUE(secure->Retrieved());
    try {
        secure->Retrieve();
        // FAIL ends the test by returning, not by throwing, so the catch below sees only the
        // exception from the call under test.
        FAIL() << "second retrieval accepted";
    } catch (const ESecureStringUnavailable& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("You have already retrieved the string"));
    }
    QString replacement = QStringLiteral("second secret");
    // Moves the literal into writable memory of its own, so the later successful Assign receives
    // text it can overwrite.
    replacement.detach();
    try {
        secure->Assign(replacement);
        FAIL() << "overwrite while retrieved accepted";
    } catch (const ESecureStringUnavailable& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("You are unable to overwrite the string as it is currently being retrieved"));
    }
    // The refused overwrite changed nothing: neither the secret nor the caller's text.
    EXPECT_EQ(replacement, QStringLiteral("second secret"));
    EXPECT_EQ(plain->ToString(), QStringLiteral("first secret"));

    secure->Release(plain);
    // Release takes the caller's pointer by reference and nulls it, so the plain object is not
    // kept alive by this variable.
    EXPECT_EQ(plain, nullptr);
    EXPECT_FALSE(secure->Retrieved());
    EXPECT_EQ(RetrieveText(*secure), QStringLiteral("first secret"));

    secure->Assign(replacement);
    EXPECT_TRUE(replacement.isEmpty());
    EXPECT_EQ(RetrieveText(*secure), QStringLiteral("second secret"));
    // Thirteen characters are 26 bytes, which round up to 32.
    EXPECT_EQ(secure->ProtectedBuffer().size(), 32u);
}

TEST(SecureStringTest, CallersTextIsWipedWithoutCorruptingOtherHolders) {
    QString text = QString::fromUtf8("Sup3r-S3cret!");
    ISecureStringPtr secure = CreateSecureString(text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(RetrieveText(*secure), QStringLiteral("Sup3r-S3cret!"));

    // Memory that another QString shares (a widget's text, a setting) is theirs: only the variable is
    // emptied.
    QString shared = QString::fromUtf8("from an edit box");
    // This copy shares one character block with the variable above; zeroing that block would show
    // up here.
    const QString holder = shared;
    ISecureStringPtr fromShared = CreateSecureString(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(holder, QStringLiteral("from an edit box"));
    EXPECT_EQ(RetrieveText(*fromShared), QStringLiteral("from an edit box"));

    // Text in read-only storage cannot be overwritten; it is only dropped.
    QString literal = QStringLiteral("literal");
    ISecureStringPtr fromLiteral = CreateSecureString(literal);
    EXPECT_TRUE(literal.isEmpty());
    EXPECT_EQ(RetrieveText(*fromLiteral), QStringLiteral("literal"));
}

TEST(SecureStringTest, PlainStringWipesItsTextWhenTheLastReferenceGoes) {
    auto secure = MakeSecure(QStringLiteral("transient"));
    IPlainStringPtr plain = secure->Retrieve();
    // Deliberately not detached: the copy shares the plain object's characters, which makes the
    // wipe on release observable.
    const QString copy = plain->ToString();
    secure->Release(plain);
    // The length must still be 9, otherwise the zero check would pass on an empty string.
    ASSERT_EQ(copy.size(), 9);
    EXPECT_TRUE(AllZero(copy));
}

TEST(SecureStringTest, SameTextComparesExactlyAndLeavesBothRetrievable) {
    struct Case {
        QString a;
        QString b;
        bool same;
    };
    const Case cases[] = {
        {QStringLiteral("Secret"), QStringLiteral("Secret"), true},
        {QStringLiteral("Secret"), QStringLiteral("secret"), false},
        {QStringLiteral("Secret"), QStringLiteral("Secret "), false},
        {QString(), QString(), true},
        {QString(), QStringLiteral("x"), false},
        {QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("e\xCC\x81"), false}, // no normalisation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.a + "|" + c.b).toStdString());
        auto a = MakeSecure(c.a);
        auto b = MakeSecure(c.b);
        // Compared in both directions, since each side takes its turn as the caller and as the
        // argument.
        EXPECT_EQ(a->SameText(b), c.same);
        EXPECT_EQ(b->SameText(a), c.same);
        EXPECT_EQ(RetrieveText(*a), c.a);
        EXPECT_EQ(RetrieveText(*b), c.b);
    }

    auto a = MakeSecure(QStringLiteral("alone"));
    EXPECT_FALSE(a->SameText(nullptr));
    // Comparing a secret with itself must not retrieve it twice, because a second retrieval would
    // throw.
    EXPECT_TRUE(a->SameText(a));
    EXPECT_EQ(RetrieveText(*a), QStringLiteral("alone"));
}

TEST(SecureStringTest, SameTextReleasesItsOwnRetrievalWhenTheOtherIsBusy) {
    auto a = MakeSecure(QStringLiteral("one"));
    auto b = MakeSecure(QStringLiteral("one"));
    IPlainStringPtr held = b->Retrieve();
    EXPECT_THROW(a->SameText(b), ESecureStringUnavailable);
    // The exception must not leave this side marked as retrieved, or its text would stay blocked
    // with nobody holding a plain string to release.
    EXPECT_FALSE(a->Retrieved());
    // The other holder's retrieval is untouched.
    EXPECT_TRUE(b->Retrieved());
    EXPECT_EQ(held->ToString(), QStringLiteral("one"));
    b->Release(held);
}

TEST(SecureStringTest, FailedProtectionRaisesTheSystemErrorAndKeepsNoPlainBytes) {
    ProtectionFailure failure(ENOSYS, 0);
    QString text = QString::fromUtf8("never stored");
    try {
        CreateSecureString(text);
        FAIL() << "store without protection accepted";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOSYS);
    }
    EXPECT_TRUE(text.isEmpty());

    // An empty text needs no protection.
    QString empty;
    EXPECT_NO_THROW(CreateSecureString(empty));

    // A failed overwrite leaves an unusable secret that refuses retrieval instead of yielding garbage.
    platform::SetProtectMemoryFailure(0, 0);
    auto secure = MakeSecure(QStringLiteral("kept"));
    platform::SetProtectMemoryFailure(EIO, 0);
    QString next = QString::fromUtf8("lost");
    EXPECT_THROW(secure->Assign(next), EOSError);
    EXPECT_TRUE(secure->ProtectedBuffer().empty());
    // Protection works again from here, so the exception below comes from the state the failed
    // Assign left behind and not from an injected error.
    platform::SetProtectMemoryFailure(0, 0);
    EXPECT_THROW(secure->Retrieve(), EOSError);
}

TEST(SecureStringTest, FailedUnprotectionRaisesAndBlocksUntilReleased) {
    auto secure = MakeSecure(QStringLiteral("locked away"));
    {
        ProtectionFailure failure(0, EPERM);
        try {
            secure->Retrieve();
            FAIL() << "retrieval without unprotection accepted";
        } catch (const EOSError& e) {
            EXPECT_EQ(e.ErrorCode(), EPERM);
        }
    }
    // The failed attempt still counts as a retrieval, so the secret stays blocked until Release is
    // called.
    EXPECT_TRUE(secure->Retrieved());
    EXPECT_THROW(secure->Retrieve(), ESecureStringUnavailable);
    // The failed Retrieve returned no object, so a null pointer is passed; Release still clears
    // the retrieved state.
    IPlainStringPtr none;
    secure->Release(none);
    EXPECT_EQ(RetrieveText(*secure), QStringLiteral("locked away"));
}

TEST(SecureStringTest, WipingZeroesOnlyMemoryNobodyElseHolds) {
    // Repeating builds a fresh block of 3 * 5 = 15 characters with a single holder, unlike the
    // literal itself, which lives in read-only storage.
    QString own = QStringLiteral("abc").repeated(5);
    ASSERT_TRUE(own.isDetached());
    // True means the characters were overwritten in place; the size stays 15.
    EXPECT_TRUE(ZeroStringChars(own));
    EXPECT_EQ(own.size(), 15);
    EXPECT_TRUE(AllZero(own));

    QString shared = QStringLiteral("xyz").repeated(3);
    const QString holder = shared;
    EXPECT_FALSE(ZeroStringChars(shared));
    EXPECT_EQ(holder, QStringLiteral("xyzxyzxyz"));

    QString literal = QStringLiteral("literal");
    EXPECT_FALSE(ZeroStringChars(literal));
    EXPECT_EQ(literal, QStringLiteral("literal"));

    // WipeString empties the variable even where zeroing is refused, and the other holder keeps
    // its text.
    WipeString(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(holder, QStringLiteral("xyzxyzxyz"));
    QString empty;
    WipeString(empty);
    EXPECT_TRUE(empty.isEmpty());
}
