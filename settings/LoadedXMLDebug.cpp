#include "settings/LoadedXMLDebug.h"

#include "core/XMLConfigU.h"

QString LoadedXMLDebugText(const TXMLConfig& config) {
    // Unindented: indentation grows with the square of the nesting depth.
    QString xml = config.GetXMLText();
    const qsizetype left = xml.size() - kLoadedXMLDebugLimit;
    if (left > 0) {
        xml.truncate(kLoadedXMLDebugLimit);
        xml += QStringLiteral(" ... (%1 more characters)").arg(left);
    }
    return QStringLiteral("loaded xml: \r\n") + xml;
}
