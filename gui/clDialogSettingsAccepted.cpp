// The settings dialog's write-back: on OK the controls go into the settings
// document, in place.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <exception>
#include <string>
#include <vector>

#include "gui/DialogControls.h"
#include "gui/clDialogSettings.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

// Checked "1", partially checked cpThird, unchecked "0".
const char *threeState(const QCheckBox *pBox, const char *cpThird)
{
    switch (pBox->checkState())
    {
    case Qt::Checked:
        return "1";
    case Qt::PartiallyChecked:
        return cpThird;
    default:
        return "0";
    }
}

// The current item's data as UTF-8 text; empty without a current item.
clString currentData(const QComboBox *pCombo)
{
    if (pCombo->currentIndex() < 0)
        return clString();
    return clString(pCombo->currentData().toByteArray().constData());
}

// The current item's data as an integer; 0 without a current item.
int currentNumber(const QComboBox *pCombo)
{
    return pCombo->currentIndex() < 0 ? 0 : pCombo->currentData().toInt();
}

// The current item's text; empty without a current item.
clString currentItemText(const QComboBox *pCombo)
{
    const int iIndex = pCombo->currentIndex();
    return clString(iIndex < 0 ? "" : pCombo->itemText(iIndex).toUtf8().constData());
}

// The current item's data while the shown text is that item's, else the
// text shown (also typed text, and without a current item).
clString shownDevice(const QComboBox *pCombo)
{
    const int iIndex = pCombo->currentIndex();
    if (iIndex >= 0 && pCombo->currentText() == pCombo->itemText(iIndex))
        return currentData(pCombo);
    return clString(pCombo->currentText().toUtf8().constData());
}

clString channelOffset(const QSpinBox *pSpin)
{
    const int iOffset = pSpin->value();
    return decimal(iOffset >= 0 && iOffset <= 127 ? iOffset : 0);
}

// A network device's data is the adapter name, "/" and the device id.
void setNetworkDevice(clXmlElement &Element, const QComboBox *pCombo)
{
    if (pCombo->currentIndex() < 0)
    {
        Element.SetAttribute("address", "");
        Element.SetAttribute("device", "");
        return;
    }
    clString strData = currentData(pCombo);
    const std::vector<clString> vecParts = strData.Split("/");
    if (vecParts.size() != 2)
        throw clException(std::string("invalid device encoding: ") + strData.c_str());
    Element.SetAttribute("address", vecParts[0].c_str());
    Element.SetAttribute("device", vecParts[1].c_str());
}

}  // namespace

void clDialogSettings::accepted()
{
    try
    {
        if (XEConfig == nullptr)
        {
            upOwnRoot = std::make_unique<clXmlElement>("xml");
            XEConfig = upOwnRoot.get();
        }
        if (XEEngine == nullptr)
        {
            XEEngine = new clXmlElement("engine");
            XEConfig->AppendElement(XEEngine);
        }
        // A filling that ended early left XEInput unset; the first input is
        // rebuilt all the same, as the dialog shows it.
        if (XEInput == nullptr && !XEEngine->GetElement(&XEInput, "input"))
        {
            XEInput = new clXmlElement("input");
            XEEngine->AppendElement(XEInput);
        }
        XEInput->Clear();
        XEEngine->SetAttribute("type", strOutputBackend.c_str());
        if (strInputBackend.IsEmpty())
        {
            XEEngine->RemoveElement(XEInput);
            delete XEInput;
            XEInput = nullptr;
        }
        else
            XEInput->SetAttribute("type", strInputBackend.c_str());
        XEEngine->SetAttribute("cd_drive", comboBoxCD->currentText().toUtf8().constData());

        const clString strOutputBuffer = decimal(currentNumber(comboBoxBufferTime));
        const clString strInputBuffer = decimal(currentNumber(comboBoxInputBufferTime));
        const clString strDacBits = decimal(currentNumber(comboBoxDacBits));
        const clString strOutputPack = decimal(currentNumber(comboBoxPackSDM));
        const clString strInputPack = decimal(currentNumber(comboBoxInputPack));
        const char *cpAnyDSD = onOff(checkBoxAnyDSD);
        const auto isOutput = [this](const char *cpKey) { return strOutputBackend.Compare(cpKey) == 0; };
        const auto isInput = [this](const char *cpKey) { return strInputBackend.Compare(cpKey) == 0; };
        // The format rows of every output element, its buffer time under cpBufferName.
        const auto setOutputFormat = [&](clXmlElement &Out, const char *cpBufferName) {
            Out.SetAttribute(cpBufferName, strOutputBuffer.c_str());
            Out.SetAttribute("dac_bits", strDacBits.c_str());
            Out.SetAttribute("pack_sdm", strOutputPack.c_str());
            Out.SetAttribute("any_dsd", cpAnyDSD);
        };
        // The last rows of every input: its packing and the capture source's own defaults.
        const auto endInput = [&]() {
            XEInput->SetAttribute("pack_sdm", strInputPack.c_str());
            XEInput->SetAttribute("format", "auto");
            XEInput->SetAttribute("samplerate", "0");
        };

        if (isOutput("wasapi"))
        {
            clXmlElement &Out = XEEngine->AddElement("wasapi");
            Out.SetAttribute("endpoint", currentData(comboBoxDevice).c_str());
            setOutputFormat(Out, "period_time");
            Out.SetAttribute("dualwire", onOff(checkBoxDualWire));
        }
        if (isInput("wasapi"))
        {
            XEInput->SetAttribute("endpoint", currentData(comboBoxInputDevice).c_str());
            XEInput->SetAttribute("period_time", strInputBuffer.c_str());
            XEInput->SetAttribute("dualwire", onOff(checkBoxInputDualWire));
            endInput();
        }
        if (isOutput("asio"))
        {
            clXmlElement &Out = XEEngine->AddElement("asio");
            Out.SetAttribute("device", currentData(comboBoxDevice).c_str());
            Out.SetAttribute("channel_offset", channelOffset(spinBoxChannelOffset).c_str());
            setOutputFormat(Out, "period_time");
            if (checkBoxDiv->isEnabled())
                Out.SetAttribute("pdm_div", checkBoxDiv->isChecked() ? "1" : "8");
        }
        if (isInput("asio"))
        {
            XEInput->SetAttribute("device", currentData(comboBoxInputDevice).c_str());
            XEInput->SetAttribute("channel_offset", channelOffset(spinBoxInputOffset).c_str());
            XEInput->SetAttribute("period_time", strInputBuffer.c_str());
            endInput();
        }
        if (isOutput("alsa"))
        {
            clXmlElement &Out = XEEngine->AddElement("alsa");
            Out.SetAttribute("device", shownDevice(comboBoxDevice).c_str());
            Out.SetAttribute("channel_offset", channelOffset(spinBoxChannelOffset).c_str());
            setOutputFormat(Out, "period_time");
            Out.SetAttribute("dualwire", onOff(checkBoxDualWire));
        }
        if (isInput("alsa"))
        {
            XEInput->SetAttribute("device", shownDevice(comboBoxInputDevice).c_str());
            XEInput->SetAttribute("channel_offset", channelOffset(spinBoxInputOffset).c_str());
            XEInput->SetAttribute("period_time", strInputBuffer.c_str());
            XEInput->SetAttribute("dualwire", onOff(checkBoxInputDualWire));
            endInput();
        }
        if (isOutput("coreaudio"))
        {
            clXmlElement &Out = XEEngine->AddElement("coreaudio");
            Out.SetAttribute("device", currentData(comboBoxDevice).c_str());
            Out.SetAttribute("dev_name", currentItemText(comboBoxDevice).c_str());
            Out.SetAttribute("channel_offset", channelOffset(spinBoxChannelOffset).c_str());
            setOutputFormat(Out, "buffer_time");
            Out.SetAttribute("dualwire", onOff(checkBoxDualWire));
        }
        if (isInput("coreaudio"))
        {
            XEInput->SetAttribute("device", currentData(comboBoxInputDevice).c_str());
            XEInput->SetAttribute("dev_name", currentItemText(comboBoxInputDevice).c_str());
            XEInput->SetAttribute("channel_offset", channelOffset(spinBoxInputOffset).c_str());
            XEInput->SetAttribute("buffer_time", strInputBuffer.c_str());
            XEInput->SetAttribute("dualwire", onOff(checkBoxInputDualWire));
            endInput();
        }
        if (isOutput("network") || isOutput("network6"))
        {
            clXmlElement &Out = XEEngine->AddElement("network");
            Out.SetAttribute("ipv6", isOutput("network6") ? "1" : "0");
            setNetworkDevice(Out, comboBoxDevice);
            setOutputFormat(Out, "period_time");
            Out.SetAttribute("dualwire", onOff(checkBoxDualWire));
        }
        if (isInput("network") || isInput("network6"))
        {
            XEInput->SetAttribute("ipv6", isInput("network6") ? "1" : "0");
            setNetworkDevice(*XEInput, comboBoxInputDevice);
            XEInput->SetAttribute("channel_offset", channelOffset(spinBoxInputOffset).c_str());
            XEInput->SetAttribute("period_time", strInputBuffer.c_str());
            endInput();
        }
        if (isOutput("null"))
        {
            clXmlElement &Out = XEEngine->AddElement("null");
            Out.SetAttribute("device", comboBoxDevice->currentIndex() < 0 ? "default"
                                                                          : currentData(comboBoxDevice).c_str());
            Out.SetAttribute("dac_bits", strDacBits.c_str());
        }

        setFromCurrent(*XEEngine, "channels", comboBoxChannels);
        XEEngine->SetAttribute("volume_min", clString::FromFloat(doubleSpinBoxVolMin->value()).c_str());
        XEEngine->SetAttribute("volume_limit", clString::FromFloat(doubleSpinBoxVolMax->value()).c_str());
        XEEngine->SetAttribute("multicore", threeState(checkBoxPipeline, "auto"));
        XEEngine->SetAttribute("cuda", threeState(checkBoxCUDA, "convolution"));
        XEEngine->SetAttribute("auto_family", checkBoxAutoFamily->checkState() == Qt::Unchecked ? "0" : "1");

        clXmlElement &Defaults = XEEngine->AddElement("defaults");
        setFromCurrent(Defaults, "mode", comboBoxMode);
        setFromCurrent(Defaults, "filter", comboBoxFilter);
        setFromCurrent(Defaults, "dither", comboBoxDither);
        setFromCurrent(Defaults, "samplerate", comboBoxSampleRate);
        setFromCurrent(Defaults, "bits", comboBoxBits);
        setFromCurrent(Defaults, "oversampling", comboBoxOversampling);
        setFromCurrent(Defaults, "modulator", comboBoxModulator);
        setFromCurrent(Defaults, "bitrate", comboBoxBitRate);

        XEConfig->AddElement("log").SetAttribute("enabled", onOff(checkBoxLogFile));
        XEConfig->AddElement("interface");
    }
    catch (const std::exception &e)
    {
        Log.Add('!', (std::string("clDialogSettings::accepted(): ") + e.what()).c_str());
    }
    catch (...)
    {
        Log.Add('!', "clDialogSettings::accepted(): unknown exception");
    }
}
