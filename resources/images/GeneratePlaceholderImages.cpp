// Writes the placeholder pictures of the three image sets, and the resource collection file that lists
// them, until the real art exists:
//   GeneratePlaceholderImages <output folder>
// Every identifier gets a simple shape in a colour of its own, at the size its role has in each set
// (queue and large row pictures 32 pixels everywhere; tool-bar pictures 24, 24, 32; list icons 16, 24, 32).
// The status pictures of the directory rows and the presence columns get a look that tells their states
// apart (presence dots in the state's colour, notes in their colour, simple shapes for the number types and
// the contact's others). Only shapes are drawn, so no font or display is needed while the build runs.

#include "call_lists/StatusPictureIds.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

constexpr int kFirstId = 1;
constexpr int kLastId = 257;

struct TImageSet {
    const char* Name;
    int IconSize;
    int ToolbarSize;
};

constexpr TImageSet kSets[] = {{"kdsires", 16, 24}, {"kdmires", 24, 24}, {"kdlires", 32, 32}};

// The tool-bar pictures: 9 to 42, 192, 233, 234, 228, 230, 231 and 235 to 248.
std::set<int> ToolbarIds() {
    std::set<int> ids{192, 233, 234, 228, 230, 231};
    for (int id = 9; id <= 42; ++id)
        ids.insert(id);
    for (int id = 235; id <= 248; ++id)
        ids.insert(id);
    return ids;
}

// The large row pictures, always 32 pixels.
std::set<int> LargeIds() {
    std::set<int> ids{68,  70,  60,  52,  72,  58,  66,  50,  48,  62,  64,  56, 54,
                      185, 187, 189, 114, 191, 116, 170, 195, 196, 194, 227, 225};
    for (int id = 74; id <= 84; id += 2)
        ids.insert(id);
    for (int id = 92; id <= 112; id += 2)
        ids.insert(id);
    for (int id = 118; id <= 140; id += 2)
        ids.insert(id);
    for (int id = 197; id <= 223; ++id)
        ids.insert(id);
    return ids;
}

// ---- The status pictures of the directory rows and the presence columns ----

// A presence state: a dot in the state's colour; a ring when hollow; a white bar across for do not
// disturb; a white arrow for calls that go to another number.
struct TDot {
    QColor Colour;
    bool Hollow = false;
    bool Bar = false;
    bool Arrow = false;
};

void DrawDot(QPainter& painter, int size, const TDot& dot) {
    const double pen = std::max(1.0, size / 8.0);
    const QRectF box(1 + pen / 2, 1 + pen / 2, size - 2 - pen, size - 2 - pen);
    painter.setPen(QPen(dot.Colour.darker(150), dot.Hollow ? pen : 1));
    painter.setBrush(dot.Hollow ? QBrush(Qt::NoBrush) : QBrush(dot.Colour));
    painter.drawEllipse(box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const QPointF centre = box.center();
    if (dot.Bar)
        painter.drawRect(QRectF(box.left() + size / 5.0, centre.y() - size / 10.0,
                                box.width() - 2 * size / 5.0, size / 5.0));
    if (dot.Arrow) {
        // Pointing right, in the dot's lower half when a bar is drawn too.
        const double half = size / 4.0;
        const double y = dot.Bar ? centre.y() + size / 5.0 : centre.y();
        const double h = dot.Bar ? half / 1.6 : half;
        QPainterPath arrow;
        arrow.moveTo(centre.x() - half, y - h / 3);
        arrow.lineTo(centre.x(), y - h / 3);
        arrow.lineTo(centre.x(), y - h);
        arrow.lineTo(centre.x() + half, y);
        arrow.lineTo(centre.x(), y + h);
        arrow.lineTo(centre.x(), y + h / 3);
        arrow.lineTo(centre.x() - half, y + h / 3);
        arrow.closeSubpath();
        painter.drawPath(arrow);
    }
}

// A note with a folded corner in its colour; important notes carry an exclamation mark.
void DrawNote(QPainter& painter, int size, const QColor& colour, bool important) {
    const double s = size;
    const double fold = s / 3.5;
    QPainterPath note;
    note.moveTo(s * 0.12, s * 0.06);
    note.lineTo(s * 0.88 - fold, s * 0.06);
    note.lineTo(s * 0.88, s * 0.06 + fold);
    note.lineTo(s * 0.88, s * 0.94);
    note.lineTo(s * 0.12, s * 0.94);
    note.closeSubpath();
    painter.setPen(QPen(QColor(60, 60, 60), std::max(1.0, s / 16.0)));
    painter.setBrush(colour);
    painter.drawPath(note);
    painter.setBrush(colour.darker(130));
    QPainterPath corner;
    corner.moveTo(s * 0.88 - fold, s * 0.06);
    corner.lineTo(s * 0.88 - fold, s * 0.06 + fold);
    corner.lineTo(s * 0.88, s * 0.06 + fold);
    corner.closeSubpath();
    painter.drawPath(corner);
    // The mark's colour stands out against the note's.
    const double luminance = 0.299 * colour.red() + 0.587 * colour.green() + 0.114 * colour.blue();
    const QColor mark = luminance > 140 ? QColor(20, 20, 20) : Qt::white;
    painter.setPen(Qt::NoPen);
    painter.setBrush(mark);
    if (important) {
        painter.drawRect(QRectF(s * 0.42, s * 0.3, s * 0.16, s * 0.36));
        painter.drawRect(QRectF(s * 0.42, s * 0.72, s * 0.16, s * 0.14));
    } else {
        for (int line = 0; line < 3; ++line)
            painter.drawRect(QRectF(s * 0.24, s * (0.42 + 0.16 * line), s * 0.5, std::max(1.0, s / 16.0)));
    }
}

enum TShape { shHome, shMobile, shBusiness, shFax, shPager, shAlternates, shAssistant, shNumbers };

void DrawShape(QPainter& painter, int size, TShape shape) {
    const double s = size;
    const QColor ink(40, 70, 120);
    const QColor paper(250, 250, 250);
    const double pen = std::max(1.0, s / 16.0);
    painter.setPen(QPen(ink, pen));
    painter.setBrush(ink);
    const auto person = [&](double x, double y, double scale, const QColor& colour) {
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(x, y - s * 0.18 * scale), s * 0.14 * scale, s * 0.14 * scale);
        painter.drawChord(QRectF(x - s * 0.26 * scale, y, s * 0.52 * scale, s * 0.5 * scale), 0, 180 * 16);
    };
    switch (shape) {
    case shHome: {
        QPainterPath house;
        house.moveTo(s * 0.5, s * 0.08);
        house.lineTo(s * 0.94, s * 0.48);
        house.lineTo(s * 0.8, s * 0.48);
        house.lineTo(s * 0.8, s * 0.92);
        house.lineTo(s * 0.2, s * 0.92);
        house.lineTo(s * 0.2, s * 0.48);
        house.lineTo(s * 0.06, s * 0.48);
        house.closeSubpath();
        painter.drawPath(house);
        painter.setBrush(paper);
        painter.drawRect(QRectF(s * 0.42, s * 0.62, s * 0.16, s * 0.3));
        break;
    }
    case shMobile:
        painter.drawRoundedRect(QRectF(s * 0.28, s * 0.04, s * 0.44, s * 0.92), s * 0.08, s * 0.08);
        painter.setBrush(paper);
        painter.drawRect(QRectF(s * 0.36, s * 0.16, s * 0.28, s * 0.5));
        break;
    case shBusiness:
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(s * 0.36, s * 0.14, s * 0.28, s * 0.22), s * 0.05, s * 0.05);
        painter.setBrush(QColor(120, 80, 40));
        painter.drawRoundedRect(QRectF(s * 0.08, s * 0.32, s * 0.84, s * 0.56), s * 0.08, s * 0.08);
        break;
    case shFax:
        painter.setBrush(paper);
        painter.drawRect(QRectF(s * 0.3, s * 0.06, s * 0.4, s * 0.4));
        painter.setBrush(ink);
        painter.drawRect(QRectF(s * 0.08, s * 0.42, s * 0.84, s * 0.5));
        painter.setBrush(paper);
        painter.drawRect(QRectF(s * 0.2, s * 0.54, s * 0.6, s * 0.1));
        break;
    case shPager:
        painter.drawRoundedRect(QRectF(s * 0.06, s * 0.26, s * 0.88, s * 0.5), s * 0.1, s * 0.1);
        painter.setBrush(QColor(170, 220, 170));
        painter.drawRect(QRectF(s * 0.18, s * 0.36, s * 0.64, s * 0.18));
        break;
    case shAlternates:
        person(s * 0.36, s * 0.44, 1.0, QColor(90, 130, 200));
        person(s * 0.64, s * 0.52, 1.0, QColor(70, 170, 120));
        break;
    case shAssistant:
        person(s * 0.44, s * 0.46, 1.2, QColor(90, 130, 200));
        painter.setBrush(QColor(240, 190, 40));
        painter.drawEllipse(QPointF(s * 0.78, s * 0.24), s * 0.16, s * 0.16);
        break;
    case shNumbers:
        painter.setPen(Qt::NoPen);
        for (int line = 0; line < 3; ++line) {
            painter.drawEllipse(QPointF(s * 0.16, s * (0.22 + 0.28 * line)), s * 0.08, s * 0.08);
            painter.drawRect(QRectF(s * 0.32, s * (0.16 + 0.28 * line), s * 0.6, s * 0.12));
        }
        break;
    }
}

// The notes colours by letter, in the order B, C, G, L, M, N, O, P, R, T, V, after the plain note.
const QColor kNoteColours[] = {QColor(255, 240, 150), QColor(0, 0, 255),   QColor(0, 255, 255),
                               QColor(0, 128, 0),     QColor(0, 255, 0),   QColor(128, 0, 0),
                               QColor(0, 0, 128),     QColor(128, 128, 0), QColor(255, 128, 192),
                               QColor(255, 0, 0),     QColor(0, 128, 128), QColor(128, 0, 255)};

// Draws the status picture of an identifier; false for an identifier that is no status picture.
bool DrawStatusPicture(QPainter& painter, int id, int size) {
    if (id >= kFirstNotesPicture && id < kFirstNotesPicture + 2 * kNotesPictures) {
        DrawNote(painter, size, kNoteColours[(id - kFirstNotesPicture) % kNotesPictures],
                 id >= kFirstNotesPicture + kNotesPictures);
        return true;
    }
    const QColor green(40, 170, 60), amber(240, 170, 20), red(215, 40, 40), grey(150, 150, 150);
    switch (id) {
    case kAvailablePicture:
        DrawDot(painter, size, {green});
        return true;
    case kAwayPicture:
        DrawDot(painter, size, {amber});
        return true;
    case kBusyPicture:
        DrawDot(painter, size, {red});
        return true;
    case kDoNotDisturbPicture:
        DrawDot(painter, size, {red, false, true});
        return true;
    case kOfflinePicture:
        DrawDot(painter, size, {grey});
        return true;
    case kUnknownPicture:
        DrawDot(painter, size, {grey, true});
        return true;
    case kForwardedPicture:
        DrawDot(painter, size, {green, false, false, true});
        return true;
    case kDoNotDisturbForwardedPicture:
        DrawDot(painter, size, {red, false, true, true});
        return true;
    case kHomePicture:
        DrawShape(painter, size, shHome);
        return true;
    case kMobilePicture:
        DrawShape(painter, size, shMobile);
        return true;
    case kBusinessPicture:
        DrawShape(painter, size, shBusiness);
        return true;
    case kFaxPicture:
        DrawShape(painter, size, shFax);
        return true;
    case kPagerPicture:
        DrawShape(painter, size, shPager);
        return true;
    case kAlternatePicture:
        DrawShape(painter, size, shAlternates);
        return true;
    case kAssistantPicture:
        DrawShape(painter, size, shAssistant);
        return true;
    case kAlternateNumbersPicture:
        DrawShape(painter, size, shNumbers);
        return true;
    default:
        return false;
    }
}

QImage Placeholder(int id, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (DrawStatusPicture(painter, id, size)) return image;
    const QColor fill = QColor::fromHsv((id * 47) % 360, 150 + (id % 3) * 40, 200);
    painter.setPen(QPen(fill.darker(160), 1));
    painter.setBrush(fill);
    const QRectF box(1.5, 1.5, size - 3, size - 3);
    switch (id % 4) {
    case 0:
        painter.drawEllipse(box);
        break;
    case 1:
        painter.drawRoundedRect(box, size / 5.0, size / 5.0);
        break;
    case 2: {
        QPainterPath path;
        path.moveTo(box.center().x(), box.top());
        path.lineTo(box.bottomRight());
        path.lineTo(box.bottomLeft());
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    default: {
        QPainterPath path;
        path.moveTo(box.center().x(), box.top());
        path.lineTo(box.right(), box.center().y());
        path.lineTo(box.center().x(), box.bottom());
        path.lineTo(box.left(), box.center().y());
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    }
    // A few dots tell neighbouring identifiers apart.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const double dot = size / 8.0;
    for (int i = 0; i < (id / 4) % 4 + 1; ++i)
        painter.drawEllipse(QPointF(size * (0.3 + 0.14 * i), size * 0.55), dot / 2, dot / 2);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const std::set<int> toolbar = ToolbarIds();
    const std::set<int> large = LargeIds();

    QString collection =
        QStringLiteral("<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n");
    for (const TImageSet& set : kSets) {
        const QString folder = out + '/' + QLatin1String(set.Name);
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
            return 1;
        }
        for (int id = kFirstId; id <= kLastId; ++id) {
            int size = set.IconSize;
            if (id <= 8 || large.count(id))
                size = 32;
            else if (toolbar.count(id))
                size = set.ToolbarSize;
            const QString relative = QStringLiteral("%1/%2.png").arg(QLatin1String(set.Name)).arg(id);
            if (!Placeholder(id, size).save(out + '/' + relative, "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(relative));
                return 1;
            }
            collection += QStringLiteral("  <file>%1</file>\n").arg(relative);
        }
    }
    collection += QStringLiteral("</qresource>\n</RCC>\n");

    QFile file(out + QStringLiteral("/images.qrc"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QTextStream(&file) << collection;
    return 0;
}
