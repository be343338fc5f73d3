/*
 * Moves the convolution settings between an XML element and the form, and checks the impulse files
 * a user picks. realize() runs first: it creates the widgets, has fillFromElement() load them and
 * connects the buttons; accepted() later writes the widgets back. A browse button leads to
 * clickedBrowse(), which passes the chosen paths one by one to checkWaveFile() and then puts the
 * joined paths into that channel's edit. The element stays untouched until accepted().
 */
#include "gui/clDialogConvolution.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <exception>
#include <memory>
#include <string>

#include "core/clAlignedAlloc.h"
#include "core/clException.h"
#include "dsp/primitives/clDSPOp.h"
#include "formats/FileClaims.h"
#include "formats/clWaveIO.h"
#include "gui/ApplicationSetup.h"
#include "gui/DialogControls.h"
#include "gui/LoggedSlot.h"
#include "gui/StateStore.h"
#include "sources/StreamReaderFactory.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

QString fromUtf8(const clString &strText)
{
    return QString::fromUtf8(strText.c_str());
}

// The data chunk's sample count, but no more than the stream holds after the
// read position: a header may claim far more than the file has.
uint64_t heldSamples(const clWaveIO &Wave, clStreamReader &Reader, uint32_t uBytesPerSample)
{
    // The caller rules out a sample size of 0 before this division. With 3-byte samples, a header
    // claiming 1000000 of them and 3000 bytes left, the result is 3000 / 3 = 1000.
    return std::min(Wave.GetSampleCount(), HeldBytes(Reader) / uBytesPerSample);
}

}  // namespace

clDialogConvolution::clDialogConvolution(QWidget *pParent, clXmlElement *XEConvolution)
    : QDialog(pParent), XEConv(XEConvolution)
{
}

void clDialogConvolution::realize()
{
    setupUi(this);
    // The item data, not the position, is matched against "engine": overlap-add is entry 0 but has
    // data 1. Entry 0 stays selected when the element has no such attribute.
    comboBoxEngine->addItem(QStringLiteral("overlap-add"), 1);
    comboBoxEngine->addItem(QStringLiteral("overlap-save"), 0);
    comboBoxEngine->setCurrentIndex(0);
    // The index is the "channel" number of an "impulse" child, so this order, repeated in Buttons
    // below, decides which edit a stored file reaches. It must be set before fillFromElement()
    // uses it.
    ChannelEdits = {lineEditLeft,     lineEditRight,     lineEditCenter,   lineEditLFE,
                    lineEditBackLeft, lineEditBackRight, lineEditSideLeft, lineEditSideRight};

    constexpr const char *cpWhere = "clDialogConvolution::realize(): ";
    try
    {
        fillFromElement();
    }
    catch (const std::exception &X)
    {
        logFailure('!', cpWhere, X.what());
    }
    catch (...)
    {
        logFailure('!', cpWhere, "unknown exception");
    }

    const std::array<QPushButton *, Channels> Buttons = {
        pushButtonLeft,     pushButtonRight,     pushButtonCenter,   pushButtonLFE,
        pushButtonBackLeft, pushButtonBackRight, pushButtonSideLeft, pushButtonSideRight};
    for (int iChannel = 0; iChannel < Channels; iChannel++)
        connect(Buttons[size_t(iChannel)], &QPushButton::clicked, this,
                [this, iChannel] { clickedBrowse(iChannel); });
    // The name means the slot of this class, which hides QDialog's signal. The connection is made
    // even after a failed reading, so OK then writes whatever the form shows.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &clDialogConvolution::accepted);
    // clickedBrowse() uses pSettings without a null test, so it must be set before a button can be
    // clicked.
    pSettings = openStateStore(QString::fromLatin1(cpApplicationName), QStringLiteral("ConvolutionDialog"), this);
}

void clDialogConvolution::fillFromElement()
{
    if (XEConv == nullptr)
        throw clException("XEConv == NULL");
    const clString *pValue = nullptr;
    if (XEConv->GetAttribute(&pValue, "enabled"))
        checkBoxEnabled->setCheckState(switchState(*pValue));
    if (XEConv->GetAttribute(&pValue, "expand_hf"))
        checkBoxExpandHF->setCheckState(switchState(*pValue));
    if (XEConv->GetAttribute(&pValue, "engine"))
        comboBoxEngine->setCurrentIndex(comboBoxEngine->findData(pValue->ToInt()));
    if (XEConv->GetAttribute(&pValue, "gain_comp"))
        doubleSpinBoxGainComp->setValue(pValue->ToDouble());
    for (const clXmlElement *pChild : XEConv->listElements)
    {
        if (!pChild->strName.Equals("impulse"))
            continue;
        // The cast folds both ends of the range into one test: -1 becomes 4294967295 and is
        // skipped just as 8 is. When two children name the same channel, the later one wins.
        const auto uChannel = uint32_t(pChild->GetAttribute("channel").ToInt());
        if (uChannel < uint32_t(Channels))
            ChannelEdits[uChannel]->setText(fromUtf8(pChild->GetAttribute("wav")));
    }
}

void clDialogConvolution::accepted()
{
    constexpr const char *cpWhere = "clDialogConvolution::accepted(): ";
    try
    {
        if (XEConv == nullptr)
            throw clException("XEConv == NULL");
        // Without this, a second OK would append eight more "impulse" children to the eight
        // already there.
        XEConv->Clear();
        XEConv->SetAttribute("enabled", onOff(checkBoxEnabled));
        XEConv->SetAttribute("expand_hf", onOff(checkBoxExpandHF));
        setFromCurrent(*XEConv, "engine", comboBoxEngine);
        XEConv->SetAttribute("gain_comp", clString::FromFloat(doubleSpinBoxGainComp->value()).c_str());
        for (int iChannel = 0; iChannel < Channels; iChannel++)
        {
            // The unique_ptr frees the child should SetAttribute() throw; release() hands it to
            // the element once it is complete. A channel with an empty edit still gets its child,
            // with an empty "wav".
            auto pImpulse = std::make_unique<clXmlElement>("impulse");
            pImpulse->SetAttribute("channel", decimal(iChannel).c_str());
            pImpulse->SetAttribute("wav", ChannelEdits[size_t(iChannel)]->text().toUtf8().constData());
            XEConv->AppendElement(pImpulse.release());
        }
    }
    catch (const std::exception &X)
    {
        logFailure('!', cpWhere, X.what());
    }
    catch (...)
    {
        logFailure('!', cpWhere, "unknown exception");
    }
}

void clDialogConvolution::clickedBrowse(int iChannel)
{
    const QString strStart = storedText(*pSettings, "ImpulseDir", QDir::homePath());
    const QStringList listPaths = QFileDialog::getOpenFileNames(this, tr("Select impulse response file(s)"), strStart,
                                                                tr("Wave files (*.wav)"));
    if (listPaths.isEmpty())
        return;
    // A path that is not a file ends the whole pick and leaves the edit as it was, though the
    // stored folder and gain text from earlier paths stay. With several files, the gain shown is
    // that of the last one measured.
    for (const QString &strPath : listPaths)
    {
        const QFileInfo Info(strPath);
        if (!Info.isFile())
            return;
        pSettings->setValue(QStringLiteral("ImpulseDir"), Info.canonicalPath());
        checkWaveFile(QDir::toNativeSeparators(strPath));
    }
    if (iChannel >= 0 && iChannel < Channels)
        ChannelEdits[size_t(iChannel)]->setText(listPaths.join(QLatin1Char(',')));
}

void clDialogConvolution::checkWaveFile(const QString &strPath)
{
    constexpr const char *cpWhere = "clDialogConvolution::checkWaveFile(): ";
    try
    {
        const std::unique_ptr<clDSPOp> DSP(dspop_new());
        clWaveIO Wave;
        clAlignedAlloc Buffer;
        std::unique_ptr<clStreamReader> upReader = CreateStreamReader(strPath.toUtf8().constData(), false, false);
        // The reference is taken before release() gives the pointer to Wave, as heldSamples()
        // still needs the stream after that.
        clStreamReader &Reader = *upReader;
        Wave.Open(upReader.release());
        const clWaveFormatChunk &Format = Wave.GetFormatChunk();
        if (Format.GetChannels() != 1)
        {
            QMessageBox::warning(this, tr("Invalid file"), tr("Not a mono file!"));
            return;
        }
        const uint32_t uBytes = Format.GetBytesPerSample();
        // Passing this test also keeps 0 out of the division in heldSamples().
        if (uBytes != 2 && uBytes != 3 && uBytes != 4 && uBytes != 8)
        {
            QMessageBox::warning(this, tr("Invalid file"), tr("Unknown sample format!"));
            return;
        }
        const uint64_t uiCount = heldSamples(Wave, Reader, uBytes);
        // A count beyond any block the buffer can take stays beyond it.
        const uint64_t uiBytes = uiCount > UINT64_MAX / sizeof(double) ? UINT64_MAX : uiCount * sizeof(double);
        auto *dpSamples = static_cast<double *>(Buffer.SetSize(uiBytes));
        const uint64_t uiRead = Wave.Read(dpSamples, uiCount);
        const double dSum = DSP->Sum(dpSamples, int32_t(uiRead));
        // The sum of the taps is the filter's response at 0 Hz: taps adding up to 1 show 0 dB, and
        // a sum of 0.5 shows -6.0206 dB.
        const double dGain = 20.0 * double(std::log10(float(dSum)));
        lineEditIRgain->setText(QString::number(dGain, 'g', 6) + QStringLiteral(" dB"));
        Wave.Close();
    }
    catch (const std::exception &X)
    {
        logFailure('#', cpWhere, X.what());
    }
    catch (...)
    {
        logFailure('#', cpWhere, "unknown exception");
    }
}
