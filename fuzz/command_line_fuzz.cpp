// Reads arbitrary bytes as a program's arguments, one a line (UTF-8), parses
// them as the main window does and sorts each entry of the start-up file
// list as the window hands it to the playlist. Nothing the parser keeps as a
// file may look like an option or a settings file.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gui/StartupEntry.h"
#include "gui/clCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (16u << 10))
        return 0;
    const QString strText = QString::fromUtf8(reinterpret_cast<const char *>(pData), int(sizeData));
    const QStringList Args = strText.split(QLatin1Char('\n'));
    clCommandLine Line;
    Line.Parse(Args);
    if (Line.iFormatOverride < 0 || Line.iFormatOverride > 6 || Line.iMaximized < 0 || Line.iMaximized > 1)
        std::abort();
    for (const clString &strEntry : Line.FileList)
    {
        if (strEntry.BeginsWith("-") || strEntry.CaseEndsWith(".xml"))
            std::abort();
        const eStartupEntry eKind = startupEntryKind(strEntry);
        if (eKind != eStartupEntry::Address && eKind != eStartupEntry::Directory && eKind != eStartupEntry::Playlist &&
            eKind != eStartupEntry::File)
            std::abort();
    }
    return 0;
}
