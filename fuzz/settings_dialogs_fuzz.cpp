// Reads arbitrary text as a settings document and runs the matrix pipeline
// dialog over its "engine" (on a copy), OK twice with the second leaving the
// first one's tree; then runs the settings dialog
// over it as a user who opens it and presses OK, twice: the second OK must
// write the tree the first one left (the filling reads back all the first
// wrote). The DSD source settings dialog (over the root) and the convolution
// dialog (over the "convolution" element the menu entry makes) get the same
// check on a copy of the document, the convolution dialog one OK later; the
// channel balance dialog then goes the same way over the document's
// "speakers" element. When the first opening's device update stopped at a value it could
// not read, the controls after it kept their built-in states; the document
// is whole only after that OK, so the check moves one OK on. Qt's offscreen
// platform, in-memory endpoints, no ASIO driver and an Ondrel back-end that
// finds no adapter, so nothing leaves the process.
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/clException.h"
#include "engine/EngineBackends.h"
#include "gui/ApplicationSetup.h"
#include "gui/clDialogMatrix.h"
#include "gui/clDialogChannelBalance.h"
#include "gui/clDialogConvolution.h"
#include "gui/clDialogDSDsettings.h"
#include "gui/clDialogSettings.h"
#include "output/clAudioEngine.h"
#include "output/clAudioEngineFactory.h"
#include "platform/audio/SimulatedEndpoints.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

// What Qt's platform plugins, the D-Bus library and the font configuration
// library keep until the process ends.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libdbus-1.so\n"
           "leak:libQt5DBus.so\n"
           "leak:libfontconfig.so\n";
}

namespace
{

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Set by a device update that ended early.
bool bDeviceUpdateFailed = false;

void watchLog(void *, char, const char *cpText, const char *)
{
    if (std::strncmp(cpText, "clDialogSettings::updateDevice", 30) == 0)
        bDeviceUpdateFailed = true;
}

void setUpDevices()
{
    using platform::audio::Flow;
    using platform::audio::SimulatedEndpoints;
    static SimulatedEndpoints Endpoints;
    const auto fnAny = [](const platform::audio::WaveFormat &) { return true; };
    Endpoints.Add(SimulatedEndpoints::Device{"{spk}", "Speakers", Flow::Render, true, fnAny});
    Endpoints.Add(SimulatedEndpoints::Device{"{mic}", "Microphone", Flow::Capture, true, fnAny});
    Endpoints.SetDefault(Flow::Render, "{spk}");
    platform::audio::SetEndpointProvider(&Endpoints);
    RegisterEngineBackends();
    for (const char *cpType : {"network", "network6"})
        clAudioEngineFactory::Register(cpType, true, [](const clXmlElement *) {
            return std::unique_ptr<clAudioEngine>(new clAudioEngine());
        });
}

// Opens the dialog over Root and presses OK; true when the write-back found
// the first input removed while another one stays behind it, which the next
// opening shows as the input.
bool openAndAccept(clXmlElement &Root)
{
    clDialogSettings Dialog;
    Dialog.XEConfig = &Root;
    bDeviceUpdateFailed = false;
    Dialog.realize();
    Dialog.buttonBox->button(QDialogButtonBox::Ok)->click();
    clXmlElement *pInput = nullptr;
    return Dialog.XEInput == nullptr && Dialog.XEEngine != nullptr && Dialog.XEEngine->GetElement(&pInput, "input");
}

std::string treeText(const clXmlElement &Root)
{
    clString strText;
    Root.ToStringElement(strText);
    return strText.c_str();
}

void pressOk(QDialogButtonBox *pButtons)
{
    pButtons->button(QDialogButtonBox::Ok)->click();
}

void acceptDSDsettings(clXmlElement &Root)
{
    clDialogDSDsettings Dialog;
    Dialog.XEConfig = &Root;
    Dialog.realize();
    pressOk(Dialog.buttonBox);
}

// The menu entry needs an "engine"; without one it opens nothing.
void acceptConvolution(clXmlElement &Root)
{
    clXmlElement *pEngine = nullptr;
    if (!Root.GetElement(&pEngine, "engine"))
        return;
    clDialogConvolution Dialog(nullptr, &pEngine->AddElement("convolution"));
    Dialog.realize();
    pressOk(Dialog.buttonBox);
}

// After iFirst OKs, a further one changes nothing.
void requireFixedPoint(clXmlElement &Root, void (*fnAccept)(clXmlElement &), int iFirst, const char *cpDialog)
{
    for (int i = 0; i < iFirst; i++)
        fnAccept(Root);
    const std::string strFirst = treeText(Root);
    fnAccept(Root);
    const std::string strSecond = treeText(Root);
    if (strSecond != strFirst)
    {
        std::fprintf(stderr, "%s: second OK changed the tree:\n%s\n%s\n", cpDialog, strFirst.c_str(),
                     strSecond.c_str());
        std::abort();
    }
}

// The pipeline action's matrix dialog over "engine" (its "matrix" child made
// when missing); without an "engine" it opens nothing.
void acceptMatrix(clXmlElement &Root)
{
    clXmlElement *pEngine = nullptr;
    if (!Root.GetElement(&pEngine, "engine"))
        return;
    clDialogMatrix Dialog(nullptr, *pEngine, pEngine->AddElement("matrix"), nullptr);
    Dialog.realize();
    pressOk(Dialog.buttonBoxOkCancel);
}

void acceptBalance(clXmlElement &Speakers)
{
    clDialogChannelBalance Dialog(nullptr, &Speakers);
    Dialog.realize();
    pressOk(Dialog.buttonBox);
}

// Two OKs in the channel balance dialog over "speakers" under "engine", as
// the menu opens it; the second must write what the first did.
void checkBalance(clXmlElement &Root)
{
    clXmlElement *pEngine = nullptr;
    if (!Root.GetElement(&pEngine, "engine"))
        return;
    clXmlElement &Speakers = pEngine->AddElement("speakers");
    acceptBalance(Speakers);
    const std::string strFirst = treeText(Speakers);
    acceptBalance(Speakers);
    const std::string strSecond = treeText(Speakers);
    if (strSecond != strFirst)
    {
        std::fprintf(stderr, "second balance OK changed the speakers:\n%s\n%s\n", strFirst.c_str(),
                     strSecond.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C");
    qInstallMessageHandler(quiet);
    registerResources();
    static int iArgc = 1;
    static char cName[] = "fuzz_settings_dialogs";
    static char *cpArgv[] = {cName, nullptr};
    // Never destroyed: torn down at exit, Qt would leave its font caches behind.
    static QApplication *pApp = new QApplication(iArgc, cpArgv);
    (void)pApp;
    setUpDevices();
    clLogFile::pHookFunc = &watchLog;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (16u << 10))
        return 0;
    const clString strXml(reinterpret_cast<const char *>(pData), uint64_t(sizeData), 0);
    clXmlElement Root;
    try
    {
        Root.ParseString(strXml);
        // The writer refuses what the reader cannot take back; so does the program.
        clString strCheck;
        Root.ToString(strCheck);
    }
    catch (const clException &)
    {
        return 0;
    }
    {
        clXmlElement Copy(Root);
        requireFixedPoint(Copy, acceptMatrix, 1, "matrix");
        requireFixedPoint(Copy, acceptDSDsettings, 1, "DSD source settings");
        // A stored engine no item carries leaves the list empty and the first
        // OK writes none; the next opening shows the form's default engine.
        requireFixedPoint(Copy, acceptConvolution, 2, "convolution");
    }
    checkBalance(Root);
    if (openAndAccept(Root))
        return 0;
    if (bDeviceUpdateFailed && openAndAccept(Root))
        return 0;
    const std::string strFirst = treeText(Root);
    openAndAccept(Root);
    const std::string strSecond = treeText(Root);
    if (strSecond != strFirst)
    {
        std::fprintf(stderr, "second OK changed the tree:\n%s\n%s\n", strFirst.c_str(), strSecond.c_str());
        std::abort();
    }
    return 0;
}
