// The settings dialog's form, fixed lists and the selections read from the
// settings document.
#include "gui/clDialogSettings.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <exception>
#include <iterator>
#include <string>

#include "core/clException.h"
#include "engine/EngineNames.h"
#include "gui/DialogControls.h"
#include "gui/SIFormat.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

// In Hz, ascending. The list must keep 192000, which fillLists() looks up as the initial choice.
constexpr uint32_t PcmRates[] = {32000,  44100,  48000,  64000,  88200,   96000,   128000,  176400,  192000,
                                 256000, 352800, 384000, 512000, 705600, 768000, 1024000, 1411200, 1536000};

// In Hz, ascending. The list must keep 2822400 (64 times 44100), the initial choice in
// fillLists().
constexpr uint32_t SdmRates[] = {2048000,  2822400,  3072000,  4096000,  5644800,  6144000,  8192000,  11289600,
                                 12000000, 12288000, 16384000, 22579200, 24000000, 24576000, 32768000, 45158400,
                                 48000000, 49152000, 65536000, 90316800, 96000000, 98304000};

// In milliseconds; 0 is shown as "Default".
constexpr int BufferTimes[] = {0, 5, 10, 20, 50, 100, 250};

// A back-end as the user sees it and as the "type" attribute stores it.
struct BackendItem
{
    const char *cpText;
    const char *cpKey;
};

// The first entry is the initial choice and stays selected when the document names no type.
constexpr BackendItem OutputBackends[] = {
    {"WASAPI", "wasapi"}, {"ASIO", "asio"}, {"Ondrel", "network"}, {"Ondrel IPv6", "network6"}, {"Null output", "null"}};

constexpr BackendItem InputBackends[] = {
    {"[none]", ""}, {"WASAPI", "wasapi"}, {"ASIO", "asio"}, {"Ondrel", "network"}, {"Ondrel IPv6", "network6"}};

// Stores the key as a QByteArray; selectBackend() has to search with the same type for findData()
// to match.
void addBackends(QComboBox *pBox, const BackendItem *pItems, size_t sizeItems)
{
    for (size_t i = 0; i < sizeItems; i++)
        pBox->addItem(QString::fromLatin1(pItems[i].cpText), QByteArray(pItems[i].cpKey));
}

// The item whose data is the integer of the attribute, none when no item has
// it. Throws when the attribute is absent or not an integer.
void selectStored(QComboBox *pBox, const clXmlElement &Element, const char *cpName)
{
    pBox->setCurrentIndex(pBox->findData(Element.GetAttribute(cpName).ToInt()));
}

// Selects the item whose data is the back-end key: its index, -1 (no current
// item) when none.
int selectBackend(QComboBox *pBox, const clString &strKey)
{
    const int iIndex = pBox->findData(QByteArray(strKey.c_str()));
    pBox->setCurrentIndex(iIndex);
    return iIndex;
}

}  // namespace

// Leaves the form unbuilt: the controls exist only after realize(), which has to run before
// anything uses them.
clDialogSettings::clDialogSettings(QWidget *pParent) : QDialog(pParent) {}

clDialogSettings::~clDialogSettings() = default;

// Builds the dialog in a fixed order: lists first, since stored values are selected by searching
// them, then the document, the drives, the devices and last the signal connections. A failed read
// is logged and the dialog still opens, with the remaining controls at their initial choices.
void clDialogSettings::realize()
{
    setupUi(this);
    labelOversamplingNx->setEnabled(false);
    comboBoxOversamplingNx->setEnabled(false);
    fillLists();

    // Declared outside the try block so that fillDrives() can use it even when reading stops
    // halfway.
    clString strCdDrive;
    // Registered before reading starts. fillFromDocument() reports each control once its value is
    // handled, so after an exception the rest are still known as unread.
    Unread.Expect({comboBoxCD, doubleSpinBoxVolMin, doubleSpinBoxVolMax, checkBoxPipeline, checkBoxCUDA,
                   checkBoxAutoFamily, checkBoxLogFile, comboBoxMode, comboBoxFilter, comboBoxDither,
                   comboBoxSampleRate, comboBoxBits, comboBoxOversampling, comboBoxModulator, comboBoxBitRate,
                   comboBoxBackend, comboBoxInputBackend});
    try
    {
        fillFromDocument(strCdDrive);
        Unread.ReadAll();
    }
    catch (const std::exception &X)
    {
        Log.Add('!', (std::string("clDialogSettings::realize(): ") + X.what()).c_str());
    }
    catch (...)
    {
        Log.Add('!', "clDialogSettings::realize(): unknown exception");
    }
    // Without an "engine" the document holds nothing the dialog could keep.
    if (XEEngine == nullptr)
        Unread.ReadAll();
    // Outside the try block, so the drive list is filled even after a failed read.
    fillDrives(strCdDrive);
    Unread.KeepUnread();

    updateDevices();

    // Connected only now, so that filling the lists and selecting stored values does not run the
    // change handlers; updateDevices() was called directly instead.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &clDialogSettings::accepted);
    connect(comboBoxBackend, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &clDialogSettings::changedOutputBackend);
    connect(comboBoxInputBackend, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &clDialogSettings::changedInputBackend);
    connect(comboBoxPackSDM, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &clDialogSettings::changedPackSDM);
}

// Fills the lists and sets initial choices, which remain wherever the document has no value. Most
// items carry the stored value as data, so lookups go by data and not by position.
void clDialogSettings::fillLists()
{
    addBackends(comboBoxBackend, OutputBackends, std::size(OutputBackends));
    addBackends(comboBoxInputBackend, InputBackends, std::size(InputBackends));
    // The key strings and indexes mirror the selected back-ends and have to change together with
    // the combo boxes.
    strOutputBackend = OutputBackends[0].cpKey;
    strInputBackend = InputBackends[0].cpKey;
    comboBoxBackend->setCurrentIndex(0);
    comboBoxInputBackend->setCurrentIndex(0);
    iOutputBackend = 0;
    iInputBackend = 0;

    // One channel, then even counts up to 128, which makes 65 entries.
    comboBoxChannels->addItem(QStringLiteral("1"), 1);
    for (int iChannels = 2; iChannels <= 128; iChannels += 2)
        comboBoxChannels->addItem(QString::number(iChannels), iChannels);
    comboBoxChannels->setCurrentIndex(0);

    for (QComboBox *pPack : {comboBoxPackSDM, comboBoxInputPack})
    {
        pPack->addItem(QStringLiteral("none"), 0);
        pPack->addItem(QStringLiteral("DoP"), 1);
    }
    comboBoxPackSDM->setCurrentIndex(0);
    iPackSDM = 0;
    // Index 1 is DoP: the input starts with it, while the output starts with no packing.
    comboBoxInputPack->setCurrentIndex(1);

    comboBoxMode->addItem(QStringLiteral("PCM"), 0);
    comboBoxMode->addItem(QStringLiteral("SDM (DSD)"), 1);
    comboBoxMode->addItem(QStringLiteral("PCM (N/O)"), 2);
    comboBoxMode->addItem(QStringLiteral("SDM (N/O)"), 3);
    comboBoxMode->setCurrentIndex(comboBoxMode->findData(0));

    addNames(comboBoxFilter, PcmFilterNames, 6);
    addNames(comboBoxOversampling, SdmFilterNames, 6);
    addNames(comboBoxDither, DitherNames, 5);
    addNames(comboBoxModulator, ModulatorNames, 10);

    // The items hold unsigned values, so the default is looked up with an unsigned literal too.
    for (const uint32_t uRate : PcmRates)
        comboBoxSampleRate->addItem(formatSIValue(uRate), uRate);
    comboBoxSampleRate->setCurrentIndex(comboBoxSampleRate->findData(192000u));
    for (const uint32_t uRate : SdmRates)
        comboBoxBitRate->addItem(formatRateMultiple(uRate), uRate);
    comboBoxBitRate->setCurrentIndex(comboBoxBitRate->findData(2822400u));

    for (const int iTime : BufferTimes)
    {
        const QString strText = iTime == 0 ? tr("Default") : QString::number(iTime) + QStringLiteral(" ms");
        comboBoxBufferTime->addItem(strText, iTime);
        comboBoxInputBufferTime->addItem(strText, iTime);
    }

    // Only this list has a "Default" entry, so positions differ by one: 24 bits is index 17 here
    // and 16 in comboBoxBits.
    comboBoxDacBits->addItem(tr("Default"), 0);
    for (int iBits = 8; iBits <= 32; iBits++)
    {
        comboBoxDacBits->addItem(QString::number(iBits), iBits);
        comboBoxBits->addItem(QString::number(iBits), iBits);
    }
}

// Copies the document's values into the controls and leaves by exception at the first required
// value that is missing. What follows is then skipped: without "dither", for instance, the sample
// rate, the back-ends and XEInput are not reached.
void clDialogSettings::fillFromDocument(clString &strCdDrive)
{
    // Thrown before XEEngine is set, so realize() still finds it null.
    if (XEConfig == nullptr)
        throw clException("XEConfig == NULL");
    XEEngine = &XEConfig->GetElement("engine");

    // The form of GetAttribute() taking this pointer returns false for an absent attribute, which
    // makes the value optional: the control keeps its initial state and still counts as read.
    const clString *pValue = nullptr;
    // Only remembered here, because the drive list is still empty; fillDrives() makes the
    // selection.
    if (XEEngine->GetAttribute(&pValue, "cd_drive"))
        strCdDrive = *pValue;
    Unread.Read(comboBoxCD);
    if (XEEngine->GetAttribute(&pValue, "volume_min"))
        doubleSpinBoxVolMin->setValue(pValue->ToDouble());
    Unread.Read(doubleSpinBoxVolMin);
    if (XEEngine->GetAttribute(&pValue, "volume_limit"))
        doubleSpinBoxVolMax->setValue(pValue->ToDouble());
    Unread.Read(doubleSpinBoxVolMax);

    // The partly checked state stands for "auto", which an absent attribute also means.
    if (!XEEngine->GetAttribute(&pValue, "multicore") || pValue->Equals("auto"))
        checkBoxPipeline->setCheckState(Qt::PartiallyChecked);
    else
        checkBoxPipeline->setCheckState(switchState(*pValue));
    Unread.Read(checkBoxPipeline);
    // Here the partly checked state stands for "convolution"; an absent attribute leaves the box
    // as the form set it.
    if (XEEngine->GetAttribute(&pValue, "cuda"))
        checkBoxCUDA->setCheckState(pValue->Equals("convolution") ? Qt::PartiallyChecked : switchState(*pValue));
    Unread.Read(checkBoxCUDA);
    if (XEEngine->GetAttribute(&pValue, "auto_family"))
        checkBoxAutoFamily->setCheckState(switchState(*pValue));
    Unread.Read(checkBoxAutoFamily);

    // "log" sits beside "engine", not inside it. The order of the test keeps pLog from being used
    // when there is no such element.
    clXmlElement *pLog = nullptr;
    if (XEConfig->GetElement(&pLog, "log") && pLog->GetAttribute(&pValue, "enabled"))
        checkBoxLogFile->setCheckState(switchState(*pValue));
    Unread.Read(checkBoxLogFile);

    // Mode and bits have fallbacks, 0 and 24; filter, dither, oversampling and modulator throw
    // when absent or not an integer.
    const clXmlElement &Defaults = XEEngine->GetElement("defaults");
    comboBoxMode->setCurrentIndex(comboBoxMode->findData(Defaults.GetAttributeDefault("mode", "0").ToInt()));
    Unread.Read(comboBoxMode);
    selectStored(comboBoxFilter, Defaults, "filter");
    Unread.Read(comboBoxFilter);
    selectStored(comboBoxDither, Defaults, "dither");
    Unread.Read(comboBoxDither);
    selectListed(comboBoxSampleRate, Defaults.GetAttribute("samplerate"));
    Unread.Read(comboBoxSampleRate);
    selectListed(comboBoxBits, Defaults.GetAttributeDefault("bits", "24"));
    Unread.Read(comboBoxBits);
    selectStored(comboBoxOversampling, Defaults, "oversampling");
    Unread.Read(comboBoxOversampling);
    selectStored(comboBoxModulator, Defaults, "modulator");
    Unread.Read(comboBoxModulator);
    selectListed(comboBoxBitRate, Defaults.GetAttribute("bitrate"));
    Unread.Read(comboBoxBitRate);

    // Without a type the initial back-end stays. A key not in the list gives index -1 and no
    // selection, while strOutputBackend keeps the key.
    if (XEEngine->GetAttribute(&pValue, "type"))
    {
        strOutputBackend = *pValue;
        iOutputBackend = selectBackend(comboBoxBackend, strOutputBackend);
    }
    Unread.Read(comboBoxBackend);

    XEInput = &XEEngine->AddElement("input");
    if (XEInput->GetAttribute(&pValue, "type"))
    {
        strInputBackend = *pValue;
        iInputBackend = selectBackend(comboBoxInputBackend, strInputBackend);
        // A back-end the list does not know: the element stays whole until
        // the user chooses one.
        if (iInputBackend < 0)
            Unread.NotStored(comboBoxInputBackend);
    }
    else
        comboBoxInputBackend->setCurrentIndex(0);
}

// Offers D: to Z:, 23 entries, without checking which drives exist. The stored drive must match
// exactly, colon included: "F:" selects index 2. Without a match the selection is not touched.
void clDialogSettings::fillDrives(const clString &strCdDrive)
{
    for (char cLetter = 'D'; cLetter <= 'Z'; cLetter++)
    {
        const QByteArray Drive = QByteArray(1, cLetter) + ':';
        comboBoxCD->addItem(QString::fromLatin1(Drive), Drive);
        if (strCdDrive.Equals(Drive.constData()))
            comboBoxCD->setCurrentIndex(comboBoxCD->count() - 1);
    }
}
