// The settings dialog's write-back: on OK the controls go into the settings
// document, in place.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <exception>
#include <string>
#include <utility>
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
        // What the filling could not read and the user left stays as stored.
        const auto writes = [this](const QWidget *pControl) { return Unread.Writes(pControl); };
        const auto set = [&writes](clXmlElement &Element, const char *cpName, const QWidget *pControl,
                                   const clString &strValue) {
            if (writes(pControl))
                Element.SetAttribute(cpName, strValue.c_str());
        };
        // An input whose back-end the filling could not read stays whole
        // until the user chooses one; it is rebuilt from nothing only when
        // the dialog shows all of it.
        const bool bInput = writes(comboBoxInputBackend);
        const bool bWholeInput = bInput && writes(comboBoxInputDevice) && writes(comboBoxInputBufferTime) &&
                                 writes(comboBoxInputPack) && writes(checkBoxInputDualWire) &&
                                 writes(spinBoxInputOffset);
        const bool bOutput = writes(comboBoxBackend);
        if (bInput && XEInput == nullptr && !XEEngine->GetElement(&XEInput, "input"))
        {
            XEInput = new clXmlElement("input");
            XEEngine->AppendElement(XEInput);
        }
        if (bWholeInput)
            XEInput->Clear();
        if (bOutput)
            XEEngine->SetAttribute("type", strOutputBackend.c_str());
        if (bInput && strInputBackend.IsEmpty())
        {
            XEEngine->RemoveElement(XEInput);
            delete XEInput;
            XEInput = nullptr;
        }
        else if (bInput)
            XEInput->SetAttribute("type", strInputBackend.c_str());
        set(*XEEngine, "cd_drive", comboBoxCD, comboBoxCD->currentText().toUtf8().constData());

        const clString strOutputBuffer = decimal(currentNumber(comboBoxBufferTime));
        const clString strInputBuffer = decimal(currentNumber(comboBoxInputBufferTime));
        const clString strDacBits = decimal(currentNumber(comboBoxDacBits));
        const clString strOutputPack = decimal(currentNumber(comboBoxPackSDM));
        const clString strInputPack = decimal(currentNumber(comboBoxInputPack));
        const clString strAnyDSD = onOff(checkBoxAnyDSD);
        const auto isOutput = [&](const char *cpKey) { return bOutput && strOutputBackend.Compare(cpKey) == 0; };
        const auto isInput = [&](const char *cpKey) { return bInput && strInputBackend.Compare(cpKey) == 0; };
        // The format rows of every output element, its buffer time under cpBufferName.
        const auto setOutputFormat = [&](clXmlElement &Out, const char *cpBufferName) {
            set(Out, cpBufferName, comboBoxBufferTime, strOutputBuffer);
            set(Out, "dac_bits", comboBoxDacBits, strDacBits);
            set(Out, "pack_sdm", comboBoxPackSDM, strOutputPack);
            set(Out, "any_dsd", checkBoxAnyDSD, strAnyDSD);
        };
        const auto setInput = [&](const char *cpName, const QWidget *pControl, const clString &strValue) {
            set(*XEInput, cpName, pControl, strValue);
        };
        // The last rows of every input: its packing and the capture source's own defaults.
        const auto endInput = [&]() {
            setInput("pack_sdm", comboBoxInputPack, strInputPack);
            if (bWholeInput)
            {
                XEInput->SetAttribute("format", "auto");
                XEInput->SetAttribute("samplerate", "0");
            }
        };
        const auto setNetwork = [&](clXmlElement &Element, const QComboBox *pCombo) {
            if (writes(pCombo))
                setNetworkDevice(Element, pCombo);
        };

        if (isOutput("wasapi"))
        {
            clXmlElement &Out = XEEngine->AddElement("wasapi");
            set(Out, "endpoint", comboBoxDevice, currentData(comboBoxDevice));
            setOutputFormat(Out, "period_time");
            set(Out, "dualwire", checkBoxDualWire, onOff(checkBoxDualWire));
        }
        if (isInput("wasapi"))
        {
            setInput("endpoint", comboBoxInputDevice, currentData(comboBoxInputDevice));
            setInput("period_time", comboBoxInputBufferTime, strInputBuffer);
            setInput("dualwire", checkBoxInputDualWire, onOff(checkBoxInputDualWire));
            endInput();
        }
        if (isOutput("asio"))
        {
            clXmlElement &Out = XEEngine->AddElement("asio");
            set(Out, "device", comboBoxDevice, currentData(comboBoxDevice));
            set(Out, "channel_offset", spinBoxChannelOffset, channelOffset(spinBoxChannelOffset));
            setOutputFormat(Out, "period_time");
            if (checkBoxDiv->isEnabled())
                set(Out, "pdm_div", checkBoxDiv, checkBoxDiv->isChecked() ? "1" : "8");
        }
        if (isInput("asio"))
        {
            setInput("device", comboBoxInputDevice, currentData(comboBoxInputDevice));
            setInput("channel_offset", spinBoxInputOffset, channelOffset(spinBoxInputOffset));
            setInput("period_time", comboBoxInputBufferTime, strInputBuffer);
            endInput();
        }
        if (isOutput("alsa"))
        {
            clXmlElement &Out = XEEngine->AddElement("alsa");
            set(Out, "device", comboBoxDevice, shownDevice(comboBoxDevice));
            set(Out, "channel_offset", spinBoxChannelOffset, channelOffset(spinBoxChannelOffset));
            setOutputFormat(Out, "period_time");
            set(Out, "dualwire", checkBoxDualWire, onOff(checkBoxDualWire));
        }
        if (isInput("alsa"))
        {
            setInput("device", comboBoxInputDevice, shownDevice(comboBoxInputDevice));
            setInput("channel_offset", spinBoxInputOffset, channelOffset(spinBoxInputOffset));
            setInput("period_time", comboBoxInputBufferTime, strInputBuffer);
            setInput("dualwire", checkBoxInputDualWire, onOff(checkBoxInputDualWire));
            endInput();
        }
        if (isOutput("coreaudio"))
        {
            clXmlElement &Out = XEEngine->AddElement("coreaudio");
            set(Out, "device", comboBoxDevice, currentData(comboBoxDevice));
            set(Out, "dev_name", comboBoxDevice, currentItemText(comboBoxDevice));
            set(Out, "channel_offset", spinBoxChannelOffset, channelOffset(spinBoxChannelOffset));
            setOutputFormat(Out, "buffer_time");
            set(Out, "dualwire", checkBoxDualWire, onOff(checkBoxDualWire));
        }
        if (isInput("coreaudio"))
        {
            setInput("device", comboBoxInputDevice, currentData(comboBoxInputDevice));
            setInput("dev_name", comboBoxInputDevice, currentItemText(comboBoxInputDevice));
            setInput("channel_offset", spinBoxInputOffset, channelOffset(spinBoxInputOffset));
            setInput("buffer_time", comboBoxInputBufferTime, strInputBuffer);
            setInput("dualwire", checkBoxInputDualWire, onOff(checkBoxInputDualWire));
            endInput();
        }
        if (isOutput("network") || isOutput("network6"))
        {
            clXmlElement &Out = XEEngine->AddElement("network");
            Out.SetAttribute("ipv6", isOutput("network6") ? "1" : "0");
            setNetwork(Out, comboBoxDevice);
            setOutputFormat(Out, "period_time");
            set(Out, "dualwire", checkBoxDualWire, onOff(checkBoxDualWire));
        }
        if (isInput("network") || isInput("network6"))
        {
            XEInput->SetAttribute("ipv6", isInput("network6") ? "1" : "0");
            setNetwork(*XEInput, comboBoxInputDevice);
            setInput("channel_offset", spinBoxInputOffset, channelOffset(spinBoxInputOffset));
            setInput("period_time", comboBoxInputBufferTime, strInputBuffer);
            endInput();
        }
        if (isOutput("null"))
        {
            clXmlElement &Out = XEEngine->AddElement("null");
            set(Out, "device", comboBoxDevice,
                comboBoxDevice->currentIndex() < 0 ? clString("default") : currentData(comboBoxDevice));
            set(Out, "dac_bits", comboBoxDacBits, strDacBits);
        }

        if (writes(comboBoxChannels))
            setFromCurrent(*XEEngine, "channels", comboBoxChannels);
        set(*XEEngine, "volume_min", doubleSpinBoxVolMin, clString::FromFloat(doubleSpinBoxVolMin->value()));
        set(*XEEngine, "volume_limit", doubleSpinBoxVolMax, clString::FromFloat(doubleSpinBoxVolMax->value()));
        set(*XEEngine, "multicore", checkBoxPipeline, threeState(checkBoxPipeline, "auto"));
        set(*XEEngine, "cuda", checkBoxCUDA, threeState(checkBoxCUDA, "convolution"));
        set(*XEEngine, "auto_family", checkBoxAutoFamily, checkBoxAutoFamily->checkState() == Qt::Unchecked ? "0" : "1");

        const std::pair<const char *, const QComboBox *> DefaultRows[] = {
            {"mode", comboBoxMode},
            {"filter", comboBoxFilter},
            {"dither", comboBoxDither},
            {"samplerate", comboBoxSampleRate},
            {"bits", comboBoxBits},
            {"oversampling", comboBoxOversampling},
            {"modulator", comboBoxModulator},
            {"bitrate", comboBoxBitRate},
        };
        clXmlElement *pDefaults = nullptr;
        for (const auto &Row : DefaultRows)
        {
            if (!writes(Row.second))
                continue;
            if (pDefaults == nullptr)
                pDefaults = &XEEngine->AddElement("defaults");
            setFromCurrent(*pDefaults, Row.first, Row.second);
        }

        if (writes(checkBoxLogFile))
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
