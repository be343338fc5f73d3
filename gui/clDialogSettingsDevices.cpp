// The settings dialog's device lists and its reactions to the back-end and
// packing choices.
#include "gui/clDialogSettings.h"

#include <QByteArray>
#include <QMessageBox>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

#include "core/clException.h"
#include "engine/EngineBackends.h"
#include "gui/DialogControls.h"
#include "output/clAudioEngineFactory.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

// The values one update collects from the document before it sets the
// device-dependent controls.
struct clDeviceValues
{
    clString strKey;  // the id to select in the list being filled
    int iOutputBuffer = 0;
    int iInputBuffer = 0;
    int iDacBits = 0;
    int iOutputPack = 0;
    int iInputPack = 1;
    bool bAnyDSD = false;
    clString strChannelOffset = "0";
    int iDivider = 8;
};

// The pause before each search for Ondrel adapters.
constexpr std::chrono::milliseconds NetworkSettleTime(250);

// The attribute into strValue, or into iValue as an integer, when present;
// a text that is not an integer throws clString's exception.
void readText(const clXmlElement &Element, const char *cpName, clString &strValue)
{
    const clString *pValue = nullptr;
    if (Element.GetAttribute(&pValue, cpName))
        strValue = *pValue;
}

// Ticks the box when the attribute is a non-zero integer, unticks it when
// zero; absent: unchanged.
void readCheck(const clXmlElement &Element, const char *cpName, QCheckBox *pBox)
{
    const clString *pValue = nullptr;
    if (Element.GetAttribute(&pValue, cpName))
        pBox->setChecked(pValue->ToInt() != 0);
}

// The device format keys that every output back-end's element holds.
void readOutputFormat(const clXmlElement &Element, clDeviceValues &Values)
{
    readInt(Element, "period_time", Values.iOutputBuffer);
    readInt(Element, "dac_bits", Values.iDacBits);
    readInt(Element, "pack_sdm", Values.iOutputPack);
    int iAnyDSD = 0;
    readInt(Element, "any_dsd", iAnyDSD);
    Values.bAnyDSD = Values.bAnyDSD || iAnyDSD != 0;
}

// The address and device keys of an Ondrel element as one device id.
void readNetworkDevice(const clXmlElement &Element, clDeviceValues &Values)
{
    readText(Element, "address", Values.strKey);
    const clString *pValue = nullptr;
    if (Element.GetAttribute(&pValue, "device"))
        Values.strKey = Values.strKey + "/" + *pValue;
}

// Builds a temporary back-end of strType from pElement (null: none), looks
// up its devices of the direction and appends one item (name, id) per
// device to pBox; the last item whose id is strKey becomes current. With
// bDriverNames the list holds names that are also the ids, in the back-end's
// order; otherwise the identifier map is listed, in id order.
void listDevices(QComboBox *pBox, const clString &strType, bool bInput, const clXmlElement *pElement,
                 bool bDriverNames, const clString &strKey)
{
    RegisterEngineBackends();
    const std::unique_ptr<clAudioEngine> upBackend = clAudioEngineFactory::Create(strType, bInput, pElement);
    if (!upBackend)
        throw clException(std::string("no back-end \"") + strType.c_str() + "\"");
    if (bInput)
        upBackend->DeviceLookup(1);
    else
        upBackend->ListDevices();

    const auto addDevice = [&](const clString &strId, const clString &strName) {
        pBox->addItem(QString::fromUtf8(strName.c_str()), QByteArray(strId.c_str()));
        if (strId.Equals(strKey))
            pBox->setCurrentIndex(pBox->count() - 1);
    };
    if (bDriverNames)
        for (const clString &strName : upBackend->GetDeviceList())
            addDevice(strName, strName);
    else
        for (const auto &Device : upBackend->GetDeviceMap())
            addDevice(Device.first, Device.second);
}

// Selects the item whose data is iValue, when there is one.
void selectData(QComboBox *pBox, int iValue)
{
    const int iIndex = pBox->findData(iValue);
    if (iIndex >= 0)
        pBox->setCurrentIndex(iIndex);
}

bool isNetwork(const clString &strKey)
{
    return strKey.Equals("network") || strKey.Equals("network6");
}

// A new index of one side's back-end box. Choosing ASIO while the other
// side has it is refused with an error box (one ASIO driver per process)
// and the box returns to the last accepted item; otherwise the index and
// its key are accepted. True when accepted.
bool acceptBackend(QWidget *pParent, QComboBox *pBox, int iIndex, int &iAccepted, clString &strKey,
                   const clString &strOtherSide, const char *cpSide)
{
    const QByteArray Key = pBox->itemData(iIndex).toByteArray();
    if (Key == "asio" && strOtherSide.Equals("asio"))
    {
        QMessageBox::critical(pParent, clDialogSettings::tr("Error"),
                              clDialogSettings::tr("ASIO doesn't support multiple drivers per application!\n"
                                                   "Both input and output cannot use ASIO backend."),
                              QMessageBox::Ok);
        pBox->setCurrentIndex(iAccepted);
        return false;
    }
    iAccepted = iIndex;
    strKey = Key.constData();
    qDebug("%s backend changed: %s", cpSide, Key.constData());
    return true;
}

}  // namespace

void clDialogSettings::updateDevices()
{
    Unread.Expect({comboBoxDevice, comboBoxInputDevice, checkBoxDualWire, checkBoxInputDualWire, spinBoxChannelOffset,
                   spinBoxInputOffset, checkBoxDiv, comboBoxChannels, comboBoxBufferTime, comboBoxInputBufferTime,
                   comboBoxPackSDM, comboBoxInputPack, comboBoxDacBits, checkBoxAnyDSD});
    try
    {
        comboBoxDevice->clear();
        comboBoxInputDevice->clear();
        comboBoxDevice->setEditable(false);
        for (QWidget *pControl : std::initializer_list<QWidget *>{spinBoxChannelOffset, spinBoxInputOffset,
                                                                  checkBoxDualWire, checkBoxInputDualWire,
                                                                  checkBoxDiv, checkBoxInputAltDSD})
            pControl->setEnabled(false);
        comboBoxBufferTime->setEnabled(true);
        comboBoxInputPack->setEnabled(true);
        // Without an "engine" the document holds nothing the dialog could keep.
        if (XEConfig == nullptr || XEEngine == nullptr)
        {
            Unread.ReadAll();
            return;
        }

        clDeviceValues Values;
        // The input element, created when there is none; null when its type
        // is another back-end's, whose keys then count for nothing.
        const auto inputKeys = [this]() -> const clXmlElement * {
            if (XEInput == nullptr)
            {
                XEInput = new clXmlElement("input");
                XEEngine->AppendElement(XEInput);
            }
            const clString *pType = nullptr;
            if (XEInput->GetAttribute(&pType, "type") && pType->Equals(strInputBackend))
                return XEInput;
            return nullptr;
        };

        if (strOutputBackend.Equals("wasapi"))
        {
            const clXmlElement &Wasapi = XEEngine->AddElement("wasapi");
            checkBoxDualWire->setEnabled(true);
            Values.strKey = clString();
            readText(Wasapi, "endpoint", Values.strKey);
            readOutputFormat(Wasapi, Values);
            readCheck(Wasapi, "dualwire", checkBoxDualWire);
            Unread.Read(checkBoxDualWire);
            listDevices(comboBoxDevice, "wasapi", false, nullptr, false, Values.strKey);
            Unread.Read(comboBoxDevice);
        }
        if (strInputBackend.Equals("wasapi"))
        {
            const clXmlElement *pInput = inputKeys();
            checkBoxInputDualWire->setEnabled(true);
            Values.strKey = clString();
            if (pInput != nullptr)
            {
                readText(*pInput, "endpoint", Values.strKey);
                readInt(*pInput, "period_time", Values.iInputBuffer);
                readCheck(*pInput, "dualwire", checkBoxInputDualWire);
                readInt(*pInput, "pack_sdm", Values.iInputPack);
            }
            Unread.Read(checkBoxInputDualWire);
            listDevices(comboBoxInputDevice, "wasapi", true, nullptr, false, Values.strKey);
            Unread.Read(comboBoxInputDevice);
        }
        if (strOutputBackend.Equals("asio"))
        {
            const clXmlElement &Asio = XEEngine->AddElement("asio");
            spinBoxChannelOffset->setEnabled(true);
            Values.strKey = clString();
            readText(Asio, "device", Values.strKey);
            readText(Asio, "channel_offset", Values.strChannelOffset);
            readOutputFormat(Asio, Values);
            readInt(Asio, "pdm_div", Values.iDivider);
            listDevices(comboBoxDevice, "asio", false, nullptr, true, Values.strKey);
            Unread.Read(comboBoxDevice);
            spinBoxChannelOffset->setValue(Values.strChannelOffset.ToInt());
            Unread.Read(spinBoxChannelOffset);
            checkBoxDiv->setEnabled(true);
            checkBoxDiv->setChecked(Values.iDivider == 1);
            Unread.Read(checkBoxDiv);
        }
        if (strInputBackend.Equals("asio"))
        {
            const clXmlElement *pInput = inputKeys();
            spinBoxInputOffset->setEnabled(true);
            Values.strKey = clString();
            if (pInput != nullptr)
            {
                readText(*pInput, "device", Values.strKey);
                readText(*pInput, "channel_offset", Values.strChannelOffset);
                readInt(*pInput, "period_time", Values.iInputBuffer);
                readInt(*pInput, "pack_sdm", Values.iInputPack);
            }
            listDevices(comboBoxInputDevice, "asio", true, nullptr, true, Values.strKey);
            Unread.Read(comboBoxInputDevice);
            spinBoxInputOffset->setValue(Values.strChannelOffset.ToInt());
            Unread.Read(spinBoxInputOffset);
        }
        if (isNetwork(strOutputBackend))
        {
            clXmlElement &Network = XEEngine->AddElement("network");
            Network.SetAttribute("ipv6", strOutputBackend.Equals("network6") ? "1" : "0");
            checkBoxDualWire->setEnabled(true);
            Values.strKey = clString();
            readNetworkDevice(Network, Values);
            readOutputFormat(Network, Values);
            readCheck(Network, "dualwire", checkBoxDualWire);
            Unread.Read(checkBoxDualWire);
            std::this_thread::sleep_for(NetworkSettleTime);
            listDevices(comboBoxDevice, strOutputBackend, false, &Network, false, Values.strKey);
            Unread.Read(comboBoxDevice);
        }
        if (isNetwork(strInputBackend))
        {
            const clXmlElement *pInput = inputKeys();
            spinBoxInputOffset->setEnabled(true);
            comboBoxInputPack->setEnabled(false);
            Values.strKey = clString();
            if (pInput != nullptr)
            {
                readNetworkDevice(*pInput, Values);
                readText(*pInput, "channel_offset", Values.strChannelOffset);
                readInt(*pInput, "period_time", Values.iInputBuffer);
                Values.iInputPack = 0;
            }
            std::this_thread::sleep_for(NetworkSettleTime);
            listDevices(comboBoxInputDevice, strInputBackend, true, nullptr, false, Values.strKey);
            Unread.Read(comboBoxInputDevice);
            spinBoxInputOffset->setValue(Values.strChannelOffset.ToInt());
            Unread.Read(spinBoxInputOffset);
        }
        if (strOutputBackend.Equals("null"))
        {
            const clXmlElement &Null = XEEngine->AddElement("null");
            readText(Null, "device", Values.strKey);
            readInt(Null, "dac_bits", Values.iDacBits);
            listDevices(comboBoxDevice, "null", false, &Null, false, Values.strKey);
            Unread.Read(comboBoxDevice);
        }

        const clString *pChannels = nullptr;
        // Without "channels" the engine takes its own count, which "1" is not.
        if (XEEngine->GetAttribute(&pChannels, "channels"))
            selectData(comboBoxChannels, pChannels->ToInt());
        else
            Unread.NotStored(comboBoxChannels);
        selectData(comboBoxBufferTime, Values.iOutputBuffer);
        selectData(comboBoxInputBufferTime, Values.iInputBuffer);
        const int iPackIndex = comboBoxPackSDM->findData(Values.iOutputPack);
        if (iPackIndex >= 0)
        {
            iPackSDM = iPackIndex;
            comboBoxPackSDM->setCurrentIndex(iPackIndex);
        }
        selectData(comboBoxInputPack, Values.iInputPack);
        selectData(comboBoxDacBits, Values.iDacBits);
        checkBoxAnyDSD->setChecked(Values.bAnyDSD);
        Unread.ReadAll();
    }
    catch (const std::exception &X)
    {
        Log.Add('!', (std::string("clDialogSettings::updateDevice(): ") + X.what()).c_str());
    }
    catch (...)
    {
        Log.Add('!', "clDialogSettings::updateDevices(): unknown exception");
    }
    Unread.KeepUnread();
}

void clDialogSettings::changedOutputBackend(int iIndex)
{
    if (iIndex >= 0 &&
        acceptBackend(this, comboBoxBackend, iIndex, iOutputBackend, strOutputBackend, strInputBackend, "output"))
        updateDevices();
}

void clDialogSettings::changedInputBackend(int iIndex)
{
    if (iIndex >= 0 &&
        acceptBackend(this, comboBoxInputBackend, iIndex, iInputBackend, strInputBackend, strOutputBackend, "input"))
        updateDevices();
}

void clDialogSettings::changedPackSDM(int iIndex)
{
    if (iIndex > 0 && iIndex != iPackSDM)
    {
        const QMessageBox::StandardButton eAnswer =
            QMessageBox::warning(this, tr("Warning"), tr("Do not enable this unless your DAC supports DSD in specified mode!"),
                                 QMessageBox::Ok | QMessageBox::Cancel);
        if (eAnswer == QMessageBox::Cancel)
        {
            iPackSDM = 0;
            comboBoxPackSDM->setCurrentIndex(0);
            return;
        }
    }
    iPackSDM = iIndex;
}
