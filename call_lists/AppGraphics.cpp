#include "call_lists/AppGraphics.h"

#include "call_lists/StatusPictureIds.h"
#include "core/Exception.h"
#include "core/ExceptionHandling.h"
#include "core/LoggingFrontEnd.h"
#include "directory/ContactDisplay.h"
#include "presence/model/BLFImages.h"
#include "settings/DisplayColumnCatalogue.h"
#include "settings/QelTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <utility>

// The resource collection is compiled into this static library; its registration must be called by name.
static void InitImageResources() {
    Q_INIT_RESOURCE(tesmara_images);
}

std::unique_ptr<TAppGraphics> G_AppGraphics;

namespace {

constexpr std::array<TFontSizeStep, 4> kFontSizeSteps{{
    {"FontSizeDefaultAction", "strDEFAULT_FONT_SIZE", 8, 16, 24, "kdsires", 225},
    {"FontSizeMediumAction", "strMEDIUM_FONT_SIZE", 10, 16, 24, "kdsires", 260},
    {"FontSizeLargeAction", "strLARGE_FONT_SIZE", 14, 24, 24, "kdmires", 375},
    {"FontSizeExtraLargeAction", "strEXTRALARGE_FONT_SIZE", 18, 32, 32, "kdlires", 450},
}};

// A missing set or picture: ends the whole load.
class EImageResource : public Exception {
public:
    using Exception::Exception;
};

void AppendRange(std::vector<int32_t>& ids, int32_t first, int32_t last, int32_t step = 1) {
    for (int32_t id = first; id <= last; id += step)
        ids.push_back(id);
}

std::vector<int32_t> MakeQueueOrder() {
    std::vector<int32_t> ids;
    AppendRange(ids, 1, 8);
    return ids;
}

std::vector<int32_t> MakeToolbarOrder() {
    // Ascending, with the alternative pictures of record, park and personal park beside their actions'.
    std::vector<int32_t> ids;
    AppendRange(ids, 9, 21);
    ids.push_back(192);
    ids.push_back(22);
    ids.push_back(233);
    ids.push_back(23);
    ids.push_back(234);
    AppendRange(ids, 24, 42);
    for (int32_t id : {228, 230, 231})
        ids.push_back(id);
    AppendRange(ids, 235, 248);
    return ids;
}

std::vector<int32_t> MakeLargeOrder() {
    std::vector<int32_t> ids{68, 70, 60, 52, 72, 58, 66, 50, 48, 62, 64, 56, 54, 185, 187};
    AppendRange(ids, 74, 84, 2);
    AppendRange(ids, 92, 112, 2);
    for (int32_t id : {189, 114, 191, 116})
        ids.push_back(id);
    AppendRange(ids, 118, 140, 2);
    for (int32_t id : {170, 195, 196, 194, 227, 225})
        ids.push_back(id);
    AppendRange(ids, 197, 223);
    return ids;
}

// The first pictures are the small partners of the large ones, so that an index shows the same picture
// in both lists.
constexpr int32_t kSharedRowPictures = 49;

std::vector<int32_t> MakeMainOrder(const std::vector<int32_t>& large) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < kSharedRowPictures; ++i)
        ids.push_back(large[size_t(i)] - 1);
    for (int32_t id : {86, 87, 85, 226, 224, 88, 89, 90})
        ids.push_back(id);
    AppendRange(ids, 141, 163);
    for (int32_t id : {164, 44, 43, 45, 46, 181, 182, 183, 181, 171, 173, 172, 174})
        ids.push_back(id);
    AppendRange(ids, 175, 180);
    AppendRange(ids, 165, 168);
    for (int32_t id : {193, 229, 232, 249, 250, 253, 251, 252})
        ids.push_back(id);
    AppendRange(ids, 254, 257);
    return ids;
}

// The presence pictures by image slot. A slot means the same state whichever source's status selects it
// (each source selects only some): do not disturb, forwarded to an alternate number (own source), both,
// busy, none, available, away, the instant-messaging client inactive (looks away) and inactive after busy
// (looks busy), unknown, offline, none, the calendar's out of office (looks offline) and tentative (looks
// away).
constexpr std::array<int32_t, 14> kPresenceSlotPictures{kDoNotDisturbPicture,
                                                        kForwardedPicture,
                                                        kDoNotDisturbForwardedPicture,
                                                        kBusyPicture,
                                                        -1,
                                                        kAvailablePicture,
                                                        kAwayPicture,
                                                        kAwayPicture,
                                                        kBusyPicture,
                                                        kUnknownPicture,
                                                        kOfflinePicture,
                                                        -1,
                                                        kOfflinePicture,
                                                        kAwayPicture};

// The header picture of each icon column, in the catalogue's icon column order: a presence dot for the
// presence columns, the on-hook lamp for the phone status, the plain note, the alternates' two people;
// the whisper page and calendar columns have pictures of their own.
constexpr int32_t kWhisperPageHeaderPicture = 176;
constexpr int32_t kCalendarHeaderPicture = 175;
constexpr std::array<int32_t, icIconColumnCount> kIconColumnHeaderPictures{
    kAvailablePicture,      kAvailablePicture,  biOnHook - 1,     kWhisperPageHeaderPicture,
    kCalendarHeaderPicture, kFirstNotesPicture, kAlternatePicture};

QString SetFolder(const char* set) {
    return QStringLiteral(":/images/") + QLatin1String(set);
}

QString PicturePath(const char* set, int32_t id) {
    return QStringLiteral("%1/%2.png").arg(SetFolder(set)).arg(id);
}

QHash<QString, QPixmap>& DecodedPictures() {
    static QHash<QString, QPixmap> decoded;
    return decoded;
}

// The compiled-in picture, decoded once for the process. QPixmap::load would look each one up again for every
// window by its file's name and date, and the date of a compiled-in file costs a time-zone conversion.
QPixmap DecodedPicture(const QString& path) {
    QHash<QString, QPixmap>& decoded = DecodedPictures();
    if (const auto found = decoded.constFind(path); found != decoded.cend()) return found.value();
    QPixmap picture = QPixmap::fromImage(QImage(path, "PNG"));
    if (picture.isNull()) return picture;
    // The pictures go as the application ends, not with the program's statics.
    if (decoded.isEmpty()) qAddPostRoutine([] { DecodedPictures().clear(); });
    decoded.insert(path, picture);
    return picture;
}

// The list's slots, each picture checked to be in the set.
QVector<QPixmap> CheckList(TImageListKind kind, const char* set) {
    for (int32_t id : GP_ImageLoadOrder(kind)) {
        if (QFile::exists(PicturePath(set, id))) continue;
        const QString message = QStringLiteral("Error reading image resource: %1.").arg(id);
        GP_WriteTraceLog(
            QStringLiteral("\"TConsoleForm.LoadPngIntoImageList\",\"ID:%1 %2\"").arg(id).arg(message));
        throw EImageResource(message);
    }
    return QVector<QPixmap>(qsizetype(GP_ImageLoadOrder(kind).size()));
}

} // namespace

const TFontSizeStep& GP_FontSizeStep(TFontSizeStyle step) {
    return kFontSizeSteps[std::min<size_t>(step, kFontSizeSteps.size() - 1)];
}

TFontSizeStyle GP_FontSizeStepOfAction(const QString& actionName) {
    for (size_t i = 1; i < kFontSizeSteps.size(); ++i)
        if (actionName == QLatin1String(kFontSizeSteps[i].ActionName)) return TFontSizeStyle(i);
    return fssNormal;
}

TToolbarMinimumWidths GP_ToolbarMinimumWidths(TFontSizeStyle step) {
    const int32_t size = GP_FontSizeStep(step).ToolbarImageSize;
    return {5 * size, 6 * size, 10 * size};
}

const std::vector<int32_t>& GP_ImageLoadOrder(TImageListKind kind) {
    static const std::vector<int32_t> queue = MakeQueueOrder();
    static const std::vector<int32_t> toolbar = MakeToolbarOrder();
    static const std::vector<int32_t> large = MakeLargeOrder();
    static const std::vector<int32_t> main = MakeMainOrder(large);
    switch (kind) {
    case ilQueue:
        return queue;
    case ilToolbar:
        return toolbar;
    case ilLarge:
        return large;
    case ilMain:
        break;
    }
    return main;
}

int32_t GP_StatusPictureId(int32_t image) {
    switch (image) {
    case ciHomeNumber:
        return kHomePicture;
    case ciMobileNumber:
        return kMobilePicture;
    case ciBusiness1Number:
    case ciBusiness2Number:
        return kBusinessPicture;
    case ciFaxNumber:
        return kFaxPicture;
    case ciPagerNumber:
        return kPagerPicture;
    case ciBLFUnavailable:
        // No lamp to show: the state is not known.
        return kUnknownPicture;
    case ciAlternateRow:
    case ciAlternateContacts:
        return kAlternatePicture;
    case ciAssistantRow:
    case ciAssistantAvailable:
        return kAssistantPicture;
    case ciForwardToRow:
        return kForwardedPicture;
    case ciAlternateNumbers:
        return kAlternateNumbersPicture;
    default:
        break;
    }
    if (image >= ciContactNotes && image < ciContactNotes + kNotesPictures)
        return kFirstNotesPicture + image - ciContactNotes;
    if (image >= ciContactImportantNotes && image < ciContactImportantNotes + kNotesPictures)
        return kFirstNotesPicture + kNotesPictures + image - ciContactImportantNotes;
    // A presence picture: the source's base plus a slot that the source's statuses select.
    constexpr std::pair<int32_t, TDriverType> kSources[] = {{ciOwnPresence, dtKeldry},
                                                            {ciRemotePresence, dtXMPPonSite},
                                                            {ciInstantMessagingPresence, dtSkype},
                                                            {ciCalendarPresence, dtCalendar}};
    for (const auto& [base, source] : kSources) {
        const int32_t slot = image - base;
        if (slot >= 0 && slot < int32_t(kPresenceSlotPictures.size()))
            return GP_PresenceImageSet(source)[size_t(slot)] == image ? kPresenceSlotPictures[size_t(slot)]
                                                                      : -1;
    }
    // Any other status picture has none; a smaller value is an identifier already.
    return image >= ciHomeNumber ? -1 : image;
}

TAppGraphics::TAppGraphics() {
    InitImageResources();
}

bool TAppGraphics::LoadCorrectSizedImages(TFontSizeStyle step, QString& error) {
    const char* set = GP_FontSizeStep(step).ImageSet;
    try {
        if (!QDir(SetFolder(set)).exists())
            throw EImageResource(QStringLiteral("Problem opening dll: %1.").arg(QLatin1String(set)));
        // Steps that share a set keep the pictures already decoded.
        if (!FSet || qstrcmp(set, FSet) != 0) {
            // Queue pictures, then tool-bar pictures, then the list and large row pictures; all or
            // nothing, so that the lists never mix two sets.
            std::array<QVector<QPixmap>, 4> lists;
            for (TImageListKind kind : {ilQueue, ilToolbar, ilLarge, ilMain})
                lists[kind] = CheckList(kind, set);
            FLists = std::move(lists);
            FSet = set;
        }
        FStep = step;
        for (size_t i = 0; i < G_IconColumnImages.size(); ++i)
            G_IconColumnImages[i] = IndexOf(ilMain, kIconColumnHeaderPictures[i]);
        error.clear();
        return true;
    } catch (const EImageResource& e) {
        error = e.Message();
        GP_WriteTraceLog(QStringLiteral("\"TConsoleForm.LoadCorrectSizedImages\",\"DLL:%1 %2\"")
                             .arg(QLatin1String(set), e.Message()));
    } catch (...) {
        error = CaughtExceptionMessage();
        GP_LogCaughtException("TConsoleForm.LoadCorrectSizedImages");
    }
    return false;
}

QPixmap TAppGraphics::Image(TImageListKind kind, int32_t index) const {
    if (index < 0 || index >= FLists[kind].size()) return QPixmap();
    QPixmap& picture = FLists[kind][index];
    if (picture.isNull()) picture = DecodedPicture(PicturePath(FSet, GP_ImageLoadOrder(kind)[size_t(index)]));
    return picture;
}

int32_t TAppGraphics::IndexOf(TImageListKind kind, int32_t id, int32_t occurrence) {
    const std::vector<int32_t>& ids = GP_ImageLoadOrder(kind);
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id && occurrence-- == 0) return int32_t(i);
    return -1;
}

QPixmap GP_LargeOrStatusPicture(int32_t image) {
    if (!G_AppGraphics) return {};
    if (image < ciHomeNumber) return G_AppGraphics->Image(ilLarge, image);
    const QPixmap icon = G_AppGraphics->ImageOf(ilMain, GP_StatusPictureId(image));
    constexpr int32_t kLargeSize = 32;
    return icon.isNull() || icon.width() == kLargeSize
               ? icon
               : icon.scaled(kLargeSize, kLargeSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void GP_CreateAppGraphics() {
    if (!G_AppGraphics) G_AppGraphics = std::make_unique<TAppGraphics>();
}

void GP_DestroyAppGraphics() {
    G_AppGraphics.reset();
    G_IconColumnImages.fill(-1);
}
