#pragma once
// The debug line that shows a settings file's document as it was loaded. It is cut at a bound: a large or
// deeply nested file must not make one debug line cost more than loading the file did.

#include <QString>

class TXMLConfig;

// The most characters of the document that the line carries.
constexpr qsizetype kLoadedXMLDebugLimit = 32 * 1024;

// "loaded xml: ", CR LF and the document's XML text without indentation, cut after kLoadedXMLDebugLimit
// characters and then followed by " ... (N more characters)". Callers build it only when a debug handler
// is set.
QString LoadedXMLDebugText(const TXMLConfig& config);
