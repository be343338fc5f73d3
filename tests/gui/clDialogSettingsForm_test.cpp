// The settings dialog's class, its form and the lists realize() builds.
#include "GuiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMetaMethod>
#include <QScrollArea>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <vector>

#include "engine/EngineNames.h"
#include "gui/clDialogSettings.h"

namespace
{

// Object names of what a layout holds, in order; grid cells as "name@row,column".
QStringList settingsLayoutItems(QLayout *pLayout)
{
    QStringList Items;
    // The cast yields null for box layouts, so only grids get a position suffix. Box layouts carry
    // no cell data, and their order in the list already tells where each item sits.
    auto *pGrid = qobject_cast<QGridLayout *>(pLayout);
    for (int i = 0; i < pLayout->count(); i++)
    {
        QLayoutItem *pItem = pLayout->itemAt(i);
        // A layout item is a widget, a nested layout or a spacer, and a spacer is neither of the
        // first two. It is listed as "?" so that a stray spacer makes the comparison fail instead
        // of vanishing. An item without an object name shows up as an empty string.
        QString strName = pItem->widget() != nullptr   ? pItem->widget()->objectName()
                          : pItem->layout() != nullptr ? pItem->layout()->objectName()
                                                       : QStringLiteral("?");
        if (pGrid != nullptr)
        {
            // getItemPosition() needs all four outputs, but only row and column go into the text.
            // The second item of gridLayoutDevice, for example, becomes
            // "verticalLayoutOffset@0,1". Spans are not part of the result.
            int iRow = 0, iColumn = 0, iRowSpan = 0, iColumnSpan = 0;
            pGrid->getItemPosition(i, &iRow, &iColumn, &iRowSpan, &iColumnSpan);
            strName += QStringLiteral("@%1,%2").arg(iRow).arg(iColumn);
        }
        Items << strName;
    }
    return Items;
}

// "text -> data" of every item.
QStringList settingsComboItems(const QComboBox *pBox)
{
    QStringList Items;
    for (int i = 0; i < pBox->count(); i++)
    {
        // The type name is part of the text because toString() alone would hide it: 192000 stored
        // as int and as uint print the same digits. With it, the expected "192k -> 192000 (uint)"
        // also pins the type that code reading the item data will get.
        const QVariant Data = pBox->itemData(i, Qt::UserRole);
        Items << pBox->itemText(i) + " -> " + Data.toString() + " (" + Data.typeName() + ")";
    }
    return Items;
}

// Builds the expected list from an engine table, in exactly the format settingsComboItems() gives
// for int data. The two formats have to change together. The walk ends at the entry whose name is
// null, so a table passed here must have that terminator; an empty table gives an empty list.
QStringList settingsTableItems(const EngineNameEntry *pTable)
{
    QStringList Items;
    for (; pTable->cpName != nullptr; pTable++)
        Items << QString::fromLatin1(pTable->cpName) + " -> " + QString::number(pTable->iValue) + " (int)";
    return Items;
}

// Builds the dialog and calls realize() in the constructor, so a test sees it with its controls
// created and its lists filled. The dialog is held by value: references and control pointers taken
// from it are good only as long as this object lives.
struct RealizedSettings
{
    clDialogSettings Dialog;
    RealizedSettings() { Dialog.realize(); }
};

}  // namespace

// Checks what moc generated for the class. realize() is not called, since class name, method table
// and casts don't depend on the controls.
TEST(DialogSettings, MetaObject)
{
    clDialogSettings Dialog;
    const QMetaObject *pMeta = Dialog.metaObject();
    EXPECT_STREQ(pMeta->className(), "clDialogSettings");
    // Comparing the address, not the name, proves that QDialog is the direct base in the
    // meta-object chain, with no class between that has its own Q_OBJECT.
    EXPECT_EQ(pMeta->superClass(), &QDialog::staticMetaObject);
    QStringList Slots;
    // Starting at methodOffset() skips the methods inherited from QDialog, QWidget and QObject, so
    // the list holds just what this class adds.
    for (int i = pMeta->methodOffset(); i < pMeta->methodCount(); i++)
    {
        const QMetaMethod Method = pMeta->method(i);
        EXPECT_EQ(Method.methodType(), QMetaMethod::Slot) << Method.methodSignature().constData();
        // moc stores an empty name for a parameter that is unnamed in the declaration, so naming
        // one in the header fails here. For accepted() the loop has nothing to visit.
        for (const QByteArray &Name : Method.parameterNames())
            EXPECT_TRUE(Name.isEmpty()) << Method.methodSignature().constData();
        Slots << QString::fromLatin1(Method.methodSignature());
    }
    // The order counts as well as the signatures. moc numbers slots in declaration order, so
    // moving a declaration in the header changes this list even though no signature changed.
    EXPECT_EQ(Slots, QStringList({"changedOutputBackend(int)", "changedInputBackend(int)", "changedPackSDM(int)",
                                  "accepted()"}));
    EXPECT_EQ(Dialog.qt_metacast("clDialogSettings"), &Dialog);
    // The form class is a second base and may sit at another address inside the object than
    // QDialog. The static_cast applies that offset, and qt_metacast() has to return the same
    // adjusted pointer. An unrelated class name gives null, as the last check shows.
    EXPECT_EQ(Dialog.qt_metacast("Ui::dialogSettings"), static_cast<Ui::dialogSettings *>(&Dialog));
    EXPECT_EQ(Dialog.qt_metacast("QDialog"), static_cast<QDialog *>(&Dialog));
    EXPECT_EQ(Dialog.qt_metacast("clDialogAbout"), nullptr);
}

// The dialog's own properties and the tree of layouts and controls.
TEST(DialogSettings, FormLayout)
{
    RealizedSettings Realized;
    clDialogSettings &Dialog = Realized.Dialog;
    EXPECT_EQ(Dialog.objectName(), "dialogSettings");
    EXPECT_EQ(Dialog.windowTitle(), "Settings");
    EXPECT_FALSE(Dialog.windowIcon().isNull());
    EXPECT_TRUE(Dialog.isModal());
    EXPECT_EQ(Dialog.locale(), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(Dialog.size(), QSize(393, 934));
    EXPECT_EQ(Dialog.minimumSize(), QSize(361, 0));
    EXPECT_EQ(Dialog.layout()->objectName(), "verticalLayoutDialog");
    EXPECT_TRUE(Dialog.scrollArea->widgetResizable());
    EXPECT_EQ(Dialog.scrollArea->widget(), Dialog.scrollAreaWidgetContents);
    EXPECT_EQ(Dialog.verticalLayout->contentsMargins(), QMargins(8, 8, 8, 8));
    EXPECT_EQ(Dialog.groupBoxSDMDefaults->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(Dialog.buttonBox->orientation(), Qt::Horizontal);
    EXPECT_EQ(Dialog.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    // Ties container widgets to the layout they own. The table further down lists a group box only
    // as a widget, so without these pairs the tree would break off there.
    const struct
    {
        const char *cpWidget;
        const char *cpLayout;
    } Owners[] = {{"groupBoxDevice", "verticalLayoutDeviceSettings"},
                  {"groupBoxInput", "verticalLayoutInputDevice"},
                  {"groupBoxPCMDefaults", "verticalLayoutPCM"},
                  {"groupBoxSDMDefaults", "verticalLayoutSDM"},
                  {"scrollAreaWidgetContents", "verticalLayout"}};
    for (const auto &Owner : Owners)
    {
        const auto *pWidget = Dialog.findChild<QWidget *>(Owner.cpWidget);
        // ASSERT and not EXPECT, because the pointer is dereferenced on the next line. It ends the
        // whole test at the first missing widget.
        ASSERT_NE(pWidget, nullptr) << Owner.cpWidget;
        EXPECT_EQ(pWidget->layout()->objectName(), Owner.cpLayout);
    }

    // The tree written flat: a nested layout appears as an item of its parent and has a row of its
    // own. To follow one branch: verticalLayoutDialog holds scrollArea, whose contents own
    // verticalLayout; that holds groupBoxDevice, which owns verticalLayoutDeviceSettings; that
    // holds gridLayoutDevice, with verticalLayoutBits in cell 1,1, which holds labelDacBits and
    // comboBoxDacBits.
    const struct
    {
        const char *cpLayout;
        QStringList Items;
    } Layouts[] = {
        {"verticalLayoutDialog", {"scrollArea", "buttonBox"}},
        {"verticalLayout",
         {"verticalLayoutCD", "groupBoxDevice", "groupBoxInput", "labelMode", "comboBoxMode",
          "horizontalLayoutDefaults", "horizontalLayoutVolume", "gridLayoutC"}},
        {"verticalLayoutCD", {"labelCD", "comboBoxCD"}},
        {"verticalLayoutDeviceSettings",
         {"labelBackend", "comboBoxBackend", "labelDevice", "comboBoxDevice", "gridLayoutDevice"}},
        {"gridLayoutDevice",
         {"verticalLayoutChannels@0,0", "verticalLayoutOffset@0,1", "verticalLayoutSDMPack@0,2",
          "checkBoxDualWire@0,3", "verticalLayoutBufferTime@1,0", "verticalLayoutBits@1,1", "checkBoxAnyDSD@1,2",
          "checkBoxDiv@1,3"}},
        {"verticalLayoutChannels", {"labelChannels", "comboBoxChannels"}},
        {"verticalLayoutOffset", {"labelChannelOffset", "spinBoxChannelOffset"}},
        {"verticalLayoutSDMPack", {"labelPackSDM", "comboBoxPackSDM"}},
        {"verticalLayoutBufferTime", {"labelBufferTime", "comboBoxBufferTime"}},
        {"verticalLayoutBits", {"labelDacBits", "comboBoxDacBits"}},
        {"verticalLayoutInputDevice",
         {"labelInputBackend", "comboBoxInputBackend", "labelInputDevice", "comboBoxInputDevice", "gridLayout"}},
        {"gridLayout",
         {"verticalLayoutInputOffset@0,0", "verticalLayoutInputBuffer@0,1", "verticalLayoutInputPack@0,2",
          "verticalLayoutInputOptions@0,3"}},
        {"verticalLayoutInputOffset", {"labelInputOffset", "spinBoxInputOffset"}},
        {"verticalLayoutInputBuffer", {"labelInputBufferTime", "comboBoxInputBufferTime"}},
        {"verticalLayoutInputPack", {"labelInputPack", "comboBoxInputPack"}},
        {"verticalLayoutInputOptions", {"checkBoxInputDualWire", "checkBoxInputAltDSD"}},
        {"horizontalLayoutDefaults", {"groupBoxPCMDefaults", "groupBoxSDMDefaults"}},
        {"verticalLayoutPCM",
         {"labelFilter", "comboBoxFilter", "labelDither", "comboBoxDither", "labelSampleRate", "comboBoxSampleRate",
          "labelBits", "comboBoxBits"}},
        {"verticalLayoutSDM",
         {"labelOversampling", "comboBoxOversampling", "labelModulator", "comboBoxModulator", "labelBitRate",
          "comboBoxBitRate", "labelOversamplingNx", "comboBoxOversamplingNx"}},
        {"horizontalLayoutVolume", {"verticalLayoutVolMin", "verticalLayoutVolMax"}},
        {"verticalLayoutVolMin", {"labelVolMin", "doubleSpinBoxVolMin"}},
        {"verticalLayoutVolMax", {"labelVolMax", "doubleSpinBoxVolMax"}},
        {"gridLayoutC", {"checkBoxPipeline@0,0", "checkBoxCUDA@0,1", "checkBoxAutoFamily@1,0", "checkBoxLogFile@1,1"}},
    };
    // Counts the rows that were found, for the comparison at the end. A missing layout leaves the
    // test through the ASSERT, so the total is only compared when every row was found.
    int iLayouts = 0;
    for (const auto &Layout : Layouts)
    {
        SCOPED_TRACE(Layout.cpLayout);
        auto *pLayout = Dialog.findChild<QLayout *>(Layout.cpLayout);
        ASSERT_NE(pLayout, nullptr);
        EXPECT_EQ(pLayout->sizeConstraint(), QLayout::SetMinimumSize);
        EXPECT_EQ(settingsLayoutItems(pLayout), Layout.Items);
        iLayouts++;
    }
    // No named layout beyond the listed ones.
    int iNamed = 0;
    // The search is recursive and also finds layouts that Qt creates inside its own widgets. Those
    // have no object name and are skipped, so only layouts named by the form count.
    for (const QLayout *pLayout : Dialog.findChildren<QLayout *>())
        iNamed += !pLayout->objectName().isEmpty();
    // With every listed name found above, equal totals mean that nothing else is named, not even a
    // second layout that reuses a listed name. A layout added to the form needs a row in the
    // table.
    EXPECT_EQ(iNamed, iLayouts);
}

// Every label names its control as buddy; texts and tool tips as the user sees them.
TEST(DialogSettings, FormTexts)
{
    RealizedSettings Realized;
    clDialogSettings &Dialog = Realized.Dialog;
    const struct
    {
        const char *cpLabel;
        const char *cpText;
        const char *cpBuddy;
    } Labels[] = {
        {"labelCD", "CD drive", "comboBoxCD"},
        {"labelBackend", "Backend", "comboBoxBackend"},
        {"labelDevice", "Device", "comboBoxDevice"},
        {"labelChannels", "Channels", "comboBoxChannels"},
        {"labelChannelOffset", "Ch. offset", "spinBoxChannelOffset"},
        {"labelPackSDM", "SDM Pack", "comboBoxPackSDM"},
        {"labelBufferTime", "Buffer time", "comboBoxBufferTime"},
        {"labelDacBits", "DAC bits", "comboBoxDacBits"},
        {"labelInputBackend", "Backend", "comboBoxInputBackend"},
        {"labelInputDevice", "Device", "comboBoxInputDevice"},
        {"labelInputOffset", "Ch. offset", "spinBoxInputOffset"},
        {"labelInputBufferTime", "Buffer time", "comboBoxInputBufferTime"},
        {"labelInputPack", "SDM Pack", "comboBoxInputPack"},
        {"labelMode", "Output mode", "comboBoxMode"},
        {"labelFilter", "Filter", "comboBoxFilter"},
        {"labelDither", "Dither", "comboBoxDither"},
        {"labelSampleRate", "Sample rate (/ Limit)", "comboBoxSampleRate"},
        {"labelBits", "Bits", "comboBoxBits"},
        {"labelOversampling", "Oversampling", "comboBoxOversampling"},
        {"labelModulator", "Modulator", "comboBoxModulator"},
        {"labelBitRate", "Bit rate (/ Limit)", "comboBoxBitRate"},
        {"labelOversamplingNx", "", "comboBoxOversamplingNx"},
        {"labelVolMin", "Vol Min", "doubleSpinBoxVolMin"},
        {"labelVolMax", "Vol Max", "doubleSpinBoxVolMax"},
    };
    // Pins the table to the form: a label added without a row here fails, even if nothing else
    // looks at it. The cast keeps the comparison between signed numbers, as std::size() returns an
    // unsigned one.
    EXPECT_EQ(Dialog.findChildren<QLabel *>().size(), int(std::size(Labels)));
    for (const auto &Label : Labels)
    {
        SCOPED_TRACE(Label.cpLabel);
        const auto *pLabel = Dialog.findChild<QLabel *>(Label.cpLabel);
        ASSERT_NE(pLabel, nullptr);
        EXPECT_EQ(pLabel->text(), Label.cpText);
        // A label without a buddy returns null, so this has to hold before the name is read.
        // labelOversamplingNx has an empty text but still needs its buddy.
        ASSERT_NE(pLabel->buddy(), nullptr);
        EXPECT_EQ(pLabel->buddy()->objectName(), Label.cpBuddy);
    }

    // bTristate marks the boxes that have a grayed third state besides on and off. Where the tool
    // tip explains what grayed means, text and flag belong together: dropping the flag would leave
    // a hint for a state the user can't reach.
    const struct
    {
        const char *cpBox;
        const char *cpText;
        const char *cpToolTip;
        bool bTristate;
    } Checks[] = {
        {"checkBoxDualWire", "2wire", "Use AES/DoP dual-wire protocol.", false},
        {"checkBoxDiv", "AltDSD", "ASIO DSD sample size bit/byte.", false},
        {"checkBoxAnyDSD", "48k DSD", "DAC supports 48k-base DSD rates?", false},
        {"checkBoxInputDualWire", "2wire", "Use AES/DoP dual-wire protocol.", false},
        {"checkBoxInputAltDSD", "AltDSD", "ASIO DSD sample size bit/byte.", false},
        {"checkBoxPipeline", "Multicore DSP", "Use more CPU cores for DSP processing. (grayed=auto)", true},
        {"checkBoxCUDA", "CUDA offload", "Offload part of the processing to nVidia GPU. (grayed=convolution only)",
         true},
        {"checkBoxAutoFamily", "Auto rate family", "Automatic rate family switch", true},
        {"checkBoxLogFile", "Log file", "", false},
    };
    EXPECT_EQ(Dialog.findChildren<QCheckBox *>().size(), int(std::size(Checks)));
    for (const auto &Check : Checks)
    {
        SCOPED_TRACE(Check.cpBox);
        const auto *pBox = Dialog.findChild<QCheckBox *>(Check.cpBox);
        ASSERT_NE(pBox, nullptr);
        EXPECT_EQ(pBox->text(), Check.cpText);
        EXPECT_EQ(pBox->toolTip(), Check.cpToolTip);
        EXPECT_EQ(pBox->isTristate(), Check.bTristate);
    }
    // The tables above cover labels and check boxes only, so the mode list's tool tip and the
    // group box titles are checked one by one.
    EXPECT_EQ(Dialog.comboBoxMode->toolTip(), "Default output mode");
    EXPECT_EQ(Dialog.groupBoxDevice->title(), "Output Device Settings");
    EXPECT_EQ(Dialog.groupBoxInput->title(), "Input Device Settings");
    EXPECT_EQ(Dialog.groupBoxPCMDefaults->title(), "PCM Defaults");
    EXPECT_EQ(Dialog.groupBoxSDMDefaults->title(), "SDM Defaults");
}

// Ranges and steps of the number boxes, size policies by kind of control, and
// the unused oversampling factor box switched off.
TEST(DialogSettings, FormControls)
{
    RealizedSettings Realized;
    clDialogSettings &Dialog = Realized.Dialog;
    // The two offset boxes have different upper limits, 126 for output and 99 for input, so the
    // settings of one can't simply be copied to the other.
    EXPECT_EQ(Dialog.spinBoxChannelOffset->minimum(), 0);
    EXPECT_EQ(Dialog.spinBoxChannelOffset->maximum(), 126);
    EXPECT_EQ(Dialog.spinBoxInputOffset->minimum(), 0);
    EXPECT_EQ(Dialog.spinBoxInputOffset->maximum(), 99);
    for (const QSpinBox *pBox : {Dialog.spinBoxChannelOffset, Dialog.spinBoxInputOffset})
        EXPECT_EQ(pBox->singleStep(), 1);
    // The start values depend on the order of calls in the form. A QDoubleSpinBox begins with the
    // range 0 to 99.99 and clamps what it is given, so -60 set before the minimum of -192 would
    // end up as 0. All values here are whole numbers, which a double holds exactly, so comparing
    // with EXPECT_EQ is sound.
    const struct
    {
        QDoubleSpinBox *pBox;
        double dMinimum, dMaximum, dValue;
    } Volumes[] = {{Dialog.doubleSpinBoxVolMin, -192.0, 0.0, -60.0}, {Dialog.doubleSpinBoxVolMax, -192.0, 60.0, 0.0}};
    for (const auto &Volume : Volumes)
    {
        SCOPED_TRACE(Volume.pBox->objectName().toStdString());
        EXPECT_EQ(Volume.pBox->minimum(), Volume.dMinimum);
        EXPECT_EQ(Volume.pBox->maximum(), Volume.dMaximum);
        EXPECT_EQ(Volume.pBox->value(), Volume.dValue);
        EXPECT_EQ(Volume.pBox->decimals(), 1);
        EXPECT_EQ(Volume.pBox->singleStep(), 1.0);
        EXPECT_EQ(Volume.pBox->suffix(), "dB");
    }
    EXPECT_FALSE(Dialog.labelOversamplingNx->isEnabled());
    EXPECT_FALSE(Dialog.comboBoxOversamplingNx->isEnabled());
    EXPECT_EQ(Dialog.comboBoxOversamplingNx->count(), 0);

    using P = QSizePolicy;
    // Returns both directions as a pair, so that one EXPECT_EQ checks horizontal and vertical
    // policy together.
    const auto policyOf = [](const QWidget *pWidget) {
        return std::pair(pWidget->sizePolicy().horizontalPolicy(), pWidget->sizePolicy().verticalPolicy());
    };
    // The casts are needed because a braced list in a range-for must have one element type, and
    // the dialog and the scroll area have different pointer types.
    for (const QWidget *pWidget : {static_cast<QWidget *>(&Dialog), static_cast<QWidget *>(Dialog.scrollArea),
                                   Dialog.scrollAreaWidgetContents})
        EXPECT_EQ(policyOf(pWidget), std::pair(P::Expanding, P::MinimumExpanding)) << pWidget->objectName().toStdString();
    for (const QLabel *pLabel : Dialog.findChildren<QLabel *>())
        EXPECT_EQ(policyOf(pLabel), std::pair(P::MinimumExpanding, P::Preferred)) << pLabel->objectName().toStdString();
    for (const QCheckBox *pBox : Dialog.findChildren<QCheckBox *>())
        EXPECT_EQ(policyOf(pBox), std::pair(P::MinimumExpanding, P::Minimum)) << pBox->objectName().toStdString();
    // Collects the controls that share the policy Expanding by Minimum. The group boxes and combo
    // boxes are found by type, so a new one is held to the same policy unless it is excluded by
    // name.
    QList<QWidget *> Expanding = {Dialog.buttonBox, Dialog.spinBoxChannelOffset, Dialog.spinBoxInputOffset,
                                  Dialog.doubleSpinBoxVolMin, Dialog.doubleSpinBoxVolMax};
    for (QGroupBox *pGroup : Dialog.findChildren<QGroupBox *>())
        Expanding << pGroup;
    // Three combo boxes differ from the rest and are left out here; each is checked by itself at
    // the end of the test.
    for (QComboBox *pBox : Dialog.findChildren<QComboBox *>())
        if (pBox != Dialog.comboBoxMode && pBox != Dialog.comboBoxInputPack && pBox != Dialog.comboBoxInputBufferTime)
            Expanding << pBox;
    // Four number boxes, one button box, four group boxes and 17 of the 20 combo boxes. Fixing the
    // total also keeps the next loop from passing merely because a search found too little.
    EXPECT_EQ(Expanding.size(), 4 + 1 + 4 + 17);
    for (const QWidget *pWidget : Expanding)
        EXPECT_EQ(policyOf(pWidget), std::pair(P::Expanding, P::Minimum)) << pWidget->objectName().toStdString();
    EXPECT_EQ(policyOf(Dialog.comboBoxMode), std::pair(P::MinimumExpanding, P::Minimum));
    EXPECT_EQ(policyOf(Dialog.comboBoxInputPack), std::pair(P::MinimumExpanding, P::Minimum));
    EXPECT_EQ(policyOf(Dialog.comboBoxInputBufferTime), std::pair(P::Preferred, P::Minimum));
}

// The items of every list, in order, and what each selects before the
// document is read (no document here: only the CD box changes after that).
TEST(DialogSettings, ListItems)
{
    RealizedSettings Realized;
    clDialogSettings &Dialog = Realized.Dialog;

    // The four backends both directions share. Output adds "Null output" at the end, input puts
    // "[none]" in front, so the same backend has different indexes: WASAPI is 0 in the output box
    // and 1 in the input box. An index from one box must not be used in the other.
    const QStringList Backends = {"WASAPI -> wasapi (QByteArray)", "ASIO -> asio (QByteArray)",
                                  "Ondrel -> network (QByteArray)", "Ondrel IPv6 -> network6 (QByteArray)"};
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxBackend), Backends + QStringList{"Null output -> null (QByteArray)"});
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxInputBackend), QStringList{"[none] ->  (QByteArray)"} + Backends);
    // The entry "[none]" carries an empty byte array, not missing data. That is why the text above
    // has two spaces after the arrow and still names the type.
    EXPECT_TRUE(Dialog.comboBoxInputBackend->itemData(0).toByteArray().isEmpty());

    // 1 is the only odd count; the rest are the even numbers from 2 to 128, which makes 1 + 64 =
    // 65 items. A single arg() fills both places, as QString replaces every occurrence of the same
    // marker.
    QStringList Channels = {"1 -> 1 (int)"};
    for (int i = 2; i <= 128; i += 2)
        Channels << QStringLiteral("%1 -> %1 (int)").arg(i);
    EXPECT_EQ(Channels.size(), 65);
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxChannels), Channels);

    const QStringList Packs = {"none -> 0 (int)", "DoP -> 1 (int)"};
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxPackSDM), Packs);
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxInputPack), Packs);
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxMode),
              QStringList({"PCM -> 0 (int)", "SDM (DSD) -> 1 (int)", "PCM (N/O) -> 2 (int)", "SDM (N/O) -> 3 (int)"}));

    // The engine's tables whole: 46 PCM filters, 49 oversampling filters, 10 dithers.
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxFilter), settingsTableItems(PcmFilterNames));
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxOversampling), settingsTableItems(SdmFilterNames));
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxDither), settingsTableItems(DitherNames));
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxModulator), settingsTableItems(ModulatorNames));
    // The comparisons above read the same tables that are expected to fill the boxes, so an entry
    // lost from a table would go unnoticed there. The fixed counts catch it; they must be raised
    // when the engine gains a filter or dither.
    EXPECT_EQ(Dialog.comboBoxFilter->count(), 46);
    EXPECT_EQ(Dialog.comboBoxOversampling->count(), 49);
    EXPECT_EQ(Dialog.comboBoxDither->count(), 10);

    // Three base rates, 32k, 44.1k and 48k, each doubled five times, which gives 18 entries up to
    // 48000 x 32 = 1536000. They are sorted by rate, so the families alternate.
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxSampleRate),
              QStringList({"32k -> 32000 (uint)",       "44.1k -> 44100 (uint)",     "48k -> 48000 (uint)",
                           "64k -> 64000 (uint)",       "88.2k -> 88200 (uint)",     "96k -> 96000 (uint)",
                           "128k -> 128000 (uint)",     "176.4k -> 176400 (uint)",   "192k -> 192000 (uint)",
                           "256k -> 256000 (uint)",     "352.8k -> 352800 (uint)",   "384k -> 384000 (uint)",
                           "512k -> 512000 (uint)",     "705.6k -> 705600 (uint)",   "768k -> 768000 (uint)",
                           "1.024M -> 1024000 (uint)",  "1.4112M -> 1411200 (uint)", "1.536M -> 1536000 (uint)"}));
    // The data is base rate times factor, for example 44100 x 64 = 2822400. The 48k base also has
    // the factors 250, 500, 1000 and 2000, and sorting by the product places them: 48k x250 is
    // 12000000, between 44.1k x256 with 11289600 and 48k x256 with 12288000.
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxBitRate),
              QStringList({"32k x64 -> 2048000 (uint)",     "44.1k x64 -> 2822400 (uint)",
                           "48k x64 -> 3072000 (uint)",     "32k x128 -> 4096000 (uint)",
                           "44.1k x128 -> 5644800 (uint)",  "48k x128 -> 6144000 (uint)",
                           "32k x256 -> 8192000 (uint)",    "44.1k x256 -> 11289600 (uint)",
                           "48k x250 -> 12000000 (uint)",   "48k x256 -> 12288000 (uint)",
                           "32k x512 -> 16384000 (uint)",   "44.1k x512 -> 22579200 (uint)",
                           "48k x500 -> 24000000 (uint)",   "48k x512 -> 24576000 (uint)",
                           "32k x1024 -> 32768000 (uint)",  "44.1k x1024 -> 45158400 (uint)",
                           "48k x1000 -> 48000000 (uint)",  "48k x1024 -> 49152000 (uint)",
                           "32k x2048 -> 65536000 (uint)",  "44.1k x2048 -> 90316800 (uint)",
                           "48k x2000 -> 96000000 (uint)",  "48k x2048 -> 98304000 (uint)"}));

    // The data is the number of milliseconds, with 0 for "Default". Code that reads it has to
    // treat 0 as that choice and not as a buffer of no length.
    const QStringList Times = {"Default -> 0 (int)", "5 ms -> 5 (int)",   "10 ms -> 10 (int)", "20 ms -> 20 (int)",
                               "50 ms -> 50 (int)",  "100 ms -> 100 (int)", "250 ms -> 250 (int)"};
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxBufferTime), Times);
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxInputBufferTime), Times);

    // 8 to 32 without gaps, 25 items. The DAC box has "Default" with data 0 in front, so its
    // indexes are one higher: 24 bits is index 16 in comboBoxBits and 17 in comboBoxDacBits.
    QStringList Bits;
    for (int i = 8; i <= 32; i++)
        Bits << QStringLiteral("%1 -> %1 (int)").arg(i);
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxBits), Bits);
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxDacBits), QStringList{"Default -> 0 (int)"} + Bits);

    // Letters D to Z, 23 in all. arg() takes a char as a character, so the marker becomes "D" and
    // not 68. The data keeps the colon, as the text does.
    QStringList Drives;
    for (char c = 'D'; c <= 'Z'; c++)
        Drives << QStringLiteral("%1: -> %1: (QByteArray)").arg(c);
    EXPECT_EQ(Drives.size(), 23);
    EXPECT_EQ(settingsComboItems(Dialog.comboBoxCD), Drives);
    // Both device lists are still empty at this point, which is why neither appears in the table
    // of selections below.
    EXPECT_EQ(Dialog.comboBoxDevice->count(), 0);
    EXPECT_EQ(Dialog.comboBoxInputDevice->count(), 0);

    // Compares texts and not indexes, since several boxes don't start on their first item: "192k"
    // is the ninth sample rate and "44.1k x64" the second bit rate. The two pack boxes have the
    // same items but start differently, output on "none" and input on "DoP".
    const struct
    {
        const QComboBox *pBox;
        const char *cpText;
    } Selected[] = {{Dialog.comboBoxBackend, "WASAPI"},     {Dialog.comboBoxInputBackend, "[none]"},
                    {Dialog.comboBoxChannels, "1"},         {Dialog.comboBoxPackSDM, "none"},
                    {Dialog.comboBoxInputPack, "DoP"},      {Dialog.comboBoxMode, "PCM"},
                    {Dialog.comboBoxFilter, "poly-sinc-lp"}, {Dialog.comboBoxOversampling, "poly-sinc-lp-2s"},
                    {Dialog.comboBoxDither, "TPDF"},        {Dialog.comboBoxModulator, "ASDM5EC"},
                    {Dialog.comboBoxSampleRate, "192k"},    {Dialog.comboBoxBitRate, "44.1k x64"},
                    {Dialog.comboBoxBufferTime, "Default"}, {Dialog.comboBoxInputBufferTime, "Default"},
                    {Dialog.comboBoxDacBits, "Default"},    {Dialog.comboBoxBits, "8"},
                    {Dialog.comboBoxCD, "D:"}};
    for (const auto &Item : Selected)
        EXPECT_EQ(Item.pBox->currentText(), Item.cpText) << Item.pBox->objectName().toStdString();
    // The members that mirror the boxes must agree with the selections just checked: output index
    // 0 goes with "wasapi", input index 0 with "[none]" and therefore an empty name.
    EXPECT_EQ(Dialog.iOutputBackend, 0);
    EXPECT_EQ(Dialog.iInputBackend, 0);
    EXPECT_EQ(Dialog.iPackSDM, 0);
    EXPECT_STREQ(Dialog.strOutputBackend.c_str(), "wasapi");
    EXPECT_TRUE(Dialog.strInputBackend.IsEmpty());
}

// Form texts in the form's context, "Default" in the class's; the other list
// items are not translated.
TEST(DialogSettings, TranslationContexts)
{
    // One pass for each context. The translator puts the texts of its own context in angle
    // brackets, so the marks show which context a text was looked up in: in the first pass the
    // title reads "<Settings>", in the second it stays "Settings".
    for (const char *cpContext : {"dialogSettings", "clDialogSettings"})
    {
        SCOPED_TRACE(cpContext);
        const bool bForm = qstrcmp(cpContext, "dialogSettings") == 0;
        clMarkingTranslator Translator(cpContext);
        // The translator has to be in place before the dialog is built, because realize() is where
        // the texts are looked up and stored in the controls. Once that is done it can be removed,
        // and the checks below read the stored strings.
        ASSERT_TRUE(QCoreApplication::installTranslator(&Translator));
        RealizedSettings Realized;
        QCoreApplication::removeTranslator(&Translator);
        clDialogSettings &Dialog = Realized.Dialog;
        EXPECT_EQ(Dialog.windowTitle(), bForm ? "<Settings>" : "Settings");
        EXPECT_EQ(Dialog.labelCD->text(), bForm ? "<CD drive>" : "CD drive");
        EXPECT_EQ(Dialog.checkBoxPipeline->toolTip(),
                  bForm ? "<Use more CPU cores for DSP processing. (grayed=auto)>"
                        : "Use more CPU cores for DSP processing. (grayed=auto)");
        // The expectation is the reverse of the form texts: "Default" stays plain in the form's
        // pass and is marked in the class's. A lookup in the wrong context would fail in both
        // passes.
        for (const QComboBox *pBox : {Dialog.comboBoxBufferTime, Dialog.comboBoxInputBufferTime, Dialog.comboBoxDacBits})
            EXPECT_EQ(pBox->itemText(0), bForm ? "Default" : "<Default>");
        // These four are expected unmarked in both passes, one sample each from the buffer times,
        // modes, input backends and pack choices. Passing one of these texts through tr() in
        // either context would show up as brackets.
        EXPECT_EQ(Dialog.comboBoxBufferTime->itemText(1), "5 ms");
        EXPECT_EQ(Dialog.comboBoxMode->itemText(0), "PCM");
        EXPECT_EQ(Dialog.comboBoxInputBackend->itemText(0), "[none]");
        EXPECT_EQ(Dialog.comboBoxPackSDM->itemText(0), "none");
    }
}
