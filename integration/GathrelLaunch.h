#pragma once
// The console's side of starting the log collector: writing the tool's configuration file (and a
// screenshot of the console's window) into the user's private exchange folder, and the text of the exit
// code the tool returns.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class TXMLGathrelType;

// The parameters of one export; the archive path composed is written back.
struct TArchiverParams {
    QString FinalPathAndFilename; // when empty, composed from the fields below
    QString TargetFolder;         // ends with '/'; may begin with %NAME%
    QString AlternateLocation;
    QString ModulePrefix; // base name of the screenshot and configuration files
    QString FilenamePrefix;
    QString EnvironmentDesc; // the operator's login name, part of the file names
    bool AddDate = false;    // "_yyyymmdd"
    bool AddTime = false;    // "_hhmm"
    bool ShowErrors = false;
};

// What the export needs of the console's main window, which fills it in; tests give fakes.
struct TGathrelExportPort {
    std::function<QString()> MainWindowCaption;
    std::function<void(const QString& caption)> SetMainWindowCaption;
    // The window's whole image, frame and caption included, as BMP file bytes; empty when not taken.
    std::function<QByteArray()> CaptureMainWindow;
    // An error box with an empty caption.
    std::function<void(const QString& text)> ShowError;
    // The present moment; the system clock when not set.
    std::function<QDateTime()> Now;
};

// Writes the element's document as the tool's configuration file and returns its path. False when the
// element is missing, no archive name can be made, or the file cannot be written; the reason goes to the
// error box when ShowErrors is set.
bool ExportGathrelConfigFile(TXMLGathrelType* gathrelNode, TArchiverParams& params, QString& configFileName,
                             const TGathrelExportPort& port = {});

// A login name made safe as part of a file name: separators, "..", leading dots and characters that file
// names cannot hold become "_".
QString GathrelSafeNamePart(const QString& text);

// The English text of the tool's exit code, for the log. A process status holds only the code's low
// 8 bits: GathrelExitCodeFromStatus (log_collector/GathrelExitCodes.h) turns it back into the code.
QString GathrelExitCodeToText(int exitCode);
