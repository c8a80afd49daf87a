// Writes the placeholder pictures of the three image sets, and the resource collection file that lists
// them, until the real art exists:
//   GeneratePlaceholderImages <output folder>
// Every identifier gets a simple shape in a colour of its own, at the size its role has in each set
// (queue and large row pictures 32 pixels everywhere; tool-bar pictures 24, 24, 32; list icons 16, 24, 32).
// Only shapes are drawn, so no font or display is needed while the build runs.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextStream>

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

QImage Placeholder(int id, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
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
