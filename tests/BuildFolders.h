#pragma once

#include <QString>

// The source tree and the build folder, found at run time: no object of a test or benchmark program
// carries either path, so that another clone of the repository compiles the same objects and the
// compiler cache serves them. The build folder is the nearest folder above the running program that
// holds tesmara_source_dir.txt, which the configure step writes and which names the source tree.
namespace testsupport {

// A path inside the source tree, given relative to its root ("tools/ctsim/scenarios/basic.json").
QString SourcePath(const QString& relative);

// A path inside the build folder, given relative to its root ("bin/libKeskar32.so").
QString BuildPath(const QString& relative);

} // namespace testsupport
