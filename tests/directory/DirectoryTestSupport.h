#pragma once

#include "TestSupport.h"

#include <QString>

namespace directorytest {

// A hand-written document of tests/directory/data.
inline QString Fixture(const char* name) {
    return QString::fromUtf8(testsupport::ReadFile(QStringLiteral(TESMARA_TEST_DATA_DIR "/") + name));
}

} // namespace directorytest
