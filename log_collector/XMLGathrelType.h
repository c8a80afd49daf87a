#pragma once
// Binding of the log collector's configuration element "Gathrel": the console keeps it in its all-users
// settings and writes it out for each run; the log collector reads it. Content not named here is kept.

#include "core/CommonXMLU.h"

#include <memory>

// A check box of the collector's window.
class TXMLCheckBoxOptionsType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_BOOLEAN(Visible, false)
    XML_BOOLEAN(Checked, false)
    XML_BOOLEAN(Read_Only, false)
};

class TXMLDateRangeType : public TXMLCheckBoxOptionsType {
public:
    using TXMLCheckBoxOptionsType::TXMLCheckBoxOptionsType;
    // Days before now at which the range starts.
    XML_INTEGER(Range, 3652)
};

// A file, file mask or screenshot path; may begin with %NAME%.
class TXMLPathNodeType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    XML_TEXT(Path)
};

using TXMLSourceTypeList = TXMLNodeList<TXMLPathNodeType>;

// One component the collector can gather.
class TXMLModuleType : public TXMLCheckBoxOptionsType {
public:
    TXMLModuleType(TXMLDocument& document, TXMLDOMNode node);
    XML_TEXT(Caption)
    XML_BOOLEAN(Recursive, false)
    TXMLSourceTypeList* ContentSource() { return &FContentSource; }
    TXMLSourceTypeList* ConfigFile() { return &FConfigFile; }
    TXMLPathNodeType* DesktopScreenshot() {
        return ChildNodeAs<TXMLPathNodeType>(QStringLiteral("DesktopScreenshot"));
    }
    TXMLPathNodeType* ApplicationScreenshot() {
        return ChildNodeAs<TXMLPathNodeType>(QStringLiteral("ApplicationScreenshot"));
    }

private:
    TXMLSourceTypeList FContentSource;
    TXMLSourceTypeList FConfigFile;
};

using TXMLModuleTypeList = TXMLNodeList<TXMLModuleType>;

class TXMLTargetArchiveType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    XML_TEXT(Filename)
    XML_TEXT(AlternateLocation)
    XML_BOOLEAN(Read_Only, true)
};

class TXMLGathrelType : public TXMLNodeEx {
public:
    TXMLGathrelType(TXMLDocument& document, TXMLDOMNode node);

    XML_TEXT(MainCaption)
    XML_BOOLEAN(MainDisplay, true)
    XML_BOOLEAN(AutoStart, false)
    XML_BOOLEAN(IncludePaths, false)
    XML_BOOLEAN(DisplayCompletionMsg, false)
    XML_BOOLEAN(DisplayErrorMsg, false)
    // "*" stands for the archiver's built-in password; empty: no password protection offered.
    XML_TEXT(Password)
    XML_TEXT(ApplicationFilename)
    XML_TEXT(ServerMode)
    XML_TEXT(Product)
    XML_TEXT(LoggingFilePath)
    XML_BOOLEAN(DisplayMainMenu, true)
    XML_BOOLEAN(DisplayAboutMenu, true)

    TXMLCheckBoxOptionsType* AdvancedOptions() { return CheckBox(QStringLiteral("AdvancedOptions")); }
    TXMLCheckBoxOptionsType* IncludeConfig() { return CheckBox(QStringLiteral("IncludeConfig")); }
    TXMLCheckBoxOptionsType* IncludeClipboard() { return CheckBox(QStringLiteral("IncludeClipboard")); }
    TXMLCheckBoxOptionsType* IncludePassword() { return CheckBox(QStringLiteral("IncludePassword")); }
    TXMLCheckBoxOptionsType* IncludeDesktopScreenshot() {
        return CheckBox(QStringLiteral("IncludeDesktopScreenshot"));
    }
    TXMLCheckBoxOptionsType* IncludeAppScreenshot() {
        return CheckBox(QStringLiteral("IncludeAppScreenshot"));
    }
    TXMLDateRangeType* DateRange() { return ChildNodeAs<TXMLDateRangeType>(QStringLiteral("DateRange")); }
    TXMLModuleTypeList* Module() { return &FModule; }
    TXMLTargetArchiveType* TargetArchive() {
        return ChildNodeAs<TXMLTargetArchiveType>(QStringLiteral("TargetArchive"));
    }

private:
    TXMLCheckBoxOptionsType* CheckBox(const QString& tag) {
        return ChildNodeAs<TXMLCheckBoxOptionsType>(tag);
    }
    TXMLModuleTypeList FModule;
};

// Loads the configuration file and binds its root "Gathrel". Throws EXMLError when the file cannot be read,
// is not well-formed or has another root, is larger than XML_FILE_SIZE_LIMIT, and when it is not a regular
// file of the user's own that neither its group nor others can write (the file may carry the archive
// password and decides what is collected). The root is owned by the returned document.
std::unique_ptr<TXMLDocument> LoadGathrelConfig(const QString& fileName, TXMLGathrelType*& root);
// Binds the root "Gathrel" of a loaded document, or creates it in an empty one.
TXMLGathrelType* GetGathrel(TXMLDocument& document);
