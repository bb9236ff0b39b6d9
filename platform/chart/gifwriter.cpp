/*
 * Writes an image as a GIF through giflib. The image is read as opaque 32-bit pixels and a palette
 * of at most 256 colours is chosen by use. Each pixel is mapped to its own palette entry or to the
 * nearest one, and the indices are written line by line under one global colour map. A failed
 * write removes the file and throws Failure.
 */
#include "platform/chart/gifwriter.h"
#include "platform/value/failure.h"

#include <gif_lib.h>

#include <QFile>
#include <QHash>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Squared RGB distance with alpha ignored; it only ranks palette entries, so no root is taken.
int distance(QRgb a, QRgb b) {
    int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

struct Palette {
    std::vector<QRgb> colors;
    QHash<QRgb, int> index;
};

Palette choosePalette(const QImage& image, const QList<QRgb>& keep) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    Palette p;
    auto add = [&](QRgb c) {
        c |= 0xFF000000u;
        if (p.colors.size() < 256 && !p.index.contains(c)) {
            p.index.insert(c, int(p.colors.size()));
            p.colors.push_back(c);
        }
    };
    // Kept colours go first only when the image has more than 256 distinct colours. With 300
    // distinct colours and two kept ones, the palette holds those two and the 254 most used
    // others.
    if (counts.size() > 256)
        for (QRgb c : keep)
            add(c);
    std::vector<std::pair<int, QRgb>> byUse;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        byUse.push_back({it.value(), it.key()});
    // Most used colours come first; equal counts are ordered by colour value, so the palette does
    // not depend on hash order.
    std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& [count, color] : byUse)
        add(color);
    return p;
}

} // namespace

void writeGif(const QImage& source, const QString& path, const QList<QRgb>& keep) {
    if (source.isNull() || source.width() > 65535 || source.height() > 65535)
        throw Failure(QStringLiteral("There is no picture to write"));
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    Palette palette = choosePalette(image, keep);

    // GIF colour maps come in powers of two.
    int mapSize = 2;
    // The smallest power of two, from 2 up, that holds the palette: 5 colours give 8 entries, the
    // last 3 of them black padding.
    while (mapSize < int(palette.colors.size()))
        mapSize *= 2;
    std::vector<GifColorType> entries(size_t(mapSize), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.colors.size(); ++i)
        entries[i] = GifColorType{GifByteType(qRed(palette.colors[i])),
                                  GifByteType(qGreen(palette.colors[i])),
                                  GifByteType(qBlue(palette.colors[i]))};

    std::vector<GifByteType> pixels(size_t(image.width()) * size_t(image.height()));
    // Starts with the exact colours and caches each nearest match, so every distinct colour is
    // searched only once.
    QHash<QRgb, int> nearest = palette.index;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = line[x] | 0xFF000000u;
            auto it = nearest.constFind(c);
            if (it == nearest.constEnd()) {
                int best = 0;
                for (size_t i = 1; i < palette.colors.size(); ++i)
                    if (distance(c, palette.colors[i]) < distance(c, palette.colors[size_t(best)]))
                        best = int(i);
                it = nearest.insert(c, best);
            }
            pixels[size_t(y) * size_t(image.width()) + size_t(x)] = GifByteType(*it);
        }
    }

    const QByteArray fileName = QFile::encodeName(path);
    int error = 0;
    // false lets an existing file be overwritten.
    GifFileType* gif = EGifOpenFileName(fileName.constData(), false, &error);
    if (!gif)
        throw Failure(QStringLiteral("The picture \"%1\" cannot be written").arg(path));
    ColorMapObject* map = GifMakeMapObject(mapSize, entries.data());
    bool ok = map && EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < image.height(); ++y)
        ok = EGifPutLine(gif, &pixels[size_t(y) * size_t(image.width())], image.width()) == GIF_OK;
    GifFreeMapObject(map);
    // Closing runs even after a failed step so the handle is released; a failed close also counts
    // as a failure.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    if (!ok) {
        QFile::remove(path);
        throw Failure(QStringLiteral("The picture \"%1\" cannot be written").arg(path));
    }
}

} // namespace platform
