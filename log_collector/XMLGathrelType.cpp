/*
 * Binds the Gathrel configuration element to typed nodes: the constructors register which node
 * class stands for which child tag, and LoadGathrelConfig reads a file's bytes, parses them and
 * has GetGathrel bind the root.
 */
#include "log_collector/XMLGathrelType.h"

#include "log_collector/GathrelFiles.h"

namespace {
const QString kGathrel = QStringLiteral("Gathrel");
}

TXMLModuleType::TXMLModuleType(TXMLDocument& document, TXMLDOMNode node)
    : TXMLCheckBoxOptionsType(document, node), FContentSource(this, QStringLiteral("ContentSource")),
      FConfigFile(this, QStringLiteral("ConfigFile")) {
    // Tag and class here must match what the accessors in the header pass to ChildNodeAs, so
    // change both together.
    RegisterChildNode<TXMLPathNodeType>(QStringLiteral("DesktopScreenshot"));
    RegisterChildNode<TXMLPathNodeType>(QStringLiteral("ApplicationScreenshot"));
}

TXMLGathrelType::TXMLGathrelType(TXMLDocument& document, TXMLDOMNode node)
    : TXMLNodeEx(document, node), FModule(this, QStringLiteral("Module")) {
    for (const char* tag : {"AdvancedOptions", "IncludeConfig", "IncludeClipboard", "IncludePassword",
                            "IncludeDesktopScreenshot", "IncludeAppScreenshot"})
        RegisterChildNode<TXMLCheckBoxOptionsType>(QString::fromLatin1(tag));
    RegisterChildNode<TXMLDateRangeType>(QStringLiteral("DateRange"));
    RegisterChildNode<TXMLTargetArchiveType>(QStringLiteral("TargetArchive"));
}

std::unique_ptr<TXMLDocument> LoadGathrelConfig(const QString& fileName, TXMLGathrelType*& root) {
    QByteArray data;
    QString error;
    // Bounded like every XML file read: a larger one is not a configuration, and the run would hold it
    // and copy it into its trace log.
    if (!GathrelReadOwnFile(fileName, data, error, XML_FILE_SIZE_LIMIT)) throw EXMLError(error);
    // The unique_ptr frees the document if parsing or binding throws, and root is then left as the
    // caller had it. On success root points into the document, so the caller must keep the
    // returned pointer as long as it uses root.
    auto document = std::make_unique<TXMLDocument>();
    document->LoadFromBytes(data);
    root = GetGathrel(*document);
    return document;
}

TXMLGathrelType* GetGathrel(TXMLDocument& document) {
    return document.BindRoot<TXMLGathrelType>(kGathrel);
}
