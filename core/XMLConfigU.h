#pragma once
// Base of every XML file the console keeps on disk: where the file lives under the settings mode, loading
// it, saving it as UTF-8 under a lock file, the trace-log defaults, and debug and error texts through two
// events. Subclasses parse and fill the document.

#include "core/Exception.h"
#include "core/XMLDocument.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

class EXMLConfigError : public Exception {
public:
    using Exception::Exception;
};

// Where a file may be read from or written to.
enum TConfigPermission : uint8_t { cpNotAllowed, cpLocalFolder, cpLocalOrCurrentFolder, cpCurrentFolder };

// The sender is always null.
using TConfigTextEvent = std::function<void(QObject* sender, const QString& text)>;

class TXMLConfig {
public:
    // Mode 0 and the base's defaults. Subclasses set their own defaults in their constructors, since
    // the base cannot reach them before they exist.
    TXMLConfig(QString moduleFolder, QString baseName);
    virtual ~TXMLConfig();
    TXMLConfig(const TXMLConfig&) = delete;
    TXMLConfig& operator=(const TXMLConfig&) = delete;

    // Copies the object's values into the document; the base has none (-1).
    virtual int WriteValuesToXML();
    // Chooses the file by the read permission; 0 when it can be read, -1 when it does not exist, is not
    // a regular file or is larger than XML_FILE_SIZE_LIMIT (LoadError says which). Subclasses call it
    // first, then load and bind the document; they return 1 on success.
    virtual int LoadFromFile();
    // Why the last load failed, for the trace log; empty after a load that succeeded.
    const QString& LoadError() const { return FLoadError; }
    // The file that was there but could not be read (damaged, too large, not a regular file); empty when
    // the last load succeeded or found no file. Such a file is never written over: the saves leave it
    // alone until the operator accepts new settings (AcceptNewSettings), and that save first moves it
    // aside to DamagedCopyName().
    const QString& DamagedFileName() const { return FDamagedFileName; }
    QString DamagedCopyName() const;
    // The operator chose settings of their own (a login, the settings dialog, a font size): the next save
    // replaces a file that could not be read, keeping that file beside the new one.
    void AcceptNewSettings() { FNewSettingsAccepted = true; }
    virtual void SetDefaultValues();

    // 1 when saved, else -1.
    int SaveToFile();
    // 0 when nothing had to be saved, else the save's result. A name held by something other than a
    // regular file is never written over.
    int UpdateXMLContents();

    void SetConfigMode(uint8_t mode);
    uint8_t ConfigMode() const { return FConfigMode; }
    TConfigPermission SharedRead() const { return FSharedRead; }
    TConfigPermission SharedWrite() const { return FSharedWrite; }
    TConfigPermission PersonalRead() const { return FPersonalRead; }
    TConfigPermission PersonalWrite() const { return FPersonalWrite; }
    bool LoggingAllowed() const { return FLoggingAllowed; }

    void SetFilename(const QString& fileName);
    const QString& FileName() const { return FFileName; }
    // The name actually read and written: FileName with its leading %NAME% expanded.
    const QString& ExpandedFileName() const { return FExpandedFileName; }

    static QString GetProductPath();
    // Unexpanded names: the profile file, the all-users copy of a personal file, the program-folder file.
    QString GetDefaultFileName(bool personal) const;
    QString GetAlternateFilename(bool personal) const;
    QString GetLocalFileName(bool personal) const;

    bool Personal() const { return FPersonal; }
    void SetPersonal(bool value) { FPersonal = value; }
    bool Modified() const { return FModified; }
    void MarkModified() { FModified = true; }

    TXMLNode* Root() const { return FRoot; }
    TXMLDocument* Document() const { return FDocument.get(); }
    QString GetXMLText() const;

    const QString& ModuleFolder() const { return FModuleFolder; }
    const QString& BaseName() const { return FBaseName; }
    const QString& LoggingFolder() const { return FLoggingFolder; }
    // LoggingFolder expanded.
    QString GetLoggingFolder() const;
    const QString& ControlLogFile() const { return FControlLogFile; }
    int32_t MaxRate() const { return FMaxRate; }
    int32_t MaxLines() const { return FMaxLines; }
    int32_t MaxFiles() const { return FMaxFiles; }

    // Takes the value's text only when it is not null and not blank, so a blank value keeps the default.
    static void AssignNonBlankValue(QString& target, const QVariant& value);

    void SetOnDebug(TConfigTextEvent handler) { FOnDebug = std::move(handler); }
    void SetOnError(TConfigTextEvent handler) { FOnError = std::move(handler); }
    bool HasDebugHandler() const { return static_cast<bool>(FOnDebug); }

protected:
    // The running program's folder; tests point it elsewhere.
    virtual QString ProgramFolder() const;
    void DoDebug(const QString& text) const;
    void DoError(const QString& text) const;
    // Takes over a loaded or new document and its bound root.
    void SetDocument(std::unique_ptr<TXMLDocument> document, TXMLNode* root);
    // A load that failed: the reason, and the file when one was there to read.
    void NoteLoadFailure(const QString& reason);

    bool FModified = false;
    QString FLoadError;
    QString FLoggingFolder;
    QString FControlLogFile;
    int32_t FMaxRate = 0;
    int32_t FMaxLines = 0;
    int32_t FMaxFiles = 0;

private:
    QString FFileName;
    TConfigTextEvent FOnDebug;
    TConfigTextEvent FOnError;
    bool FUpdating = false;
    QString FDamagedFileName;
    bool FNewSettingsAccepted = false;
    // The expanded name SaveToFile writes to; empty when saving is not allowed.
    QString SaveTargetName() const;
    // False when the save would write over a file that could not be read and the operator has not
    // accepted new settings; when they have, the file is first renamed aside.
    bool KeepDamagedFile();
    // To the error event and the trace log.
    void ReportSave(const QString& text) const;
    uint8_t FConfigMode = 0;
    TConfigPermission FSharedRead = cpLocalFolder;
    TConfigPermission FSharedWrite = cpLocalFolder;
    TConfigPermission FPersonalRead = cpLocalFolder;
    TConfigPermission FPersonalWrite = cpLocalFolder;
    bool FLoggingAllowed = true;
    bool FPersonal = false;
    std::unique_ptr<TXMLDocument> FDocument;
    TXMLNode* FRoot = nullptr;
    QString FExpandedFileName;
    QString FModuleFolder;
    QString FBaseName;
};
