#pragma once

#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>

namespace platform {

// Writes a picture as a GIF file (Qt reads GIF but cannot write it). A picture
// of at most 256 colours keeps them exactly; a richer one keeps the `keep`
// colours and its most used others, and draws the rest in the nearest of them.
// Throws Failure when the file cannot be written; no partial file is left.
void writeGif(const QImage& image, const QString& path, const QList<QRgb>& keep = {});

} // namespace platform
