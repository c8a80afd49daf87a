#pragma once

#include "BuildFolders.h"
#include "TestSupport.h"

#include <QString>

namespace directorytest {

// A hand-written document of tests/directory/data.
inline QString Fixture(const char* name) {
    return QString::fromUtf8(
        testsupport::ReadFile(testsupport::SourcePath(QStringLiteral(TESMARA_TEST_DATA "/") + name)));
}

} // namespace directorytest
