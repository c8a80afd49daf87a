#pragma once
// Binding of the log collector's configuration element "Gathrel": the console keeps it in its all-users
// settings and writes it out for each run; the log collector reads it. Content not named here is kept.

#include "core/CommonXMLU.h"

#include <memory>

// A check box of the collector's window.
class TXMLCheckBoxOptionsType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    bool Visible() { return GetBooleanAttribute(QStringLiteral("Visible"), false); }
    bool Checked() { return GetBooleanAttribute(QStringLiteral("Checked"), false); }
    bool Read_Only() { return GetBooleanAttribute(QStringLiteral("Read_Only"), false); }
    void SetVisible(bool value) { SetBooleanAttribute(QStringLiteral("Visible"), value); }
    void SetChecked(bool value) { SetBooleanAttribute(QStringLiteral("Checked"), value); }
    void SetRead_Only(bool value) { SetBooleanAttribute(QStringLiteral("Read_Only"), value); }
};

class TXMLDateRangeType : public TXMLCheckBoxOptionsType {
public:
    using TXMLCheckBoxOptionsType::TXMLCheckBoxOptionsType;
    // Days before now at which the range starts.
    int32_t Range() { return GetIntegerAttribute(QStringLiteral("Range"), 3652); }
    void SetRange(int32_t value) { SetIntegerAttribute(QStringLiteral("Range"), value); }
};

// A file, file mask or screenshot path; may begin with %NAME%.
class TXMLPathNodeType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Path() { return GetAttribute(QStringLiteral("Path")); }
    void SetPath(const QString& value) { SetAttribute(QStringLiteral("Path"), value); }
};

using TXMLSourceTypeList = TXMLNodeList<TXMLPathNodeType>;

// One component the collector can gather.
class TXMLModuleType : public TXMLCheckBoxOptionsType {
public:
    TXMLModuleType(TXMLDocument& document, pugi::xml_node node);
    QString Caption() { return GetTextAttribute(QStringLiteral("Caption")); }
    bool Recursive() { return GetBooleanAttribute(QStringLiteral("Recursive"), false); }
    TXMLSourceTypeList* ContentSource() { return &FContentSource; }
    TXMLSourceTypeList* ConfigFile() { return &FConfigFile; }
    TXMLPathNodeType* DesktopScreenshot() {
        return ChildNodeAs<TXMLPathNodeType>(QStringLiteral("DesktopScreenshot"));
    }
    TXMLPathNodeType* ApplicationScreenshot() {
        return ChildNodeAs<TXMLPathNodeType>(QStringLiteral("ApplicationScreenshot"));
    }
    void SetCaption(const QString& value) { SetTextAttribute(QStringLiteral("Caption"), value); }
    void SetRecursive(bool value) { SetBooleanAttribute(QStringLiteral("Recursive"), value); }

private:
    TXMLSourceTypeList FContentSource;
    TXMLSourceTypeList FConfigFile;
};

using TXMLModuleTypeList = TXMLNodeList<TXMLModuleType>;

class TXMLTargetArchiveType : public TXMLNodeEx {
public:
    using TXMLNodeEx::TXMLNodeEx;
    QString Filename() { return GetTextAttribute(QStringLiteral("Filename")); }
    QString AlternateLocation() { return GetTextAttribute(QStringLiteral("AlternateLocation")); }
    bool Read_Only() { return GetBooleanAttribute(QStringLiteral("Read_Only"), true); }
    void SetFilename(const QString& value) { SetTextAttribute(QStringLiteral("Filename"), value); }
    void SetAlternateLocation(const QString& value) {
        SetTextAttribute(QStringLiteral("AlternateLocation"), value);
    }
    void SetRead_Only(bool value) { SetBooleanAttribute(QStringLiteral("Read_Only"), value); }
};

class TXMLGathrelType : public TXMLNodeEx {
public:
    TXMLGathrelType(TXMLDocument& document, pugi::xml_node node);

    QString MainCaption() { return GetTextAttribute(QStringLiteral("MainCaption")); }
    bool MainDisplay() { return GetBooleanAttribute(QStringLiteral("MainDisplay"), true); }
    bool AutoStart() { return GetBooleanAttribute(QStringLiteral("AutoStart"), false); }
    bool IncludePaths() { return GetBooleanAttribute(QStringLiteral("IncludePaths"), false); }
    bool DisplayCompletionMsg() { return GetBooleanAttribute(QStringLiteral("DisplayCompletionMsg"), false); }
    bool DisplayErrorMsg() { return GetBooleanAttribute(QStringLiteral("DisplayErrorMsg"), false); }
    // "*" stands for the archiver's built-in password; empty: no password protection offered.
    QString Password() { return GetTextAttribute(QStringLiteral("Password")); }
    QString ApplicationFilename() { return GetTextAttribute(QStringLiteral("ApplicationFilename")); }
    QString ServerMode() { return GetTextAttribute(QStringLiteral("ServerMode")); }
    QString Product() { return GetTextAttribute(QStringLiteral("Product")); }
    QString LoggingFilePath() { return GetTextAttribute(QStringLiteral("LoggingFilePath")); }
    bool DisplayMainMenu() { return GetBooleanAttribute(QStringLiteral("DisplayMainMenu"), true); }
    bool DisplayAboutMenu() { return GetBooleanAttribute(QStringLiteral("DisplayAboutMenu"), true); }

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

    void SetMainCaption(const QString& value) { SetTextAttribute(QStringLiteral("MainCaption"), value); }
    void SetMainDisplay(bool value) { SetBooleanAttribute(QStringLiteral("MainDisplay"), value); }
    void SetAutoStart(bool value) { SetBooleanAttribute(QStringLiteral("AutoStart"), value); }
    void SetIncludePaths(bool value) { SetBooleanAttribute(QStringLiteral("IncludePaths"), value); }
    void SetDisplayCompletionMsg(bool value) {
        SetBooleanAttribute(QStringLiteral("DisplayCompletionMsg"), value);
    }
    void SetDisplayErrorMsg(bool value) { SetBooleanAttribute(QStringLiteral("DisplayErrorMsg"), value); }
    void SetPassword(const QString& value) { SetTextAttribute(QStringLiteral("Password"), value); }
    void SetApplicationFilename(const QString& value) {
        SetTextAttribute(QStringLiteral("ApplicationFilename"), value);
    }
    void SetServerMode(const QString& value) { SetTextAttribute(QStringLiteral("ServerMode"), value); }
    void SetProduct(const QString& value) { SetTextAttribute(QStringLiteral("Product"), value); }
    void SetLoggingFilePath(const QString& value) {
        SetTextAttribute(QStringLiteral("LoggingFilePath"), value);
    }
    void SetDisplayMainMenu(bool value) { SetBooleanAttribute(QStringLiteral("DisplayMainMenu"), value); }
    void SetDisplayAboutMenu(bool value) { SetBooleanAttribute(QStringLiteral("DisplayAboutMenu"), value); }

private:
    TXMLCheckBoxOptionsType* CheckBox(const QString& tag) {
        return ChildNodeAs<TXMLCheckBoxOptionsType>(tag);
    }
    TXMLModuleTypeList FModule;
};

// Loads the configuration file and binds its root "Gathrel"; throws EXMLError when it cannot be read or
// is not well-formed. The root is owned by the returned document.
std::unique_ptr<TXMLDocument> LoadGathrelConfig(const QString& fileName, TXMLGathrelType*& root);
// Binds the root "Gathrel" of a loaded document, or creates it in an empty one.
TXMLGathrelType* GetGathrel(TXMLDocument& document);
