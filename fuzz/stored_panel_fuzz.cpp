// Reads arbitrary bytes as the Qt settings store's file, opened and mended as
// the window opens it, and the front panel's last state from its
// "MainWindow" group, as the window restores it. Nothing throws, the opened
// store parses whole, and the volume that reaches the dial is never NaN nor
// above its maximum.
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "gui/StateStore.h"
#include "gui/StoredPanel.h"

namespace
{
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}
}  // namespace

// An allocation the sanitizer's allocator cannot make gives a null, as the C
// library's does, so that Qt throws std::bad_alloc as in the program.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    static int iArgc = 1;
    static char cName[] = "fuzz_stored_panel";
    static char *cpArgv[] = {cName, nullptr};
    static QCoreApplication *pApp = new QCoreApplication(iArgc, cpArgv);
    (void)pApp;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (16u << 10))
        return 0;
    static QTemporaryDir *pFolder = new QTemporaryDir;
    // A name of its own for each input: Qt keeps the files it read and reads
    // one again only when its time or size changed.
    static uint64_t uiInput = 0;
    const QString strPath = pFolder->filePath(QStringLiteral("store%1.conf").arg(++uiInput));
    {
        QFile File(strPath);
        if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        File.write(reinterpret_cast<const char *>(pData), qint64(sizeData));
    }
    const int iMinimum = -60;
    const int iMaximum = 0;
    clStoredPanel Panel;
    {
        std::unique_ptr<QSettings> pStore(openStateFile(strPath, QStringLiteral("MainWindow"), nullptr));
        Panel = readStoredPanel(*pStore, iMinimum, iMaximum);
        pStore->endGroup();
        try
        {
            (void)pStore->childGroups();
        }
        catch (...)
        {
            std::abort();
        }
    }
    QFile::remove(strPath);
    QFile::remove(strPath + QStringLiteral(".damaged"));
    if (std::isnan(Panel.dVolume) || Panel.dVolume > iMaximum)
        std::abort();
    if (!Panel.bTransport && !Panel.Transport.isEmpty())
        std::abort();
    return 0;
}
