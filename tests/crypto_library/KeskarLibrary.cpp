#include "KeskarLibrary.h"
#include "BuildFolders.h"

#include <QFile>
#include <QProcess>

#include <dlfcn.h>

KeskarLibrary& KeskarLibrary::Get() {
    static KeskarLibrary lib = [] {
        KeskarLibrary l;
        l.Module = dlopen(QFile::encodeName(testsupport::BuildPath(KESKAR_LIBRARY_PATH)).constData(),
                          RTLD_NOW | RTLD_LOCAL);
        if (l.Module == nullptr) {
            l.Error = QString::fromLocal8Bit(dlerror());
            return l;
        }
#define KESKAR_BIND(name)                                                                                    \
    l.name = reinterpret_cast<decltype(&::name)>(dlsym(l.Module, #name));                                    \
    if (l.name == nullptr) l.Error += QStringLiteral("missing export " #name "; ");
        KESKAR_EXPORT_LIST(KESKAR_BIND)
#undef KESKAR_BIND
        return l;
    }();
    return lib;
}

void KeskarTest::SetUp() {
    ASSERT_TRUE(K.Loaded()) << K.Error.toStdString();
    H = K.NewCryptoEnvironmentHandle();
    ASSERT_NE(H, nullptr);
    ASSERT_EQ(K.Initialize(H, 0), CRYPTO_SUCCESS);
}

void KeskarTest::TearDown() {
    if (H != nullptr) {
        EXPECT_EQ(K.DeleteCryptoEnvironmentHandle(H), 1);
    }
}

QByteArray KeskarTest::Take(char* buffer, int32_t length) {
    if (buffer == nullptr) return {};
    QByteArray copy(buffer, length);
    EXPECT_EQ(K.FreeBlock(H, buffer, length), 1);
    return copy;
}

QByteArray RunOpenssl(const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "openssl did not start";
        return {};
    }
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        ADD_FAILURE() << "openssl " << args.join(' ').toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

QByteArray NormalHex(const QByteArray& text) {
    QByteArray out;
    for (char c : text)
        if (isxdigit(static_cast<unsigned char>(c)))
            out.append(static_cast<char>(tolower(static_cast<unsigned char>(c))));
    return out;
}
