/*
 * Turns the three CTI documents into typed nodes and answers the few questions that need more than
 * reading one attribute or element.
 */
#include "directory/model/RRGConfigurationXML.h"

namespace {
// T follows from the pointer the caller passes. The root is assigned last, so a throw leaves that
// pointer unchanged.
template <class T> std::unique_ptr<TXMLDocument> Load(const QString& text, const char* rootName, T*& root) {
    auto document = std::make_unique<TXMLDocument>();
    document->LoadFromXML(text);
    root = document->BindRoot<T>(QLatin1String(rootName));
    return document;
}
} // namespace

QString TXMLCTISourcesType::DriverOfNumberType(int32_t numberType) {
    switch (numberType) {
    case 1:
        return Extension();
    case 2:
        return Home();
    case 3:
        return Mobile();
    case 4:
        return Business1();
    case 5:
        return Business2();
    case 6:
        return Fax();
    case 7:
        return Pager();
    default:
        return QString();
    }
}

QString TXMLCTIPartitionsType::PkidList() {
    QStringList keys;
    for (int i = 0; i < Count(); ++i)
        keys << Items(i)->Pkid();
    return keys.join(QLatin1Char(','));
}

// Only the first letter counts: "person" and "P" both give true. The empty test comes first
// because front() needs at least one character.
bool TXMLConfigurationType::CallNameFirst() {
    const QString priority = ContactMatching()->Priority();
    return !priority.isEmpty() && priority.front().toUpper() == QLatin1Char('P');
}

std::unique_ptr<TXMLDocument> LoadSources(const QString& text, TXMLCTISourcesType*& root) {
    return Load(text, "Sources", root);
}

std::unique_ptr<TXMLDocument> LoadPartitions(const QString& text, TXMLCTIPartitionsType*& root) {
    return Load(text, "Partitions", root);
}

std::unique_ptr<TXMLDocument> LoadConfiguration(const QString& text, TXMLConfigurationType*& root) {
    return Load(text, "Configuration", root);
}
