// The version procedures of CommonGenproc.h, answering for the module they are linked into.

#include "core/CommonGenproc.h"

#include "TesmaraVersion.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>

// The program's values; a module built with values of its own replaces this definition at link time.
__attribute__((weak)) const TModuleVersionValues& GP_ModuleVersionValues() {
    // The program's file version is the product's version.
    static constexpr TModuleVersionValues values{TESMARA_FILE_DESCRIPTION, TESMARA_FILE_VERSION,
                                                 TESMARA_PRODUCT_NAME, TESMARA_FILE_VERSION,
                                                 kModuleLegalCopyright};
    return values;
}

namespace {

// The file of the module this code is in: the shared library's path as it was loaded, or the program's.
QString OwnModuleFile() {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&OwnModuleFile), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) != 0 &&
        map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0')
        return QString::fromLocal8Bit(map->l_name);
    return QCoreApplication::applicationFilePath();
}

} // namespace

QString GP_GetModuleVersionValue(const QString& key) {
    // Fixed when the module is built; there is no resource to read at run time. Copied, not referenced, so
    // that the text outlives a library that is unloaded.
    const TModuleVersionValues& values = GP_ModuleVersionValues();
    if (key == QLatin1String("FileDescription")) return QString::fromUtf8(values.FileDescription);
    if (key == QLatin1String("FileVersion")) return QString::fromUtf8(values.FileVersion);
    if (key == QLatin1String("ProductName")) return QString::fromUtf8(values.ProductName);
    if (key == QLatin1String("ProductVersion")) return QString::fromUtf8(values.ProductVersion);
    if (key == QLatin1String("LegalCopyright")) return QString::fromUtf8(values.LegalCopyright);
    return {};
}

QString GP_GetFileVersionValue(const QString& fileName, const QString& key) {
    try {
        // Files here carry no version resource; only the values of our own module are known.
        const QString own = QFileInfo(OwnModuleFile()).canonicalFilePath();
        const QString named = QFileInfo(fileName).canonicalFilePath();
        if (named.isEmpty() || named != own) return {};
        return GP_GetModuleVersionValue(key);
    } catch (...) {
        return {};
    }
}
