// The matrix dialog's form: both tables, the settings store, the profile list
// and the connections.
#include "gui/clDialogMatrix.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidgetItem>
#include <iterator>

#include "gui/LoggedSlot.h"
#include "gui/StateStore.h"
#include "gui/clDialogMatrixParameters.h"
#include "system/clXmlElement.h"

using namespace matrixdialog;

namespace
{

// The channel numbers 1 ... MatrixRows, each with its index as data: one list
// that all the table's channel combos show (256 lists of 128 items each cost
// the dialog most of its opening time).
QStandardItemModel *newChannelList(QObject *pParent)
{
    // Qt::UserRole is the role findData() and currentData() use by default, so the combos show 1
    // to 128 while the code works with 0 to 127: channel 6 has data 5. The parent owns the model
    // and must live as long as the combos.
    auto *pModel = new QStandardItemModel(MatrixRows, 1, pParent);
    for (int i = 0; i < MatrixRows; i++)
    {
        auto *pItem = new QStandardItem(QString::number(i + 1));
        pItem->setData(i, Qt::UserRole);
        pModel->setItem(i, 0, pItem);
    }
    return pModel;
}

// setModel() does not take ownership, so the shared list stays with its parent; the combo itself
// has no parent until setCellWidget() adopts it.
QComboBox *newChannelCombo(QStandardItemModel *pChannels, int iCurrent)
{
    auto *pCombo = new QComboBox();
    pCombo->setModel(pChannels);
    pCombo->setCurrentIndex(iCurrent);
    return pCombo;
}

// Spec.bInteger decides the widget's class, and fillFromElement() and writeElement() choose their
// static_cast by the same flag. If the class changes here, both casts must follow.
QWidget *newParameterControl(const ParameterSpec &Spec)
{
    QAbstractSpinBox *pControl = nullptr;
    if (Spec.bInteger)
    {
        auto *pSpin = new QSpinBox();
        pSpin->setRange(static_cast<int>(Spec.dMin), static_cast<int>(Spec.dMax));
        pSpin->setSingleStep(1);
        pSpin->setSuffix(QString::fromLatin1(Spec.cpSuffix));
        pSpin->setValue(static_cast<int>(Spec.dInitial));
        pControl = pSpin;
    }
    else
    {
        auto *pSpin = new QDoubleSpinBox();
        // The order matters. A double spin box rounds to its decimals, 2 at first, and clamps to
        // its range, 0 to 99.99 at first: an initial value of 0.126 set too early would become
        // 0.13, and -10 would become 0.
        pSpin->setDecimals(Spec.iDecimals);
        pSpin->setRange(Spec.dMin, Spec.dMax);
        pSpin->setSingleStep(Spec.dStep);
        pSpin->setSuffix(QString::fromLatin1(Spec.cpSuffix));
        pSpin->setValue(Spec.dInitial);
        pControl = pSpin;
    }
    pControl->setToolTip(clDialogMatrix::tr(Spec.cpToolTip));
    return pControl;
}

}  // namespace

clDialogMatrix::clDialogMatrix(QWidget *pParent, clXmlElement &XEEngineIn, clXmlElement &XEMatrixIn,
                               QTarvanelEngine *pEngineIn)
    : QDialog(pParent), XEEngine(XEEngineIn), XEMatrix(XEMatrixIn), pEngine(pEngineIn)
{
}

clDialogMatrix::~clDialogMatrix() = default;

// The steps build on each other: setupUi() creates the widgets, the two build methods fill the
// cells that fillFromElement() later casts and uses without a null test, and readDocument() lists
// the profiles from which updateTable() selects one by name.
void clDialogMatrix::realize()
{
    setupUi(this);
    pSettings = openStateStore(QStringLiteral("Tarvanel 4 Halden"), QStringLiteral("MatrixDialog"), this);

    connect(buttonBoxOkCancel, &QDialogButtonBox::accepted, this, &clDialogMatrix::accepted);
    connect(pushButtonLoad, &QPushButton::clicked, this, &clDialogMatrix::loadClicked);
    connect(pushButtonSave, &QPushButton::clicked, this, &clDialogMatrix::saveClicked);
    connect(pushButtonDelete, &QPushButton::clicked, this, &clDialogMatrix::deleteClicked);

    buildMatrixTable();
    buildPostProcessTable();

    runLoggedAt('!', "clDialogMatrix::realize(): ", [this] { readDocument(); });
    updateTable(XEMatrix);
}

void clDialogMatrix::buildMatrixTable()
{
    tableWidgetMatrix->setColumnCount(MatrixColumns);
    tableWidgetMatrix->setRowCount(MatrixRows);
    // QT_TR_NOOP only marks the texts for translation; tr() below looks them up. The null entries
    // are columns that get no heading item.
    const char *cpHeaders[MatrixColumns] = {QT_TR_NOOP("Source Ch"), QT_TR_NOOP("Gain (dB/Lin)"),
                                            QT_TR_NOOP("Gain Unit"), QT_TR_NOOP("Mix Ch"),
                                            nullptr,                 nullptr,
                                            QT_TR_NOOP("Process")};
    for (int iCol = 0; iCol < MatrixColumns; iCol++)
        if (cpHeaders[iCol] != nullptr)
            tableWidgetMatrix->setHorizontalHeaderItem(iCol, new QTableWidgetItem(tr(cpHeaders[iCol])));

    QStandardItemModel *pChannels = newChannelList(tableWidgetMatrix);
    for (int iRow = 0; iRow < MatrixRows; iRow++)
    {
        tableWidgetMatrix->setCellWidget(iRow, ColSource, newChannelCombo(pChannels, iRow));
        // The empty item is needed, since item() returns null for a cell never set and the reading
        // and writing code uses its result directly. An empty gain is written as 0.
        tableWidgetMatrix->setItem(iRow, ColGain, new QTableWidgetItem());
        auto *pUnit = new QComboBox();
        pUnit->addItem(QStringLiteral("dB"), 0);
        pUnit->addItem(QStringLiteral("Lin"), 1);
        pUnit->setCurrentIndex(0);
        tableWidgetMatrix->setCellWidget(iRow, ColUnit, pUnit);
        tableWidgetMatrix->setCellWidget(iRow, ColMix, newChannelCombo(pChannels, iRow));
        auto *pPlot = new QPushButton(tr("Plot"));
        auto *pBrowse = new QPushButton(tr("Browse"));
        tableWidgetMatrix->setCellWidget(iRow, ColPlot, pPlot);
        tableWidgetMatrix->setCellWidget(iRow, ColBrowse, pBrowse);
        tableWidgetMatrix->setItem(iRow, ColProcess, new QTableWidgetItem());
        // iRow is captured by value, so each button keeps its own row after the loop has moved on.
        connect(pPlot, &QPushButton::clicked, this, [this, iRow] { plotClicked(iRow); });
        connect(pBrowse, &QPushButton::clicked, this, [this, iRow] { browseClicked(iRow); });
    }
}

void clDialogMatrix::buildPostProcessTable()
{
    // The headings also set the column count. With eight parameter columns, no entry in Plugins
    // may have more than eight parameters: cellWidget() would return null for the ninth, and the
    // code that uses it does not check.
    const char *cpHeaders[] = {QT_TR_NOOP("Enabled"),     QT_TR_NOOP("Process"),     QT_TR_NOOP("Preset"),
                               QT_TR_NOOP("Parameter 1"), QT_TR_NOOP("Parameter 2"), QT_TR_NOOP("Parameter 3"),
                               QT_TR_NOOP("Parameter 4"), QT_TR_NOOP("Parameter 5"), QT_TR_NOOP("Parameter 6"),
                               QT_TR_NOOP("Parameter 7"), QT_TR_NOOP("Parameter 8")};
    const int iColumns = static_cast<int>(std::size(cpHeaders));
    tableWidgetPostProcess->setColumnCount(iColumns);
    tableWidgetPostProcess->setRowCount(static_cast<int>(std::size(Plugins)));
    for (int iCol = 0; iCol < iColumns; iCol++)
        tableWidgetPostProcess->setHorizontalHeaderItem(iCol, new QTableWidgetItem(tr(cpHeaders[iCol])));

    for (int iRow = 0; iRow < static_cast<int>(std::size(Plugins)); iRow++)
    {
        const PluginSpec &Plugin = Plugins[iRow];
        tableWidgetPostProcess->setCellWidget(iRow, ColEnabled, new QCheckBox(tr("Enabled")));
        tableWidgetPostProcess->setCellWidget(iRow, ColTitle, new QLabel(QString::fromLatin1(Plugin.cpTitle)));
        auto *pPreset = new QComboBox();
        // Only the first plug-in has presets. The other combos stay empty with index -1, which
        // writeElement() stores as an empty "preset". The item data is the stored word, so
        // translating the visible text does not change the element.
        if (iRow == 0)
        {
            pPreset->addItem(tr("Default"), QStringLiteral("default"));
            pPreset->addItem(QStringLiteral("Chu Moy"), QStringLiteral("cmoy"));
            pPreset->addItem(QStringLiteral("Jan Meier"), QStringLiteral("jmeier"));
            pPreset->addItem(tr("Custom"), QStringLiteral("custom"));
            pPreset->setCurrentIndex(0);
        }
        tableWidgetPostProcess->setCellWidget(iRow, ColPreset, pPreset);
        for (int iParam = 0; iParam < Plugin.iParameters; iParam++)
            tableWidgetPostProcess->setCellWidget(iRow, ColFirstParameter + iParam,
                                                  newParameterControl(Plugin.pParameters[iParam]));
    }
}

void clDialogMatrix::readDocument()
{
    // "enabled" is read here and not in fillFromElement(), so updateTable() leaves this switch
    // alone.
    const clString *pValue = nullptr;
    if (XEMatrix.GetAttribute(&pValue, "enabled"))
        checkBoxEnable->setChecked(pValue->ToInt() != 0);
    for (clXmlElement *pChild : XEEngine.listElements)
        if (pChild->strName.Equals("matrix_profile"))
            comboBoxProfile->addItem(QString::fromUtf8(pChild->GetAttributeDefault("name", "").c_str()));
    // Adding the first item to an empty combo selects it. Undoing that keeps a matrix without a
    // known name from appearing, and being written, under the first profile's name.
    comboBoxProfile->setCurrentIndex(-1);
}
