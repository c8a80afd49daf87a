// A shared library with version values of its own (tesmara_module_version), answering the general version
// procedure for itself.

#include "core/CommonGenproc.h"

#include <QByteArray>

extern "C" __attribute__((visibility("default"))) const char* ModuleVersionValue(const char* key) {
    static QByteArray value;
    value = GP_GetModuleVersionValue(QString::fromUtf8(key)).toUtf8();
    return value.constData();
}
