/*
 * Settles the archive's path, readies the user's private folder, saves a picture of the main
 * window where wanted and writes the element's document as the tool's configuration file. The
 * archive path goes into the document before it is saved, so that order must stay. Errors in these
 * steps end in one handler that returns false, while a failed capture is ignored. Two helpers
 * stand apart: one cleans text for file names, the other words exit codes.
 */
#include "integration/GathrelLaunch.h"

#include "core/CommonGenproc.h"
#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "log_collector/GathrelFiles.h"
#include "log_collector/XMLGathrelType.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace {

class EExportError : public Exception {
public:
    using Exception::Exception;
};

// Appends a non-empty part, after "_" when a part came before; true when it appended.
bool AddNamePart(QString& name, const QString& part, bool partAdded) {
    if (part.isEmpty()) return false;
    if (partAdded) name += QLatin1Char('_');
    name += part;
    return true;
}

// The description and time are put into the window's caption before the capture, so that they
// appear in the picture, and the old caption is put back afterwards.
void TakeScreenshot(const QString& imageFile, const QString& desc, const QDateTime& now,
                    const TGathrelExportPort& port) {
    // Removed before anything can fail or return, so a picture from an earlier export is not taken
    // for this one's.
    QFile::remove(imageFile);
    if (!port.CaptureMainWindow) return;
    const QString caption = port.MainWindowCaption ? port.MainWindowCaption() : QString();
    try {
        if (port.SetMainWindowCaption)
            port.SetMainWindowCaption(caption + QLatin1Char(' ') + desc + QLatin1Char(' ') +
                                      now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
        const QByteArray bitmap = port.CaptureMainWindow();
        QString error;
        if (!bitmap.isEmpty()) GathrelWriteNewFile(imageFile, bitmap, error);
    } catch (...) {
        // A missing screenshot does not stop the collection.
    }
    // Runs after a failed capture as well, and has its own try so that trouble with the caption
    // does not stop the export.
    try {
        if (port.SetMainWindowCaption) port.SetMainWindowCaption(caption);
    } catch (...) {
    }
}

} // namespace

// Single characters are replaced first, then each "..", then a dot still leading: "../ops" becomes
// ".._ops" and then "__ops", while ".ops" becomes "_ops". The result can be shorter than the text,
// but is empty only for empty text.
QString GathrelSafeNamePart(const QString& text) {
    static const QString invalid = QStringLiteral("/\\:*?\"<>|");
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text)
        safe += (invalid.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F) ? QLatin1Char('_') : c;
    safe.replace(QStringLiteral(".."), QStringLiteral("_"));
    for (qsizetype i = 0; i < safe.size() && safe[i] == QLatin1Char('.'); ++i)
        safe[i] = QLatin1Char('_');
    return safe;
}

// The path in configFileName stays empty unless the result is true. The archive path is written
// back to params before the files are made, so it can be set even when false is returned.
bool ExportGathrelConfigFile(TXMLGathrelType* gathrelNode, TArchiverParams& params, QString& configFileName,
                             const TGathrelExportPort& port) {
    configFileName.clear();
    try {
        if (!gathrelNode) throw EExportError(QStringLiteral("GathrelNode is nil"));
        const QDateTime now = port.Now ? port.Now() : QDateTime::currentDateTime();
        const QString desc = GathrelSafeNamePart(params.EnvironmentDesc);

        QString archive;
        if (!params.FinalPathAndFilename.isEmpty()) {
            GP_ExpandPath(params.FinalPathAndFilename, archive);
        } else {
            if (params.ModulePrefix.isEmpty() && desc.isEmpty())
                throw EExportError(QStringLiteral(
                    "FinalPathAndFilename, ModulePrefix and EnvironmentDesc were not supplied"));
            // With folder "/out/", prefix "LOG", description "a.b" and AddTime at 09:30 the name
            // grows to "/out/LOG_a.b_0930.zip". Without a prefix the description follows the
            // folder with no "_".
            GP_ExpandPath(params.TargetFolder, archive);
            const bool prefixAdded = AddNamePart(archive, params.FilenamePrefix, false);
            AddNamePart(archive, desc, prefixAdded);
            if (params.AddDate) archive += QLatin1Char('_') + now.toString(QStringLiteral("yyyyMMdd"));
            if (params.AddTime) archive += QLatin1Char('_') + now.toString(QStringLiteral("hhmm"));
            archive += QStringLiteral(".zip");
        }
        // A second export with the same params takes this path as given, old date and time
        // included; clear the field to have a new name composed.
        params.FinalPathAndFilename = archive;

        TXMLTargetArchiveType* target = gathrelNode->TargetArchive();
        target->SetFilename(archive);
        target->SetAlternateLocation(params.AlternateLocation);

        // The exchange folder is the user's own, not the shared temporary folder: the file may carry the
        // archive password.
        const QString tmp = GathrelPrivateFolder();
        QString error;
        if (!GathrelMakePrivateFolder(tmp, error)) throw EExportError(error);
        // The archive's own name serves only when the caller gave the full path, since composing
        // one demands a prefix or description. "/out/x.y.zip" gives "x.y".
        const QString base = !params.ModulePrefix.isEmpty() ? params.ModulePrefix
                             : !desc.isEmpty()              ? desc
                                                            : QFileInfo(archive).completeBaseName();

        TXMLCheckBoxOptionsType* appShot = gathrelNode->IncludeAppScreenshot();
        TXMLCheckBoxOptionsType* advanced = gathrelNode->AdvancedOptions();
        // An unticked box counts too while it and the advanced options are visible and not
        // read-only, since it can then still be ticked.
        if (appShot->Checked() ||
            (appShot->Visible() && !appShot->Read_Only() && advanced->Visible() && !advanced->Read_Only()))
            TakeScreenshot(tmp + QLatin1Char('/') + base + QStringLiteral(".bmp"), params.EnvironmentDesc,
                           now, port);

        const QString folder = tmp + QStringLiteral("/Gathrel/");
        if (!GathrelMakePrivateFolder(folder, error)) throw EExportError(error);
        const QString config = folder + base + QStringLiteral(".config");
        const QByteArray path = QFile::encodeName(config);
        // A file that does not exist is no error. If the name is a symbolic link, unlink removes
        // the link and leaves its target alone.
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            throw EExportError(QStringLiteral("Cannot delete old configuration file"));

        TXMLDocument& document = gathrelNode->OwnerDocument();
        // The bytes have to agree with the encoding the document declares: a name starting with
        // UTF-16, in any case, is saved as little-endian UTF-16, and everything else as UTF-8.
        const bool utf16 = document.Encoding().startsWith(QLatin1String("UTF-16"), Qt::CaseInsensitive);
        const QByteArray bytes = utf16 ? document.SaveToBytes(xeUTF16LE, true) : document.SaveToBytes(xeUTF8);
        if (!GathrelWriteNewFile(config, bytes, error)) throw EExportError(error);
        // Set only once the file is written, so a caller never gets the path of a failed write.
        configFileName = config;
        return true;
    } catch (const std::exception& e) {
        if (params.ShowErrors && port.ShowError)
            port.ShowError(QStringLiteral("File collection failed: ") + ExceptionMessage(e));
        return false;
    }
}

// Expects the full code, not a raw process status: 50001 cut to 8 bits is 81, which would fall to
// the default text. Codes 50103 to 50105 also begin with "Success" but carry a reservation.
QString GathrelExitCodeToText(int exitCode) {
    switch (exitCode) {
    case 0:
    case 50000:
        return QStringLiteral("Success");
    case 259:
        return QStringLiteral("Executing");
    case 50001:
        return QStringLiteral("Tool is already running");
    case 50002:
        return QStringLiteral("Invalid configuration file: File does not exist");
    case 50003:
        return QStringLiteral("Config file has no content information");
    case 50004:
        return QStringLiteral("File does not contain any target file information");
    case 50005:
        return QStringLiteral("Invalid configuration file: Invalid XML content");
    case 50006:
        return QStringLiteral("File name not supplied");
    case 50100:
        return QStringLiteral("Nothing to archive (no files to collect)");
    case 50101:
        return QStringLiteral("Aborted by user");
    case 50102:
        return QStringLiteral("Error");
    case 50103:
        return QStringLiteral("Success, but archive moved to the alternate location");
    case 50104:
        return QStringLiteral(
            "Success, but archive moved to alternate location and errors found, check log file");
    case 50105:
        return QStringLiteral("Success, but some errors found, check log file");
    default:
        return QStringLiteral("Terminated with error");
    }
}
