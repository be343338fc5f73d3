// The window's start-up checks and its shutdown.
#include <QCoreApplication>
#include <QMessageBox>
#include <QtGlobal>
#include <atomic>
#include <string>

#include "dsp/primitives/clDSPOp.h"
#include "engine/QTarvanelEngine.h"
#include "gui/clDialogMeter.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "platform/CpuInfo.h"
#include "platform/Thread.h"
#include "system/clEnvironment.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

// Whether the GUI thread joined the real-time class, for the revert.
bool bGuiThreadProAudio = false;
// The compositor's note is written once per process.
std::atomic<bool> bCompositorNoted{false};

}  // namespace

// Each step can end the start by throwing. The settings come first because they decide whether a
// log file is opened; the processor and Windows checks follow, so their results reach that log.
void clMainWindow::initialize()
{
    if (dsp_init() != 0)
        throw clException("dsp_init()");

    // Looked up before loadConfig(), so the error box can name the file that failed; when none
    // existed, it names strConfigFile instead.
    const clString strSettingsFile = settingsFileToRead();
    bool bLogOn = false;
    try
    {
        loadConfig();
        clXmlElement *pLogElement = nullptr;
        const clString *pEnabled = nullptr;
        // A missing "log" element or "enabled" attribute leaves the log off, as does "0", the
        // value in the default document.
        bLogOn = pSettingsDoc->GetElement(&pLogElement, "log") && pLogElement->GetAttribute(&pEnabled, "enabled") &&
                 pEnabled->ToInt() != 0;
    }
    catch (const std::exception &e)
    {
        const clString &strFile = strSettingsFile.IsEmpty() ? strConfigFile : strSettingsFile;
        QMessageBox::critical(this, tr("Error"),
                              tr("The settings file %1 cannot be read:\n%2")
                                  .arg(QString::fromUtf8(strFile.c_str()), QString::fromUtf8(e.what())),
                              QMessageBox::Ok);
        throw;
    }

    // The context is set before the function, so the hook is not installed without its window.
    // Lines that loadConfig() adds to the log come before this point and do not reach the window
    // through it.
    Log.pHookContext = this;
    clLogFile::pHookFunc = &clMainWindow::logCallback;

    if (bLogOn)
    {
        // A log file that cannot be opened is no reason to stop; the start goes on after the
        // warning.
        if (!Log.Open((strDataFolder + "Tarvanel4Vantor.log").c_str()))
            qWarning("Failed to open log file!");
        Log.Add('*', "Starting...");
        const QString strProgram = QCoreApplication::organizationName() + " " + QCoreApplication::applicationName() +
                                   " v" + QCoreApplication::applicationVersion();
        Log.Add(' ', strProgram.toUtf8().constData());
    }

    // loadConfig() reset pInterface, so it is looked up in the newly loaded document.
    pSettingsDoc->GetElement(&pInterface, "interface");

    Log.Add(' ', (clString("Engine selected: ") + strBackendOverride).c_str());

    const platform::CpuInfo Cpu = platform::QueryCpuInfo();
    if (!Cpu.bSSE42 && !Cpu.bPOPCNT)
    {
        Log.Add(' ', "Instruction set features missing");
        QMessageBox::critical(this, tr("Error"), tr("Required CPU instruction set features not available!"),
                              QMessageBox::Ok);
        throw clException("cpuid failure");
    }

    int32_t iWinMajor = 0;
    int32_t iWinMinor = 0;
    if (GetWin32Version(iWinMajor, iWinMinor) != 0)
    {
        Log.Add('!', "GetWin32Version() failed");
        QMessageBox::critical(this, tr("Error"), tr("Failed to retrieve Windows version info!"), QMessageBox::Ok);
        throw clException("GetWin32Version()");
    }
    const clString strVersion = clString(iWinMajor) + "." + clString(iWinMinor);
    // Only the major number counts: Windows 8.1 reports 6.3 and is turned away, while Windows 11
    // still reports 10.0 and passes.
    if (iWinMajor < 10)
    {
        Log.Add('!', (clString("Windows version is too old: ") + strVersion).c_str());
        QMessageBox::critical(this, tr("Error"), tr("Windows version is too old! Windows 10 or newer required!"),
                              QMessageBox::Ok);
        throw clException("iWinMajor < 10");
    }
    Log.Add(' ', (clString("Windows version: ") + strVersion).c_str());

    // 0 means success. A failure is logged but does not stop the start, and the flag keeps
    // uninitialize() from leaving a class that was never joined.
    const int iProAudioError = platform::ThreadJoinProAudio();
    bGuiThreadProAudio = iProAudioError == 0;
    if (!bGuiThreadProAudio)
        Log.AddErrno('#', "AvSetMmThreadCharacteristics()", iProAudioError);

    // No compositor here schedules its work with the audio threads.
    if (!bCompositorNoted.exchange(true))
        Log.Add(' ', "DwmEnableMMCSS(): not available on this system");
}

// Can run more than once: the flag is reset and the engine pointer cleared, so a second call
// neither leaves the class nor deletes the engine again.
void clMainWindow::uninitialize()
{
    Log.Add(' ', "Shutting down...");
    if (bGuiThreadProAudio)
    {
        platform::ThreadLeaveProAudio();
        bGuiThreadProAudio = false;
    }
    // Closed only; it goes with the window.
    if (pMeter != nullptr)
        pMeter->close();
    if (pTarvanelEngine != nullptr)
    {
        try
        {
            QTarvanelEngine *pEngine = pTarvanelEngine;
            // Cleared before the delete, so a slot that runs while the engine is shutting down
            // finds null and returns instead of using a half-destroyed object.
            pTarvanelEngine = nullptr;
            delete pEngine;
        }
        catch (const clXTarvanelEngine &e)
        {
            Log.Add('!', (std::string("clMainWindow::uninitialize(): ") + e.what()).c_str());
        }
    }
}

void clMainWindow::appAboutToQuit()
{
    uninitialize();
}

void clMainWindow::logCallback(void *vpWindow, char cLevel, const char *cpText, const char *cpDetail)
{
    // Only '!', '#' and '?' lines go on to the window; plain ' ' and '*' lines are dropped here.
    if (vpWindow == nullptr || (cLevel != '!' && cLevel != '#' && cLevel != '?'))
        return;
    // Level '!' with the text "open" and the detail "busy" gives "! open: busy".
    QString strText = QChar::fromLatin1(cLevel) + QStringLiteral(" ") + QString::fromUtf8(cpText);
    if (cpDetail != nullptr)
        strText += QStringLiteral(": ") + QString::fromUtf8(cpDetail);
    // A signal rather than a direct widget call: with Qt's default connection type, a line logged
    // on another thread is queued to the receiver's own thread.
    Q_EMIT static_cast<clMainWindow *>(vpWindow)->message(strText, 10000);
}
