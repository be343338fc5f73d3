// Reads arbitrary bytes as the "text/uri-list" of a drop onto the main
// window and sorts each URL as the window adds it to the playlist. An
// address never has the "file" scheme; a local item is its URL's path.
#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gui/DroppedItem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (16u << 10))
        return 0;
    QMimeData Data;
    Data.setData(QStringLiteral("text/uri-list"), QByteArray(reinterpret_cast<const char *>(pData), int(sizeData)));
    if (!Data.hasUrls())
        return 0;
    for (const QUrl &Url : Data.urls())
    {
        const clDroppedItem Item = droppedItem(Url);
        const bool bFile = Url.scheme() == QLatin1String("file");
        if ((Item.eWhat == clDroppedItem::Address) == bFile)
            std::abort();
        if (bFile && Item.strItem != QDir::toNativeSeparators(Url.toLocalFile()))
            std::abort();
    }
    return 0;
}
